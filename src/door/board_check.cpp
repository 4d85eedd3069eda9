/*
 * Checks a board's files, access rights and interBBS set-up and reports what it finds as errors,
 * warnings and notes. RunBoardCheck takes a parsed request and calls CheckBoard, which first makes
 * sure that the home directory can be read and then lets a Checker collect findings in a
 * BoardCheck; that object turns them into the report and the exit code. The order inside
 * Checker::Run matters: the configuration and limits are loaded before the checks that compare
 * against them, and the ledger is read before the pending transfers whose age it gives. A check
 * whose input could not be loaded is left out.
 */
#include "door/board_check.h"

#include <cstdio>
#include <map>
#include <span>

#include "door/command_line.h"
#include "host/env.h"
#include "host/exit.h"
#include "host/file.h"
#include "host/file_status.h"
#include "host/path.h"
#include "interbbs/address.h"
#include "interbbs/network_list.h"
#include "interbbs/packet_ledger.h"
#include "interbbs/pending_transactions.h"
#include "interbbs/transaction_record.h"
#include "records/bank_book.h"
#include "records/bank_book_record.h"
#include "records/bank_locks.h"
#include "records/configuration_file.h"
#include "records/journal.h"
#include "records/limits_file.h"
#include "records/message_file.h"
#include "records/message_record.h"
#include "records/text.h"
#include "records/user_account.h"
#include "records/user_file.h"
#include "screen/cp437.h"

