#include "interbbs/processor.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <unordered_map>

#include "host/env.h"
#include "host/exit.h"
#include "host/file.h"
#include "host/path.h"
#include "interbbs/address.h"
#include "interbbs/file_attach_post.h"
#include "interbbs/network_list.h"
#include "interbbs/packet_ledger.h"
#include "interbbs/pending_transactions.h"
#include "interbbs/processor_log.h"
#include "interbbs/transaction_record.h"
#include "msgbase/msg_directory_area.h"
#include "records/configuration_file.h"
#include "records/identity.h"
#include "records/journal.h"
#include "records/limits_file.h"
#include "records/message_file.h"
#include "records/message_record.h"
#include "records/text.h"
#include "records/user_file.h"

namespace interbbs {

namespace {

// "·" in code page 437.
const std::string kDot = "\xFA";

const std::string kLimitsName = "Limits.cfg";

// Packet and receipt names are the 8.3 digit form: 0 to 65535.
constexpr uint32_t kPacketNames = 65536;

std::string Number(int v) { return std::to_string(v); }

std::string StemOf(const std::string& name) { return name.substr(0, name.find('.')); }

std::string D(const std::string& text) { return " " + kDot + " " + text + " " + kDot; }

bool IsAbsolute(const std::string& path) {
  if (!path.empty() && host::IsSeparator(path[0])) return true;
  return path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// A name read from the inbound is one path component as it stands; one
// that could be taken for a path (either separator, "..") is never used.
bool HostileName(const std::string& name) {
  return name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
         name.find("..") != std::string::npos || name.find(':') != std::string::npos;
}

// A record file of exactly one record, as packets and receipts are.
struct RecordRead {
  bool opened = false;
  std::optional<std::string> fault;  // why the bytes are no record
  TransactionRecord::Bytes bytes{};
  TransactionRecord record;
};

RecordRead CheckRecord(RecordRead read, uint64_t size, int fd) {
  if (size != kTransactionRecordSize) {
    // Never read a file of the wrong size, however large it claims to be.
    read.fault = "size is " + std::to_string(size) + " bytes, not " + std::to_string(kTransactionRecordSize);
    return read;
  }
  size_t done = 0;
  while (done < read.bytes.size()) {
    ssize_t got = pread(fd, read.bytes.data() + done, read.bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      read.fault = "it cannot be read whole";
      return read;
    }
    done += static_cast<size_t>(got);
  }
  read.fault = InboundFault(read.bytes);
  if (!read.fault) read.record = TransactionRecord::Decode(read.bytes);
  return read;
}

// ReadRecordAt: a Linux path used exactly as given (an inbound file).
RecordRead ReadRecordAt(const std::string& linux_path) {
  RecordRead read;
  int fd = open(linux_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return read;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return read;
  }
  read.opened = true;
  read = CheckRecord(std::move(read), static_cast<uint64_t>(st.st_size), fd);
  close(fd);
  return read;
}

// ReadRecordFile: a DOS path of the board (the command line's packet).
RecordRead ReadRecordFile(const std::string& dos_path) { return ReadRecordAt(host::HostPath(dos_path)); }

bool ExistsAt(const std::string& linux_path) {
  struct stat st {};
  return lstat(linux_path.c_str(), &st) == 0;
}

// ---- what a unit of farlink's run has done, before its commit ----------

// Posting: a receipt to post once the unit lasts, and its ledger entry.
struct Posting {
  uint64_t entry = 0;
  std::string name;
  TransactionRecord record;
  bool written = false;
};
// Leaving: an inbound file that goes once the unit lasts, and the ledger
// entry that then notes it gone.
struct Leaving {
  std::string name;
  std::optional<uint64_t> entry;
};
struct Unit {
  records::WorkUnit work;
  std::unordered_map<uint64_t, records::UserAccount> accounts;  // user record -> as the unit leaves it
  std::unordered_map<uint64_t, TransactionRecord> pending;       // pending record -> likewise
  std::vector<Posting> postings;
  std::vector<Leaving> leavings;
  size_t files = 0;
  uint64_t opened_ms = 0;
};

class Processor {
 public:
  Processor(host::Clock& clock, ProcessorConsole& console) : clock_(clock), console_(console) {
    // Tests only: units of exactly this many files, whatever time they
    // take, so that a crash walk stops inside a unit of several.
    if (std::optional<std::string> files = host::GetEnv("TOLVANE_TEST_UNIT_FILES")) {
      const long n = std::atol(files->c_str());
      if (n > 0) {
        unit_files_ = static_cast<size_t>(n);
        unit_files_set_ = true;
      }
    }
  }

  int Run(const std::vector<std::string>& arguments) {
    messages_ = records::MessageWriter::Open(records::MessageFileName);
    if (!StartOfRun()) return 0;
    log_ = ProcessorLog(config_.LogfilePath.str(), clock_);
    std::string argument = arguments.empty() ? std::string() : arguments[0];
    std::string capitals = records::Capitals(argument);
    if (arguments.empty()) {
      Banner();
      console_.Line(" " + kDot + " Nothing to Do! " + kDot);
    } else if (capitals.find(".XFR") != std::string::npos) {
      PostPacketArgument(argument);
    } else if (capitals == "INBOUND") {
      Inbound();
    }
    messages_.Close();
    return 0;
  }

 private:
  void Banner() {
    console_.EndLine();
    console_.ColourLine(" " + kDot + " " + std::string(records::ProgramName) + " v" +
                        std::string(records::VersionText) + "- InterBBS Transaction Processor " + kDot);
    console_.EndLine();
  }

  // Say / SayColour: a console line that the activity log gets too.
  void Say(const std::string& text) {
    console_.Line(text);
    log_.Write(text);
  }
  void SayColour(const std::string& text) {
    console_.ColourLine(text);
    log_.Write(text);
  }

  bool StartOfRun() {
    records::ConfigurationLoad config = records::LoadProcessorConfiguration();
    if (config.state == records::ConfigurationState::kMissing) {
      Banner();
      console_.ColourLine(records::ProcessorConfigurationMissingText());
      console_.EndLine();
      return false;
    }
    // Shorter than its record: the read fails as any read past the end.
    if (config.state != records::ConfigurationState::kLoaded)
      host::IoErrorStop("read", records::ProcessorConfigurationFileName, 0);
    config_ = config.record;

    auto list = ReadNetworkList(kNetworkListName);
    if (!list) {
      Banner();
      console_.Line(" " + kDot + " FARLINK.CFG Can't Be Found In Current Directory " + kDot);
      console_.EndLine();
      return false;
    }
    list_ = std::move(*list);
    std::optional<size_t> own = FindOwnBoard(list_, config_.BbsName.str(), OwnBoardMatch::First);

    records::LimitsLoad limits = records::ReadLimitsFile(kLimitsName);
    if (limits.state == records::LimitsFileState::kMissing) {
      console_.ClearScreen();
      console_.EndLine();
      console_.ColourLine(records::ProcessorLimitsMissingText());
      console_.EndLine();
    }
    limits_ = limits.table;

    if (!own) {
      Banner();
      console_.Line(" " + kDot + " Recieving BBS can't be found in FARLINK.CFG " + kDot);
      console_.EndLine();
      return false;
    }
    own_ = list_.boards[*own];
    return true;
  }

  // A record's board number is ours only when it is not negative.
  bool IsOwnBoard(int16_t number) const { return number >= 0 && number == own_.number; }

  // KnownSender: the board that a record says it comes from is one of the
  // network list, not this one, and the record carries its listed address.
  bool KnownSender(const TransactionRecord& record) const {
    if (record.from_board_number < 0 || record.from_board_number == own_.number) return false;
    for (const BoardEntry& board : list_.boards) {
      if (board.number != record.from_board_number) continue;
      if (records::Capitals(board.name) == records::Capitals(own_.name)) return false;
      return SameBoardAddress(board.address, record.from_address.str());
    }
    return false;
  }

  // Posting a packet or receipt: a file attach to the board at the record's
  // ToAddress, the file's full path as subject. True when it was written.
  bool PostFile(const std::string& name, std::optional<TransactionRecord> known = std::nullopt) {
    TransactionRecord record;
    if (known) {
      record = *known;
    } else {
      RecordRead read = ReadRecordFile(name);
      if (!read.opened) {
        Say(D(name + " can't be read, not posted"));
        return false;
      }
      if (read.fault) {
        Say(D(name + " is damaged (" + *read.fault + "), not posted"));
        return false;
      }
      record = read.record;
    }
    const std::string path = SubjectPath(name);
    if (!SubjectFits(path)) return false;
    const std::optional<msgbase::NetAddress> destination = ParseAddress(record.to_address.str());
    const std::optional<msgbase::NetAddress> origin = ParseAddress(record.from_address.str());
    if (!destination || !origin) {
      Say(D(name + " has an address that cannot be read, not posted"));
      return false;
    }
    FileAttachPost post;
    post.area_id = ("F" + list_.netmail_dir).substr(0, 128);
    post.sender_name = std::string(records::ProgramName) + " Transaction Manager";
    post.recipient_name = "SysOp";
    post.destination = *destination;
    post.origin = *origin;
    post.file_path = path;
    const PostResult result = PostFileAttach(post, clock_, console_);
    if (result == PostResult::AreaNotOpened) log_.Write("Unable to open msg base: " + post.area_id);
    if (result == PostResult::WriteFailed)
      Say(D("Netmail for " + name + " could not be written in " + list_.netmail_dir));
    return result == PostResult::Posted;
  }

  // The door's run after a transfer: post the packet, and note it posted
  // in the ledger, where the door's unit left it waiting.
  void PostPacketArgument(const std::string& name) {
    RecordRead read = ReadRecordFile(name);
    if (!PostFile(name)) return;
    if (!read.opened || read.fault) return;
    PacketLedger ledger = PacketLedger::Load(kLedgerName);
    if (auto index = ledger.FindSent(name, read.bytes)) {
      if (!ledger.entry(*index).posted()) ledger.SetState(*index, ledger.entry(*index).state | kLedgerPosted);
    }
  }

  // SubjectPath: the full path of a file to attach, as the subject names
  // it; an INBOUND run takes the current directory once.
  std::string SubjectPath(const std::string& name) const {
    if (IsAbsolute(name)) return name;
    return (home_dir_.empty() ? host::AppendSeparator(host::CurrentDirectory()) : home_dir_) + name;
  }

  // The mailer is sent the path exactly: one that would not fit into the
  // subject is not cut but refused, and the file waits for a later run.
  bool SubjectFits(const std::string& path) {
    if (path.size() <= kSubjectLimit) return true;
    Say(" " + kDot + " Can't post " + path + ": the path passes the " + Number(kSubjectLimit) +
        " characters of a netmail subject " + kDot);
    return false;
  }

  // ---- the home directory, listed once a run -------------------------
  //
  // The home is read once, at the start of INBOUND; the files this run
  // makes there are added as it makes them. A name is then resolved, and a
  // free one chosen, without reading the directory again for each packet.
  // Other programs create their files in the home under the spelling the
  // system gives them, which the exact name used here finds.

  void ListHome() {
    home_dir_ = host::CurrentDirectory();
    if (home_dir_.empty() || home_dir_.back() != '/') home_dir_ += '/';
    // Every entry, directories too: a name taken by anything is not free.
    if (DIR* dir = opendir(".")) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") HomeNameTakenNow(name);
      }
      closedir(dir);
    }
    // Every program makes the journal under the system's own spelling.
    journal_path_ = home_dir_ + std::string(records::JournalFileName);
  }