namespace door {

namespace {

// Debian's binkd runs as this user; TOLVN_MAILER_USER names another (empty:
// no mailer of another user).
constexpr std::string_view kDebianMailerUser = "ftn";

// The count goes in front of the word, and only 1 takes the singular: "0 errors", "1 error", "2
// errors".
std::string Plural(uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Text from the bank's files is code page 437; the report is UTF-8.
std::string Shown(std::string_view cp437) { return screen::Cp437ToUtf8(cp437); }

// Amounts: "10 minutes and 25 kbytes", leaving out a zero one.
std::string Amounts(uint64_t minutes, uint64_t kbytes) {
  std::string text;
  // Two zero amounts still give "0 minutes", so the text is never empty.
  if (minutes != 0 || kbytes == 0) text = Plural(minutes, "minute", "minutes");
  if (kbytes != 0) text += (text.empty() ? "" : " and ") + Plural(kbytes, "kbyte", "kbytes");
  return text;
}

// Makes one pass over one board. It keeps a reference to the BoardCheck it fills, so that object
// must outlive it, and the members loaded by early steps serve the later ones.
class Checker {
 public:
  Checker(BoardCheck& out, std::string home, int pending_days, const host::DateTime& today)
      : out_(out), home_(std::move(home)), pending_days_(pending_days), today_(today) {}

  void Run();

 private:
  void Add(FindingClass kind, std::string text) { out_.findings.push_back({kind, std::move(text)}); }
  void Error(std::string text) { Add(FindingClass::kError, std::move(text)); }
  void Warning(std::string text) { Add(FindingClass::kWarning, std::move(text)); }
  void Note(std::string text) { Add(FindingClass::kNote, std::move(text)); }
  std::string Path(std::string_view name) const { return home_ + std::string(name); }

  // UsableFile: checks a file of whole records; true when it exists and
  // can be read (and written, unless read_only), with the finding made
  // otherwise.
  bool UsableFile(std::string_view name, uint64_t record_size, bool read_only = false);
  // DataFile: UsableFile, then its bytes when it exists and
  // can be read, nothing otherwise (with the finding made).
  std::optional<std::vector<uint8_t>> DataFile(std::string_view name, uint64_t record_size, bool read_only = false);
  std::optional<std::vector<uint8_t>> ReadBytes(std::string_view name);
  void Configuration();
  void Limits();
  void Accounts(const std::vector<uint8_t>& bytes);
  void LogPath();
  void NetworkList();
  void MailDirectory(std::string_view what, const std::string& dir);
  void Ledger(const std::vector<uint8_t>& bytes);
  void Pending(const std::vector<uint8_t>& bytes);
  void SharedAccess(std::string_view name, const host::PathStatus& status, bool directory);

  BoardCheck& out_;
  std::string home_;  // in capitals, with a separator; "" is the current directory
  // A transfer is reported only when it is older than this many days.
  int pending_days_;
  host::DateTime today_;
  // Filled at the start of Run; SharedAccess and MailDirectory compare owner, group and device
  // with it.
  host::PathStatus home_status_;
  bool shared_ = false;  // the board's files are shared through the home's group
  // Stays empty when the file is missing or refused. The later checks test these optionals, so one
  // broken file does not bring a row of follow-up errors.
  std::optional<records::ConfigurationRecord> config_;
  std::optional<records::LimitsTable> limits_;
  std::optional<interbbs::NetworkList> network_;
  // Holds the posted entries too, since Pending needs their dates.
  std::vector<interbbs::LedgerEntry> ledger_;
};

// A file that cannot be opened gives nothing and adds no finding here; DataFile calls UsableFile
// first, which reports the access problem.
std::optional<std::vector<uint8_t>> Checker::ReadBytes(std::string_view name) {
  auto file = host::BinaryFile::TryOpen(Path(name), host::Access::ReadOnly);
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes(file->Size());
  file->ReadAt(0, bytes);
  return bytes;
}

std::optional<std::vector<uint8_t>> Checker::DataFile(std::string_view name, uint64_t record_size, bool read_only) {
  if (!UsableFile(name, record_size, read_only)) return std::nullopt;
  return ReadBytes(name);
}

// A missing file returns false without a finding. Callers for whom absence matters, such as
// Configuration and Limits, therefore test for it themselves before calling.
bool Checker::UsableFile(std::string_view name, uint64_t record_size, bool read_only) {
  const host::PathStatus status = host::StatusOf(Path(name));
  if (!status.exists()) return false;
  if (!status.regular) {
    Error(std::string(name) + " is not a file (a directory or a device stands there)");
    return false;
  }
  SharedAccess(name, status, false);
  // AccessError gives 0 when access is granted and otherwise an error number, which goes into the
  // message. Its flags stand for reading, writing and, where a fourth is given, searching a
  // directory.
  if (const int error = host::AccessError(Path(name), true, !read_only)) {
    Error(std::string(name) + " cannot be " + (read_only ? "read" : "read and written") + " by the user " +
          host::UserName(host::EffectiveUserId()) + ": " + host::ErrorText(error));
    return false;
  }
  // A wrong size is an error but the result stays true, so the whole records in front of the odd
  // tail are still examined. A record_size of 0 switches this test off.
  if (record_size != 0 && status.size % record_size != 0) {
    Error(std::string(name) + " is " + Plural(status.size, "byte", "bytes") + ", not a whole number of " +
          std::to_string(record_size) + "-byte records: it is damaged");
  }
  return true;
}

void Checker::Configuration() {
  const std::string name(records::ConfigurationFileName);
  const host::PathStatus status = host::StatusOf(Path(name));
  if (!status.exists()) {
    Error(name + " is missing: the door does not start without it (run setdesk in the home directory)");
    return;
  }
  // Size 0, because LoadConfiguration judges the length itself and its result is reported below.
  if (!UsableFile(name, 0)) return;
  const records::ConfigurationLoad load = records::LoadConfiguration(Path(name));
  if (load.state != records::ConfigurationState::kLoaded) {
    Error(name + " is " + Plural(load.file_size, "byte", "bytes") +
          ", not 470: the door refuses it as a version conflict");
    return;
  }
  config_ = load.record;
}

void Checker::Limits() {
  const std::string name(records::LimitsFileName);
  const host::PathStatus status = host::StatusOf(Path(name));
  if (!status.exists()) {
    Error(name + " is missing: the door does not start without it (define the limits in setdesk)");
    return;
  }
  if (!UsableFile(name, 0)) return;
  const records::LimitsLoad load = records::ReadLimitsFile(Path(name));
  if (load.state != records::LimitsFileState::kLoaded) {
    Error(name + " is " + Plural(status.size, "byte", "bytes") + ", fewer than the 1442 of its 14 entries");
    return;
  }
  // Kept only after a full load: the 14 entries take 1442 bytes, 103 each, and a shorter file
  // leaves limits_ empty, so Accounts then checks the marks alone.
  limits_ = load.table;
  for (const records::LimitsEntry& entry : load.table)
    if (entry.SecurityLevel != 0 && entry.BlockCost == 0)
      Warning(name + ": the entry for level " + std::to_string(entry.SecurityLevel) +
              " has COST 0: callers of that level buy 50 kbytes for nothing");
}

void Checker::Accounts(const std::vector<uint8_t>& bytes) {
  const std::string name(records::UserFileName);
  // The range of levels in use. Rows with level 0 are skipped, and any tells the first used row
  // from the others; rows 100, 50 and 10 give highest 100 and lowest 10.
  int32_t highest = 0, lowest = 0;
  bool any = false;
  if (limits_) {
    for (const records::LimitsEntry& entry : *limits_) {
      if (entry.SecurityLevel == 0) continue;
      if (!any || entry.SecurityLevel > highest) highest = entry.SecurityLevel;
      if (!any || entry.SecurityLevel < lowest) lowest = entry.SecurityLevel;
      any = true;
    }
  }
  // The division drops an incomplete record at the end, so each subspan below lies within the
  // bytes.
  const uint64_t count = bytes.size() / records::UserAccount::kSize;
  for (uint64_t i = 0; i < count; ++i) {
    const records::UserAccount account = records::UserAccount::Decode(
        std::span<const uint8_t>(bytes).subspan(i * records::UserAccount::kSize, records::UserAccount::kSize));
    const std::string who = "account " + std::to_string(i) + " \"" + Shown(account.UserName.str()) + "\"";
    if (account.DeletedMark != records::kLiveAccountMark && account.DeletedMark != records::kDeletedAccountMark) {
      char mark[8];
      std::snprintf(mark, sizeof mark, "0x%02X", account.DeletedMark);
      Error(name + ": record " + std::to_string(i) + " is no account (its mark is " + mark + "): the file is damaged");
      // With a wrong mark the other fields mean nothing, so the level is not looked at.
      continue;
    }
    if (!limits_ || account.SecurityLevel == 0) continue;  // level 0 takes the BBS's level at the next call
    const std::string level = "level " + std::to_string(account.SecurityLevel);
    // No entry means that the door would stop for this caller. The remark about the highest level
    // is added only when it applies: level 200 gets it where the highest entry is 100.
    if (!records::ChooseLimitsEntry(*limits_, account.SecurityLevel)) {
      Error(who + ": " + level + " has no entry in Limits.Cfg" +
            (any && account.SecurityLevel > highest ? " (above the highest, " + std::to_string(highest) + ")" : "") +
            ": the door ends with \"Error locating User Limit\" for that caller");
    } else if (any && account.SecurityLevel < lowest) {
      // Reached only when ChooseLimitsEntry did give a result, so the caller gets in and this is a
      // warning, not an error.
      Warning(who + ": " + level + " is below the lowest entry of Limits.Cfg (" + std::to_string(lowest) +
              "): all its limits are 0");
    }
  }
}

void Checker::LogPath() {
  if (!config_) return;
  const std::string path = config_->LogfilePath.str();
  // Two forms count as absolute: a leading separator, and a colon as the second character, as in a
  // path that starts with C:.
  const bool absolute = !path.empty() && (host::IsSeparator(path[0]) || (path.size() > 1 && path[1] == ':'));
  // A relative path lies in the directory the door runs in; the guide runs
  // it in the home directory.
  const std::string at = absolute ? path : Path(path);
  if (!absolute)
    Warning("the log path \"" + Shown(path) +
            "\" is relative: the log lands in whatever directory the door runs in (give it an absolute path in "
            "setdesk, Paths)");
  const host::PathStatus status = host::StatusOf(at);
  int error = 0;
  // An existing log needs write access only. Something there that is not a regular file is
  // reported as EISDIR, whatever it is.
  if (status.exists()) {
    error = status.regular ? host::AccessError(at, false, true) : EISDIR;
  } else {
    // A new log is created in its directory.
    size_t cut = at.size();
    while (cut > 0 && !host::IsSeparator(at[cut - 1])) --cut;
    // cut stands just after the last separator: for "/bbs/log/T.LOG" it is 9 and the directory is
    // "/bbs/log/". A path without a separator leaves 0, which means the current directory.
    const std::string dir = cut == 0 ? "." : at.substr(0, cut);
    const host::PathStatus dir_status = host::StatusOf(dir);
    // The first fault found is the one reported: the directory is missing, is no directory, or
    // refuses writing or searching. Creating a file needs both of those rights but not the right
    // to read the directory.
    error = !dir_status.exists() ? dir_status.error : !dir_status.directory ? ENOTDIR : host::AccessError(dir, false, true, true);
  }
  if (error != 0)
    Error("the log \"" + Shown(path) + "\" cannot be written: " + host::ErrorText(error) +
          " (the door ends with error level 4)");
}

void Checker::MailDirectory(std::string_view what, const std::string& given) {
  // A relative directory is taken from the home directory; an empty one is passed on unchanged.
  // The messages show the path as it was given.
  const std::string dir = !given.empty() && !host::IsSeparator(given[0]) && !(given.size() > 1 && given[1] == ':')
                              ? Path(given)
                              : given;
  const std::string shown = std::string(what) + " directory \"" + Shown(given) + "\"";
  const host::PathStatus status = host::StatusOf(dir);
  if (!status.exists() || !status.directory) {
    Error("the " + shown + " of Farlink.Cfg " + (status.exists() ? "is not a directory" : "is missing"));
    return;
  }
  if (const int error = host::AccessError(dir, true, true, true)) {
    Error("the " + shown + " cannot be written by the user " + host::UserName(host::EffectiveUserId()) + ": " +
          host::ErrorText(error));
    return;
  }
  // A rename cannot cross file systems, which is why a different device number means copying.
  if (status.device != home_status_.device)
    Warning("the " + shown +
            " is on another file system than the home directory: arrived packets are copied, not moved");
  SharedAccess("the " + shown, status, true);
}

void Checker::NetworkList() {
  const std::string name(interbbs::kNetworkListName);
  const host::PathStatus status = host::StatusOf(Path(name));
  if (!status.exists()) {
    Note("no " + name + ": this board takes no part in interBBS transfers");
    return;
  }
  // The list is only read, so a file without write permission is no fault here.
  if (!UsableFile(name, 0, /*read_only=*/true)) return;
  network_ = interbbs::ReadNetworkList(Path(name));
  if (!network_) return;
  std::map<std::string, size_t> seen;  // "zone:net/node" -> entry
  for (size_t i = 0; i < network_->Boards.size(); ++i) {
    const interbbs::BoardEntry& board = network_->Boards[i];
    const std::string who = name + ": board " + std::to_string(board.Number) + " \"" + Shown(board.Name) + "\"";
    const std::optional<msgbase::NetAddress> address = interbbs::ParseAddress(board.Address);
    if (!address) {
      Error(who + " has the address \"" + Shown(board.Address) + "\", which is no zone:net/node");
      continue;
    }
    // The key is made from the parsed address, not from the text in the file, so two spellings
    // that parse to the same address are found as duplicates.
    const std::string key = msgbase::AddressText(*address);
    // emplace leaves an existing key alone and returns its place, so at->second is the first board
    // with this address. If boards 2 and 3 share one, the message about 3 names 2.
    if (auto [at, fresh] = seen.emplace(key, i); !fresh)
      Error(who + " has the address " + key + " of board \"" + Shown(network_->Boards[at->second].Name) +
            "\" too: transfers for one would reach the other");
  }
  if (config_) {
    const std::optional<size_t> own =
        interbbs::FindOwnBoard(*network_, config_->BbsName.str(), interbbs::OwnBoardMatch::First);
    if (!own) {
      Error(name + " has no entry for this board, \"" + Shown(config_->BbsName.str()) +
            "\" (the BBS name of Tolvane.Cfg): farlink stops with \"Recieving BBS can't be found in FARLINK.CFG\"");
    } else {
      // Trailing blanks are cut before the exact comparison. FindOwnBoard has already matched the
      // name, so what remains is a difference in spelling and earns only a warning.
      std::string bbs = config_->BbsName.str();
      while (!bbs.empty() && bbs.back() == ' ') bbs.pop_back();
      if (network_->Boards[*own].Name != bbs)
        Warning("the BBS name \"" + Shown(bbs) + "\" of Tolvane.Cfg is spelt \"" + Shown(network_->Boards[*own].Name) +
                "\" in " + name + ": the other boards show their own spelling");
    }
  }
  // The directories are checked even when board entries had errors, so one run shows both kinds of
  // fault.
  MailDirectory("inbound", network_->InboundDir);
  MailDirectory("netmail", network_->NetmailDir);
}

void Checker::Ledger(const std::vector<uint8_t>& bytes) {
  const uint64_t count = bytes.size() / interbbs::kLedgerEntrySize;
  std::vector<std::string> receipts, packets;
  for (uint64_t i = 0; i < count; ++i) {
    // Decode wants a span of fixed size, which first<> makes from the slice. An entry it refuses
    // is reported and skipped, and the ones after it are still read.
    const auto entry = interbbs::LedgerEntry::Decode(
        std::span<const uint8_t>(bytes).subspan(i * interbbs::kLedgerEntrySize).first<interbbs::kLedgerEntrySize>());
    if (!entry) {
      Error(std::string(interbbs::kLedgerName) + ": entry " + std::to_string(i) + " is damaged (no kind of entry)");
      continue;
    }
    // Stored before the posted test: a transfer whose packet went out long ago can still be
    // pending, and its posted entry holds the date.
    ledger_.push_back(*entry);
    // Entries still to be posted fall into two lists: Applied ones are receipts, those of another
    // kind are transfer packets.
    if (entry->posted()) continue;
    (entry->kind == interbbs::LedgerKind::Applied ? receipts : packets).push_back(Shown(entry->file_name.str()));
  }
  auto list = [](const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
  };
  if (!receipts.empty())
    Note(Plural(receipts.size(), "receipt", "receipts") + " still waiting to be posted (the next farlink run posts " +
         (receipts.size() == 1 ? "it" : "them") + "): " + list(receipts));
  if (!packets.empty())
    Note(Plural(packets.size(), "transfer packet", "transfer packets") + " still waiting to be posted: " + list(packets));
}

void Checker::Pending(const std::vector<uint8_t>& bytes) {
  struct Board {
    std::string name;
    uint64_t count = 0, minutes = 0, kbytes = 0;
    std::vector<std::string> items;
  };
  // Groups the overdue transfers so that each receiving address gets one note; the map also puts
  // the notes in order of address.
  std::map<std::string, Board> boards;  // by the receiving address
  const uint64_t count = bytes.size() / interbbs::kTransactionRecordSize;
  for (uint64_t i = 0; i < count; ++i) {
    const std::span<const uint8_t, interbbs::kTransactionRecordSize> raw =
        std::span<const uint8_t>(bytes).subspan(i * interbbs::kTransactionRecordSize).first<interbbs::kTransactionRecordSize>();
    const interbbs::TransactionRecord record = interbbs::TransactionRecord::Decode(raw);
    // An acknowledged record is finished and no longer counts as pending.
    if (record.TransactionId == interbbs::kAcknowledgedId) continue;
    // Its age: the day the door noted its packet as sent. Entries are
    // pruned after kLedgerKeepDays, so a record without one is older.
    std::optional<int64_t> days;
    // An entry belongs to this record only if all the record's bytes agree, not just its id.
    // Should several match, the last one sets the age.
    for (const interbbs::LedgerEntry& e : ledger_)
      if (e.kind == interbbs::LedgerKind::Sent && std::equal(raw.begin(), raw.end(), e.record.begin()))
        days = interbbs::DaysSince(e.date, today_);
    // Exactly at the limit is not yet overdue: with pending_days_ 3, a transfer of 3 days is
    // skipped and one of 4 is reported.
    if (days && *days <= pending_days_) continue;
    // Without an entry all that is known is that the record is older than kLedgerKeepDays. If the
    // limit is that long or longer, it cannot be shown to be overdue and is left out.
    if (!days && pending_days_ >= interbbs::kLedgerKeepDays) continue;
    const std::string to = record.ToAddress.str();
    Board& board = boards[to];
    // The name is looked up while it is still empty. Without a network list, or without a match in
    // it, the note shows the address alone.
    if (board.name.empty() && network_)
      for (const interbbs::BoardEntry& entry : network_->Boards)
        if (interbbs::SameBoardAddress(entry.Address, to)) board.name = entry.Name;
    const uint64_t minutes = record.Minutes, kbytes = record.Kbytes;
    board.count++;
    board.minutes += minutes;
    board.kbytes += kbytes;
    board.items.push_back(interbbs::PacketName(record.TransactionId) + ".XFR " + Shown(record.FromUser.str()) +
                          " to " + Shown(record.ToUser.str()) + ", " + Amounts(minutes, kbytes) + ", " +
                          (days ? Plural(static_cast<uint64_t>(*days), "day", "days")
                                : "more than " + std::to_string(interbbs::kLedgerKeepDays) + " days"));
  }
  for (const auto& [address, board] : boards) {
    // The totals come first and the single transfers follow on indented lines. Two transfers, one
    // of 10 minutes and one of 25 kbytes, add up to "10 minutes and 25 kbytes".
    std::string text = Plural(board.count, "transfer", "transfers") + " pending more than " +
                       Plural(static_cast<uint64_t>(pending_days_), "day", "days") + " for " +
                       (board.name.empty() ? "" : "\"" + Shown(board.name) + "\" ") + "(" + Shown(address) +
                       "): " + Amounts(board.minutes, board.kbytes);
    for (const std::string& item : board.items) text += "\n  " + item;
    Note(text);
  }
}

// SharedAccess: on a board whose files are shared with the mailer through
// the home directory's group, a file or directory outside that group, or a
// directory without the set-group-ID bit (its new files would take the
// creator's group), keeps one of the two users out. A file owned by root
// keeps the BBS user out after a sysop ran a program as root.
void Checker::SharedAccess(std::string_view name, const host::PathStatus& status, bool directory) {
  // Stands before the shared_ test because a file left behind by root is trouble on a board
  // without a shared group as well.
  if (status.owner == 0 && home_status_.owner != 0) {
    Warning(std::string(name) + " belongs to root: run the programs as the BBS user (runuser -u " +
            host::UserName(home_status_.owner) + " -- ...), or give it back with chown");
  }
  if (!shared_) return;
  const std::string group = host::GroupName(home_status_.group);
  if (status.group != home_status_.group)
    Warning(std::string(name) + " belongs to the group " + host::GroupName(status.group) + ", not " + group +
            ", the group of the home directory");
  // The octal group bits: 0060 is read and write, 0070 adds the search right a directory needs.
  // All of them must be set, so a file of mode 0640 leaves 0040 and gets the warning.
  const uint32_t wanted = directory ? 0070u : 0060u;
  if ((status.mode & wanted) != wanted)
    Warning(std::string(name) + " is not " + (directory ? "readable, writable and searchable" : "readable and writable") +
            " by the group " + group);
  if (directory && (status.mode & 02000u) == 0)
    Warning(std::string(name) + " has no set-group-ID bit: new files in it would not take the group " + group);
}

void Checker::Run() {
  // Must come first: shared_ and the comparisons in SharedAccess and MailDirectory depend on it.
  home_status_ = host::StatusOf(home_.empty() ? "." : home_);
  // A home directory writable by its group is shared with the mailer; a
  // board run by one user alone needs no group at all.
  shared_ = (home_status_.mode & 0020u) != 0;
  if (shared_) {
    // One permission bit for others is enough for this warning, be it read, write or search.
    if (home_status_.mode & 0007u)
      Warning("the home directory is open to other users: callers' accounts are in it (chmod o-rwx)");
    if ((home_status_.mode & 02000u) == 0)
      Warning("the home directory has no set-group-ID bit: new files in it would not take the group " +
              host::GroupName(home_status_.group));
    const std::string mailer_name = host::GetEnv("TOLVN_MAILER_USER").value_or(std::string(kDebianMailerUser));
    // An unknown user name gives no number and so no warning, which keeps a board without a mailer
    // quiet. The owner of the home directory is exempt, since he does not depend on the group.
    if (const std::optional<uint32_t> mailer = mailer_name.empty() ? std::nullopt : host::UserIdOf(mailer_name);
        mailer && *mailer != home_status_.owner && !host::UserInGroup(*mailer, home_status_.group))
      Warning("the mailer's user " + mailer_name + " is not in the group " +
              host::GroupName(home_status_.group) + " of the home directory: binkd cannot reach the board's files");
  }
  if (host::EffectiveUserId() == 0 && home_status_.owner != 0)
    Note("run as root, which may read and write everything: run it as the BBS user (runuser -u " +
         host::UserName(home_status_.owner) + " -- tolvane --check) to see what that user may");
  // Lack of write access is a finding and does not stop the check, since the files may still be
  // readable.
  if (const int error = host::AccessError(home_.empty() ? "." : home_, true, true, true))
    Error("the home directory cannot be written by the user " + host::UserName(host::EffectiveUserId()) + ": " +
          host::ErrorText(error));

  Configuration();
  Limits();
  // A board without a user file gets no finding here, because DataFile is silent about a file that
  // does not exist.
  if (auto accounts = DataFile(records::UserFileName, records::UserAccount::kSize)) Accounts(*accounts);
  // The bank book only grows: its size is checked, its bytes not read.
  (void)UsableFile(records::BankBookFileName, records::BankBookRecord::kSize);
  (void)UsableFile(records::MessageFileName, records::MessageRecord::kSize);
  (void)UsableFile(records::LockFileName, 0);
  LogPath();
  if (host::StatusOf(Path(records::JournalFileName)).exists())
    Warning(std::string(records::JournalFileName) +
            " is left from a run that was cut short: the next door or farlink run finishes its change");
  // Units a conflict stopped, kept beside the journal for the sysop.
  for (const std::string& name : host::ListMatching(home_, "Tolvane.J??")) {
    // Position 9 is the first character after "Tolvane.J". "Tolvane.J01" has only digits from
    // there and is reported; "Tolvane.Jnl" is the journal itself, dealt with above.
    if (name.find_first_not_of("0123456789", 9) != std::string::npos) continue;  // Tolvane.Jnl
    Warning(name + " is a change a conflict stopped before it was applied, kept for you to look at: "
                   "nothing of it reached the files");
  }
  NetworkList();
  // Ledger has to run before Pending, which would otherwise find no dates and take each pending
  // record for one older than kLedgerKeepDays.
  if (auto ledger = DataFile(interbbs::kLedgerName, interbbs::kLedgerEntrySize)) Ledger(*ledger);
  if (auto pending = DataFile(interbbs::kPendingTransactionsName, interbbs::kTransactionRecordSize)) Pending(*pending);
}

}  // namespace

// Nothing returned means that the parameters ask for no check and the program goes on to run the
// door. Capitals makes the option work in upper or lower case.
std::optional<CheckRequest> CheckRequestOf(const std::vector<std::string>& parameters) {
  if (parameters.size() != 1) return std::nullopt;
  const std::string given = records::Capitals(parameters[0]);
  if (given == "--CHECK") return CheckRequest{};
  if (!given.starts_with("--CHECK=")) return std::nullopt;
  CheckRequest request;
  // "--CHECK=" is 8 characters long, so the number starts at index 8.
  const std::string days = given.substr(8);
  // At most four digits keeps the value within 9999, so stoi cannot overflow; signs, blanks and an
  // empty text are refused as well.
  const bool digits = !days.empty() && days.size() <= 4 && days.find_first_not_of("0123456789") == std::string::npos;
  const int value = digits ? std::stoi(days) : -1;
  // "--check=30" gives 30, while "--check=4000" and "--check=" fill refused. A refused request is
  // still returned, so a mistyped number ends in a message instead of starting the door.
  if (!digits || value > 3650)
    request.refused = "tolvane --check: \"" + parameters[0].substr(8) + "\" is no number of days from 0 to 3650";
  else
    request.pending_days = value;
  return request;
}

// A check that could not run outranks the findings. Warnings and notes alone still give
// kCheckClean.
int BoardCheck::ExitCode() const {
  if (cannot_run) return kCheckCannotRun;
  for (const Finding& f : findings)
    if (f.kind == FindingClass::kError) return kCheckFoundErrors;
  return kCheckClean;
}

std::string BoardCheck::Text() const {
  if (cannot_run) return "tolvane --check: " + *cannot_run + "\n";
  std::string text = "Checking the board in " + home_shown + "\n";
  // counts and kMarks are both indexed by the value of FindingClass, so they rely on its order of
  // error, warning, note. A new class needs a place in both.
  uint64_t counts[3] = {0, 0, 0};
  for (const Finding& f : findings) {
    static constexpr const char* kMarks[3] = {"error: ", "warning: ", "note: "};
    const auto kind = static_cast<size_t>(f.kind);
    counts[kind]++;
    text += kMarks[kind] + f.text + "\n";
  }
  text += "tolvane --check: " + Plural(counts[0], "error", "errors") + ", " +
          Plural(counts[1], "warning", "warnings") + ", " + Plural(counts[2], "note", "notes") + "\n";
  return text;
}

BoardCheck CheckBoard(const std::optional<std::string>& tolvn, int pending_days, const host::DateTime& today) {
  BoardCheck check;
  const std::string home = HomeDirectoryFrom(tolvn);
  // The report shows the directory as TOLVN spells it, while the check works on home. Reading
  // *tolvn relies on home being empty whenever TOLVN is not set.
  check.home_shown = home.empty() ? host::CurrentDirectory() : *tolvn;
  const host::PathStatus status = host::StatusOf(home.empty() ? "." : home);
  if (!status.exists() || !status.directory) {
    check.cannot_run = "the home directory " + check.home_shown + " " +
                       (status.exists() ? "is not a directory" : "cannot be reached: " + host::ErrorText(status.error));
    return check;
  }
  // Asks only for reading and searching, without which nothing can be examined; the right to write
  // is tested later in Run as an ordinary finding.
  if (const int error = host::AccessError(home.empty() ? "." : home, true, false, true)) {
    check.cannot_run = "the home directory " + check.home_shown + " cannot be read: " + host::ErrorText(error);
    return check;
  }
  Checker(check, home, pending_days, today).Run();
  return check;
}

int RunBoardCheck(const CheckRequest& request, const std::optional<std::string>& tolvn, const host::DateTime& today) {
  // A refused number ends here, before the board is looked at.
  if (request.refused) {
    std::fprintf(stderr, "%s\n", request.refused->c_str());
    return kCheckCannotRun;
  }
  BoardCheck check;
  try {
    check = CheckBoard(tolvn, request.pending_days, today);
  } catch (const host::ProgramExit&) {
    // A read that failed under the check (its report is on standard
    // error): the check could not finish.
    return kCheckCannotRun;
  }
  const std::string text = check.Text();
  // A report of findings goes to standard output, errors included; only the message that the check
  // could not run goes to standard error.
  std::fwrite(text.data(), 1, text.size(), check.cannot_run ? stderr : stdout);
  std::fflush(check.cannot_run ? stderr : stdout);
  return check.ExitCode();
}

}  // namespace door