  bool HomeNameTaken(const std::string& name) const { return home_names_.count(records::Capitals(name)) != 0; }
  void HomeNameTakenNow(const std::string& name) { home_names_.emplace(records::Capitals(name), name); }

  // HomePath: the Linux path of a file of the home directory: the spelling
  // the home holds it under, or the name as given for a new one.
  std::string HomePath(std::string_view name) const {
    auto known = home_names_.find(records::Capitals(name));
    return home_dir_ + (known == home_names_.end() ? std::string(name) : known->second);
  }

  // FreeHomeName: the stem and extension when no file of the home directory
  // has that name in any letter case; else the next free name of the same
  // digit form. Nothing when all 65536 are taken. The listing is a run's
  // old view: another run may have made a receipt since, so a name free in
  // it is also looked for on disk (under the user file's lock, where every
  // run makes its receipts, so the answer holds until this unit is made).
  // The search for a stem goes on where its last one stopped: files of one
  // identifier that arrive again and again cost a step each, not a walk
  // over every name taken before.
  std::optional<std::string> FreeHomeName(const std::string& stem, const std::string& extension) {
    const auto free = [this](const std::string& name) {
      if (HomeNameTaken(name)) return false;
      struct stat st {};
      if (lstat((home_dir_ + name).c_str(), &st) != 0) return true;
      HomeNameTakenNow(name);
      return false;
    };
    if (free(stem + extension)) return stem + extension;
    uint32_t start = 0;
    if (!stem.empty() && stem.size() <= 5 && std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }))
      start = static_cast<uint32_t>(std::stoul(stem)) + 1;
    uint32_t& resume = next_free_.try_emplace(stem + extension, start % kPacketNames).first->second;
    for (uint32_t i = 0; i < kPacketNames; ++i) {
      const uint32_t number = (resume + i) % kPacketNames;
      const std::string name = std::to_string(number) + extension;
      if (!free(name)) continue;
      resume = (number + 1) % kPacketNames;
      return name;
    }
    return std::nullopt;
  }

  // ---- the journal ----------------------------------------------------

  // Finished: a journal outcome; a unit that cannot be finished ends the
  // run, since nothing may be decided over it.
  void Finished(const records::JournalOutcome& outcome) {
    if (outcome.rolled_forward) Say(D("A change left half done by an earlier run has been finished"));
    if (outcome) return;
    Say(records::JournalFailureText(outcome));
    throw host::ProgramExit(0);
  }
  void RollForward() { Finished(records::RollForwardJournalAt(journal_path_)); }
  void Commit(const records::WorkUnit& unit) { Finished(records::CommitWorkUnitAt(journal_path_, unit)); }

  // ---- INBOUND --------------------------------------------------------

  void Inbound() {
    Banner();
    if (!host::FileExists(records::UserFileName)) {
      console_.ColourLine(kDot + " TOLVANE.DAT UserFile Can't Be Found. " + kDot);
      console_.EndLine();
      return;
    }
    users_ = records::OpenUserFile(records::UserFileName);
    inbound_ = host::AppendSeparator(list_.inbound_dir);
    inbound_host_ = list_.inbound_dir.empty() ? std::string("./") : host::HostPath(list_.inbound_dir);
    if (inbound_host_.back() != '/') inbound_host_ += '/';
    ListHome();
    {
      host::FileLock users_lock(users_.file());
      RollForward();
      records::RemoveHalfWrittenJournal(records::JournalPathBeside(users_.name()));
    }
    ledger_ = PacketLedger::Load(kLedgerName);
    msgbase::RemoveAbandonedMessages(list_.netmail_dir);
    PostWaiting();
    // The lists are taken before any file is handled, so each is handled once.
    for (const std::string& name : host::ListMatching(inbound_, "*.RET")) {
      if (HostileName(name)) {
        RefuseName(name);
        continue;
      }
      ApplyReceipt(name);
    }
    for (const std::string& name : host::ListMatching(inbound_, "*.XFR")) {
      if (HostileName(name))
        RefuseName(name);
      else
        ApplyPacket(name);
      console_.EndLine();
    }
    CloseUnit();
    users_.Close();
  }

  std::string InboundPath(const std::string& name) const { return inbound_host_ + name; }

  // RefuseName: a name that cannot be trusted as a path is renamed, within
  // the inbound, to a free .BAD name of the digit form, never used itself.
  // The numbers are taken in turn for the run: one found taken is passed
  // over once, so a flood of such names costs a rename each, not a search
  // from 0 each.
  void RefuseName(const std::string& name) {
    for (; next_bad_ < kPacketNames; ++next_bad_) {
      const std::string bad = std::to_string(next_bad_) + ".BAD";
      const int rc = records::MoveNoReplace(InboundPath(name), InboundPath(bad));
      if (rc == EEXIST) continue;
      if (rc == 0) {
        ++next_bad_;
        Say(D("File " + name + " has a name that is no plain file name. Renamed to " + bad + " in the inbound"));
      } else {
        Say(D("File " + name + " has a name that is no plain file name, and could not be renamed"));
      }
      return;
    }
    Say(D("File " + name + " has a name that is no plain file name, and every .BAD name of the inbound is taken"));
  }

  // ReadInbound: the record of an arrived file. A damaged one is reported and
  // moved to .BAD before anything else happens.
  std::optional<RecordRead> ReadInbound(const std::string& name) {
    RecordRead read = ReadRecordAt(InboundPath(name));
    if (!read.opened) {
      Say(D(name + " can't be read"));
      return std::nullopt;
    }
    if (read.fault) {
      Say(" " + kDot + " File " + name + " is damaged (" + *read.fault + "). Renamed to .BAD " + kDot + " ");
      MoveToBad(name, StemOf(name));
      return std::nullopt;
    }
    return read;
  }

  // MoveToBad: out of the inbound into the current directory as stem.BAD,
  // or, when a file of that name is there, the next free name of the same
  // form: a move never replaces a file, and the file never stays to be
  // handled again.
  void MoveToBad(const std::string& name, const std::string& stem) {
    for (uint32_t tries = 0; tries < kPacketNames; ++tries) {
      std::optional<std::string> bad = FreeHomeName(stem, ".BAD");
      if (!bad) break;
      const int rc = records::MoveNoReplace(InboundPath(name), HomePath(*bad));
      HomeNameTakenNow(*bad);
      if (rc == EEXIST) continue;
      if (rc == 0) {
        log_.Write(name + " moved to " + *bad);
        return;
      }
      break;
    }
    Say(D(name + " could not be renamed to .BAD, it stays in place"));
  }

  // RemoveFromInbound: true when the file is gone.
  bool RemoveFromInbound(const std::string& name) {
    if (unlink(InboundPath(name).c_str()) == 0 || errno == ENOENT) return true;
    Say(D("File " + name + " can't be removed from " + inbound_));
    return false;
  }

  // ---- waiting receipts and packets ----------------------------------

  // PostWaiting: every receipt and packet of the ledger whose netmail has
  // not been written yet (the netmail directory missing, or a run stopped
  // in between) is posted, once.
  void PostWaiting() {
    for (uint64_t i = 0; i < ledger_.count(); ++i) {
      const LedgerEntry& e = ledger_.entry(i);
      if (e.posted()) continue;
      // A damaged entry names no file and no board that can be trusted:
      // nothing is made or posted from it, and it stays for the sysop.
      if (std::optional<std::string> fault = LedgerEntryFault(e)) {
        Say(D("Entry " + std::to_string(i + 1) + " of " + std::string(kLedgerName) + " is damaged (" +
              *fault + "); it is not posted and is left for the SysOp"));
        continue;
      }
      const std::string name = e.file_name.str();
      TransactionRecord record = TransactionRecord::Decode(e.record);
      if (e.kind == LedgerKind::Applied) record = MakeReceipt(record, e.verdict != 0);
      if (!ExistsAt(HomePath(name))) {
        if (e.kind == LedgerKind::Sent) {
          Say(D("Packet " + name + " waiting to be posted is gone"));
          ledger_.SetState(i, e.state | kLedgerPosted);
          continue;
        }
        // A receipt made by a run that stopped: made again from the ledger.
        host::FileLock users_lock(users_.file());
        RollForward();
        records::WorkUnit unit;
        unit.CreateFileAt(HomePath(name), record.Encode());
        Commit(unit);
        HomeNameTakenNow(name);
      }
      if (msgbase::HasMessageWithSubject(list_.netmail_dir, SubjectPath(name))) {
        ledger_.SetState(i, e.state | kLedgerPosted);
        continue;
      }
      Say(D((e.kind == LedgerKind::Applied ? "Receipt " : "Packet ") + name + " is waiting, posting it"));
      PostAndNote(i, name, record);
    }
  }

  // PostAndNote: posts the file and notes it posted, or says that it waits.
  void PostAndNote(uint64_t index, const std::string& name, const TransactionRecord& record) {
    if (PostFile(name, record)) {
      ledger_.SetState(index, ledger_.entry(index).state | kLedgerPosted);
    } else {
      Say(D("Netmail for " + name + " not written: it waits for the next run"));
    }
  }

  // ---- the unit: many packets and receipts, one journal ----------------
  //
  // The packets and receipts of a run are applied in units of up to
  // kUnitFiles files, or of what arrives in kUnitMs, whichever comes
  // first: a unit holds the user file's lock from its first read to its
  // commit, and a door may be waiting for it. Within a unit every decision
  // sees what the unit has done already: the balances it changed, the
  // transfers it settled, the ledger entries and the receipt names it took.
  // The commit syncs each file system once for the whole unit.

  static constexpr size_t kUnitFiles = 256;
  static constexpr uint64_t kUnitMs = 50;

  // OpenUnit: the user file's lock taken, a unit a crash left finished, and
  // the ledger read up to date, unless this unit is open already.
  void OpenUnit() {
    if (unit_) return;
    users_lock_.emplace(users_.file());
    RollForward();
    ledger_.Refresh();
    unit_.emplace();
    unit_->opened_ms = clock_.MonotonicMs();
  }

  // FileDone: one more file handled in the unit, which is committed when it
  // is full or its time is up.
  void FileDone() {
    if (!unit_) return;
    ++unit_->files;
    const bool full = unit_->files >= unit_files_;
    const bool late = !unit_files_set_ && clock_.MonotonicMs() - unit_->opened_ms >= kUnitMs;
    if (full || late) CloseUnit();
  }

  // CloseUnit: the unit committed in stages: the journal made to last; the
  // receipts written beside their names, the records changed and the
  // netmails written unsynced; one sync for each file system; the receipts
  // and netmails given their names, another sync; only then the ledger
  // entries noted and the journal removed. So a netmail is named only once
  // its receipt and the credit it answers have lasted, and noted posted only
  // once its name has.
  void CloseUnit() {
    if (!unit_) return;
    Unit unit = std::move(*unit_);
    unit_.reset();
    // The steps on the pending transfers take that file's own lock.
    pending_lock_.reset();
    std::map<uint64_t, uint8_t> noted;  // ledger entry -> state bits it gains
    if (!unit.work.empty()) {
      Finished(records::BeginStagedUnitAt(journal_path_, unit.work));
      std::vector<std::string> directories = records::UnitDirectories(journal_path_, unit.work);
      msgbase::StageMessages(true);
      for (Posting& posting : unit.postings) posting.written = PostFile(posting.name, posting.record);
      msgbase::StageMessages(false);
      if (std::any_of(unit.postings.begin(), unit.postings.end(), [](const Posting& p) { return p.written; }))
        directories.push_back(NetmailHostPath());
      SyncAll(directories);
      Finished(records::PlaceStagedFiles(unit.work));
      const std::vector<uint16_t> linked = msgbase::LinkStagedMessages();
      size_t next = 0;
      for (Posting& posting : unit.postings) {
        if (!posting.written) continue;
        posting.written = next < linked.size() && linked[next] == 0;
        if (next < linked.size() && linked[next] != 0)
          Say(D("Netmail for " + posting.name + " could not be written in " + list_.netmail_dir));
        ++next;
      }
      SyncAll(directories);
    }
    for (const Posting& posting : unit.postings) {
      if (posting.written)
        noted[posting.entry] |= kLedgerPosted;
      else
        Say(D("Netmail for " + posting.name + " not written: it waits for the next run"));
    }
    for (const Leaving& leaving : unit.leavings) {
      if (RemoveFromInbound(leaving.name) && leaving.entry) noted[*leaving.entry] |= kLedgerLeftInbound;
    }
    for (const auto& [entry, bits] : noted) ledger_.SetState(entry, ledger_.entry(entry).state | bits);
    if (!unit.work.empty()) Finished(records::EndStagedUnitAt(journal_path_));
    users_lock_.reset();
  }

  // SyncAll: one sync for each file system of the directories; one that
  // fails ends the run, the journal left for the next one to finish.
  void SyncAll(const std::vector<std::string>& directories) {
    if (const host::FileResult synced = host::SyncFileSystemsOf(directories); !synced.Ok()) {
      records::JournalOutcome outcome;
      outcome.status = records::JournalStatus::kFailed;
      outcome.error = synced.ErrorNumber();
      outcome.path = directories.front();
      Finished(outcome);
    }
  }

  std::string NetmailHostPath() const {
    return list_.netmail_dir.empty() ? home_dir_ : host::HostPath(host::AppendSeparator(list_.netmail_dir));
  }

  // UnitAccount: the account with this name in capitals, as the unit
  // leaves it. The run's index finds it; a hit is taken only when the
  // record still holds the name, and one that does not makes the index
  // again. A name the index lacks refuses a packet or loses a refund, so it
  // is looked for in the whole file before nothing is answered.
  std::optional<records::NumberedAccount> UnitAccount(const std::string& name) {
    const std::string wanted = records::Capitals(name);
    const auto as_unit_leaves = [this](records::NumberedAccount found) {
      if (auto changed = unit_->accounts.find(found.index); changed != unit_->accounts.end())
        found.account = changed->second;
      return found;
    };
    if (!account_index_) account_index_ = records::IndexAccountNames(users_);
    for (int tries = 0; tries < 2; ++tries) {
      const auto hit = account_index_->find(wanted);
      if (hit == account_index_->end()) break;
      if (std::optional<records::NumberedAccount> found = records::AccountAt(users_, hit->second, wanted))
        return as_unit_leaves(*found);
      account_index_ = records::IndexAccountNames(users_);
    }
    std::optional<records::NumberedAccount> found = records::FindAccount(users_, name);
    if (!found) return std::nullopt;
    (*account_index_)[wanted] = found->index;
    return as_unit_leaves(*found);
  }

  // Credit: a changed account in the unit: one step for its record, however
  // often the unit changes it.
  void Credit(const records::NumberedAccount& found, const records::UserAccount& after) {
    unit_->work.SetRecordAt(HomePath(records::UserFileName), found.index, found.account.Encode(), after.Encode(),
                          records::FileLocking::NoLock);
    unit_->accounts[found.index] = after;
  }

  // PendingFile: the pending transfers, open for the run and held under a
  // shared lock while the unit decides, so no pack moves a record under
  // it; nothing while there are none.
  PendingTransactionFile* PendingFile() {
    if (!pending_file_) pending_file_ = PendingTransactionFile::Open(kPendingTransactionsName);
    if (!pending_file_) return nullptr;
    if (!pending_lock_) pending_lock_.emplace(pending_file_->file());
    return &*pending_file_;
  }

  // UnitPending: the transfer this identifier settles, as the unit leaves
  // the file; found as UnitAccount finds an account.
  std::optional<PendingMatch> UnitPending(int32_t id) {
    PendingTransactionFile* pending = PendingFile();
    if (!pending || id == kAcknowledgedId) return std::nullopt;
    const auto carries = [this, pending, id](uint64_t index) -> std::optional<PendingMatch> {
      if (auto changed = unit_->pending.find(index); changed != unit_->pending.end()) {
        if (changed->second.transaction_id != id) return std::nullopt;
        return PendingMatch{index, changed->second};
      }
      if (index >= pending->Count()) return std::nullopt;
      TransactionRecord record = pending->Read(index);
      if (record.transaction_id != id) return std::nullopt;
      return PendingMatch{index, record};
    };
    if (!pending_index_) pending_index_ = pending->IndexIdentifiers();
    for (int tries = 0; tries < 2; ++tries) {
      const auto hit = pending_index_->find(id);
      if (hit == pending_index_->end()) break;
      if (std::optional<PendingMatch> match = carries(hit->second)) return match;
      pending_index_ = pending->IndexIdentifiers();
    }
    for (std::optional<PendingMatch> match = pending->Find(id); match; match = pending->Find(id, match->index + 1)) {
      if (std::optional<PendingMatch> settled = carries(match->index)) {
        (*pending_index_)[id] = settled->index;
        return settled;
      }
    }
    return std::nullopt;
  }

  // Settle: the transfer acknowledged in the unit; the index forgets it, so
  // a second receipt for it finds it settled.
  void Settle(const PendingMatch& match) {
    TransactionRecord acknowledged = match.record;
    acknowledged.transaction_id = kAcknowledgedId;
    unit_->work.SetRecordAt(HomePath(kPendingTransactionsName), match.index, match.record.Encode(), acknowledged.Encode(),
                          records::FileLocking::Lock);
    unit_->pending[match.index] = acknowledged;
    if (pending_index_) pending_index_->erase(match.record.transaction_id);
  }

  // ---- packets ----------------------------------------------------------

  void ApplyPacket(const std::string& name) {
    SayColour(" " + kDot + " Processing Transaction File: " + name + " " + kDot);
    std::optional<RecordRead> read = ReadInbound(name);
    if (!read) return;
    const TransactionRecord& packet = read->record;
    if (!IsOwnBoard(packet.to_board_number)) {
      if (IsOwnBoard(packet.from_board_number)) {
        Say(" " + kDot + " Packet " + name + " is from us to (" + packet.to_address.str() + ") " + kDot + " ");
        Say(" " + kDot + " This file is in the WRONG directory. Check your path setup. " + kDot + " ");
      } else {
        Say(" " + kDot + " Packet " + name + " is not for us. Renamed to .BAD " + kDot + " ");
        MoveToBad(name, PacketName(packet.transaction_id));
      }
      return;
    }
    if (!KnownSender(packet)) {
      Say(" " + kDot + " Packet " + name + " is not from a board of FARLINK.CFG. Renamed to .BAD " + kDot + " ");
      MoveToBad(name, PacketName(packet.transaction_id));
      return;
    }
    const int16_t minutes = static_cast<int16_t>(packet.minutes);
    const int16_t kbytes = static_cast<int16_t>(packet.kbytes);
    if (minutes < 0 || kbytes < 0) {
      // An older peer sent more than 32767: answered, it would pay back a
      // negative amount.
      Say(" " + kDot + " Packet " + name + " carries a negative amount. Renamed to .BAD " + kDot + " ");
      MoveToBad(name, PacketName(packet.transaction_id));
      return;
    }
    if (minutes == 0 && kbytes == 0) {
      Say(" " + kDot + " Packet " + name + " carries no amount, it stays in place " + kDot);
      return;
    }
    OpenUnit();
    CreditPacket(name, *read);
    FileDone();
  }

  // CreditPacket: in the unit, the credit, its notice, the ledger entry and
  // the receipt; the packet leaves the inbound and the receipt is posted
  // once the unit lasts. The user file stays locked from the search to the
  // commit, so the balance checked is the balance credited, and the ledger
  // read is the ledger written.
  void CreditPacket(const std::string& name, const RecordRead& read) {
    const TransactionRecord& packet = read.record;
    const bool time_transfer = static_cast<int16_t>(packet.minutes) > 0;
    const uint16_t amount = time_transfer ? packet.minutes : packet.kbytes;
    if (std::optional<uint64_t> applied = ledger_.FindApplied(read.bytes)) {
      AppliedBefore(name, *applied);
      return;
    }
    std::optional<std::string> free = FreeHomeName(PacketName(packet.transaction_id), ".RET");
    // A receipt that could not be posted would stand for good, the sender
    // never settled: the packet waits in the inbound.
    if (!free || !SubjectFits(SubjectPath(*free))) {
      Say(D("Packet " + name + " stays in place"));
      return;
    }
    const std::string receipt_name = *free;

    std::optional<records::NumberedAccount> found = UnitAccount(packet.to_user.str());
    bool credit = false;
    if (found) {
      const records::UserAccount& account = found->account;
      std::optional<records::SessionLimits> limits = records::ChooseSessionLimits(limits_, account.SecurityLevel);
      if (!limits) {
        for (const std::string& line : records::LimitsLookupFailureLines()) Say(line);
        throw host::ProgramExit(0);
      }
      uint32_t balance = time_transfer ? account.TimeBalance : account.KbyteBalance;
      uint32_t maximum = time_transfer ? limits->MaxTimeBalance : limits->MaxKbyteBalance;
      credit = balance + amount <= maximum && account.SecurityLevel > 0;
    }

    if (credit) {
      records::UserAccount after = found->account;
      if (time_transfer)
        after.TimeBalance = static_cast<uint16_t>(after.TimeBalance + amount);
      else
        after.KbyteBalance = static_cast<uint16_t>(after.KbyteBalance + amount);
      Credit(*found, after);
      records::MessageRecord notice = records::NewMessage(
          packet.from_user.str() + " transferred " + Number(amount) +
              (time_transfer ? " mins to your account." : " kbytes to your account."),
          std::string(records::ProgramName) + " InterBBS Transactions (" + packet.from_address.str() + ") -> (" +
              packet.to_address.str() + ").",
          "", std::string(records::ProgramName) + " Computer", records::Capitals(after.UserName.str()));
      unit_->work.AppendRecordAt(HomePath(records::MessageFileName), notice.Encode(), records::FileLocking::Lock);
      const std::string updating = after.UserName.str() + (time_transfer ? "'s TimeLimit, " : "'s Kbyte Limit, ");
      console_.LocalColourText(" " + kDot + " Updating " + updating);
      console_.LocalColourText("adding " + Number(amount) + ".");
      console_.EndLine();
      log_.Write(kDot + " Updating " + updating + "adding " + Number(amount) + ".");
    } else {
      log_.Write(D("Packet " + name + " refused, receipt " + receipt_name));
    }
    const LedgerEntry entry =
        NewLedgerEntry(LedgerKind::Applied, receipt_name, read.bytes, credit ? 1 : 0, clock_.Now());
    const uint64_t entry_index = ledger_.count();
    unit_->work.AppendRecordAt(HomePath(kLedgerName), entry.Encode(), records::FileLocking::Lock);
    const TransactionRecord receipt = MakeReceipt(packet, credit);
    unit_->work.CreateFileAt(HomePath(receipt_name), receipt.Encode());
    ledger_.Noted(entry_index, entry);
    HomeNameTakenNow(receipt_name);
    unit_->leavings.push_back({name, entry_index});
    unit_->postings.push_back({entry_index, receipt_name, receipt});
  }

  // AppliedBefore: the packet's bytes are in the ledger. Never credited
  // again; its receipt is sent only when the one made for it has gone.
  // Called in the unit.
  void AppliedBefore(const std::string& name, uint64_t index) {
    const LedgerEntry e = ledger_.entry(index);
    const std::string receipt_name = e.file_name.str();
    if (!e.left_inbound() || ExistsAt(HomePath(receipt_name))) {
      // The same copy, left by a run that stopped, or its receipt still
      // waits to be sent: one receipt is enough.
      Say(D("Packet " + name + " was applied before; its receipt " + receipt_name + " is made"));
      unit_->leavings.push_back({name, index});
      return;
    }
    std::optional<std::string> free = FreeHomeName(PacketName(TransactionRecord::Decode(e.record).transaction_id), ".RET");
    if (!free || !SubjectFits(SubjectPath(*free))) {
      Say(D("Packet " + name + " stays in place"));
      return;
    }
    const TransactionRecord receipt = MakeReceipt(TransactionRecord::Decode(e.record), e.verdict != 0);
    LedgerEntry again = e;
    again.file_name = *free;
    again.state = 0;
    unit_->work.SetRecordAt(HomePath(kLedgerName), index, e.Encode(), again.Encode(), records::FileLocking::Lock);
    unit_->work.CreateFileAt(HomePath(*free), receipt.Encode());
    ledger_.Noted(index, again);
    HomeNameTakenNow(*free);
    Say(D("Packet " + name + " was applied before, sending its receipt " + *free));
    unit_->leavings.push_back({name, index});
    unit_->postings.push_back({index, *free, receipt});
  }

  // ---- receipts ---------------------------------------------------------

  void ApplyReceipt(const std::string& name) {
    SayColour(" " + kDot + " Processing Return Receipt File: " + name + " " + kDot);
    std::optional<RecordRead> read = ReadInbound(name);
    if (!read) return;
    const TransactionRecord& receipt = read->record;
    if (!IsOwnBoard(receipt.to_board_number)) return;
    if (!KnownSender(receipt) || !SameBoardAddress(receipt.to_address.str(), own_.address)) {
      Say(" " + kDot + " Receipt " + name + " is not from a board of FARLINK.CFG. Renamed to .BAD " + kDot + " ");
      MoveToBad(name, PacketName(receipt.transaction_id));
      return;
    }
    OpenUnit();
    SettleReceipt(name, receipt);
    FileDone();
  }

  // SettleReceipt: in the unit, the acknowledgement, the refund and the
  // notice; the receipt leaves the inbound once the unit lasts.
  void SettleReceipt(const std::string& name, const TransactionRecord& receipt) {
    // The receipt is the other board's claim; the pending record is ours.
    // Only our record says what was sent, by whom and to whom.
    const std::optional<PendingMatch> match = UnitPending(receipt.transaction_id);
    if (!match) {
      log_.Write(D("Receipt " + name + " settles no pending transfer, deleted"));
      RemoveFromInbound(name);
      return;
    }
    if (!MirrorsEnds(receipt, match->record)) {
      Say(" " + kDot + " Receipt " + name + " does not match our transfer. Renamed to .BAD " + kDot + " ");
      MoveToBad(name, PacketName(receipt.transaction_id));
      return;
    }
    const TransactionRecord& sent = match->record;
    const bool refused = receipt.accepted == 0;
    std::optional<records::NumberedAccount> found = UnitAccount(sent.from_user.str());
    if (found && refused) {
      // A balance holds at most 65535. A refund that does not fit is
      // neither wrapped nor cut, either of which would lose part of it:
      // the receipt waits in the inbound, its transfer still pending, and
      // a later run pays it back whole once the account has room.
      const records::UserAccount& account = found->account;
      if (sent.minutes > 65535u - account.TimeBalance || sent.kbytes > 65535u - account.KbyteBalance) {
        Say(D("Receipt " + name + " waits: the refund would carry " + records::Capitals(account.UserName.str()) +
              "'s balance past 65535"));
        return;
      }
    }
    Settle(*match);
    if (found) {
      const std::string recipient = records::Capitals(found->account.UserName.str());
      uint16_t minutes = 0, kbytes = 0;
      if (refused) {
        records::UserAccount after = found->account;
        minutes = sent.minutes;
        kbytes = sent.kbytes;
        after.TimeBalance = static_cast<uint16_t>(after.TimeBalance + minutes);
        after.KbyteBalance = static_cast<uint16_t>(after.KbyteBalance + kbytes);
        Credit(*found, after);
      }
      const std::string sender = std::string(records::ProgramName) + " Computer (" + receipt.from_address.str() + ")";
      const std::string first =
          "Your transfer to " + receipt.from_user.str() + " at (" + receipt.from_address.str() + ")";
      records::MessageRecord notice =
          refused ? records::NewMessage(first + " failed.",
                                        "Kbytes Restored: " + Number(kbytes) + ", Time Restored: " + Number(minutes) +
                                            "  ",
                                        "", sender, recipient)
                  : records::NewMessage(first + " was accepted.",
                                        "Kbytes Transfered: " + Number(sent.kbytes) +
                                            ", Time Transfered: " + Number(sent.minutes) + "  ",
                                        "", sender, recipient);
      unit_->work.AppendRecordAt(HomePath(records::MessageFileName), notice.Encode(), records::FileLocking::Lock);
      Say(" " + kDot + " Transaction to " + receipt.from_user.str() + (refused ? " failed. " : " successful. ") + kDot);
    }
    unit_->leavings.push_back({name, std::nullopt});
  }


  host::Clock& clock_;
  ProcessorConsole& console_;
  records::ConfigurationRecord config_;
  NetworkList list_;
  BoardEntry own_;
  records::LimitsTable limits_;
  records::MessageWriter messages_;
  host::RecordFile users_;
  std::string inbound_;       // the inbound as the network list names it, with a separator
  std::string inbound_host_;  // its Linux path, ending in "/"
  std::string home_dir_;      // the current directory's Linux path, ending in "/"
  std::unordered_map<std::string, std::string> home_names_;  // in capitals -> as the home spells it
  std::string journal_path_;  // its Linux path
  PacketLedger ledger_;
  std::optional<Unit> unit_;                       // the unit being decided
  std::optional<host::FileLock> users_lock_;       // held while a unit is open
  std::optional<PendingTransactionFile> pending_file_;
  std::optional<host::SharedFileLock> pending_lock_;  // held while a unit decides
  std::optional<records::AccountNameIndex> account_index_;
  std::optional<std::unordered_map<int32_t, uint64_t>> pending_index_;
  size_t unit_files_ = kUnitFiles;
  bool unit_files_set_ = false;  // a test's unit size: no time limit then
  uint32_t next_bad_ = 0;  // the first number RefuseName tries next
  std::unordered_map<std::string, uint32_t> next_free_;  // stem and extension -> where FreeHomeName goes on
  ProcessorLog log_;
};

}  // namespace

int RunFarlink(const std::vector<std::string>& arguments, host::Clock& clock, ProcessorConsole& console) {
  Processor processor(clock, console);
  int code = processor.Run(arguments);
  console.Finish();
  return code;
}

}  // namespace interbbs
