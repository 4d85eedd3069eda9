/*
 * Turns packets and receipts into netmail file attaches and notes in the ledger which entries are
 * done. Post handles one file and returns true only when its message was written; the posted bit
 * is set after that, so a failed entry stays waiting. PostWaiting goes through the ledger, makes
 * missing receipts again and first looks for a message with the subject Post would use, which
 * finds one written by a run that stopped before noting it.
 */
#include "interbbs/file_posting.h"

#include "host/path.h"
#include "interbbs/address.h"
#include "interbbs/file_attach_post.h"
#include "interbbs/inbound_files.h"
#include "msgbase/msg_directory_area.h"
#include "records/identity.h"
#include "records/bank_unit.h"

namespace interbbs {

namespace {

bool IsAbsolute(const std::string& path) {
  if (!path.empty() && host::IsSeparator(path[0])) return true;
  // A drive letter and colon are enough: "C:OUT.DAT" counts as absolute without a separator. The
  // size test comes first, so an empty or one-character path is not read past its end.
  return path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

bool FilePoster::Post(const std::string& name, std::optional<TransactionRecord> known) {
  TransactionRecord record;
  // With a record from the caller the file is not opened here, so its contents are not checked.
  if (known) {
    record = *known;
  } else {
    RecordRead read = ReadRecordFile(name);
    if (!read.opened) {
      run_.Say(Dotted(name + " can't be read, not posted"));
      return false;
    }
    if (read.fault) {
      run_.Say(Dotted(name + " is damaged (" + *read.fault + "), not posted"));
      return false;
    }
    record = read.record;
  }
  const std::string path = SubjectPath(name);
  // SubjectFits has already reported the refusal. A path of 71 characters passes, one of 72 does
  // not.
  if (!SubjectFits(path)) return false;
  const std::optional<msgbase::NetAddress> destination = ParseAddress(record.ToAddress.str());
  const std::optional<msgbase::NetAddress> origin = ParseAddress(record.FromAddress.str());
  if (!destination || !origin) {
    run_.Say(Dotted(name + " has an address that cannot be read, not posted"));
    return false;
  }
  FileAttachPost post;
  // The "F" counts towards the 128 characters, leaving 127 for the directory.
  post.area_id = ("F" + run_.list.NetmailDir).substr(0, 128);
  post.sender_name = std::string(records::ProgramName) + " Transaction Manager";
  post.recipient_name = "SysOp";
  post.destination = *destination;
  post.origin = *origin;
  post.file_path = path;
  const PostResult result = PostFileAttach(post, run_.clock, run_.console);
  // PostFileAttach has already shown this line on the console, so only the log gets it; a failed
  // write it leaves unshown, hence Say below.
  if (result == PostResult::AreaNotOpened) run_.log.Write("Unable to open msg base: " + post.area_id);
  if (result == PostResult::WriteFailed)
    run_.Say(Dotted("Netmail for " + name + " could not be written in " + run_.list.NetmailDir));
  return result == PostResult::Posted;
}

void FilePoster::PostPacketArgument(const std::string& name) {
  RecordRead read = ReadRecordFile(name);
  if (!Post(name)) return;
  if (!read.opened || read.fault) return;
  PacketLedger ledger = PacketLedger::Load(kLedgerName);
  // The entry must match in both name and bytes; without one the netmail stands and the ledger is
  // unchanged.
  if (auto index = ledger.FindSent(name, read.bytes)) {
    if (!ledger.entry(*index).posted()) ledger.SetState(*index, ledger.entry(*index).state | kLedgerPosted);
  }
}

std::string FilePoster::SubjectPath(const std::string& name) const {
  if (IsAbsolute(name)) return name;
  // The home directory is joined as it stands, so it must end in a separator; when it is empty,
  // the current directory keeps the subject a full path.
  return (home_.Dir().empty() ? host::AppendSeparator(host::CurrentDirectory()) : home_.Dir()) + name;
}

bool FilePoster::SubjectFits(const std::string& path) {
  if (path.size() <= kSubjectLimit) return true;
  run_.Say(" " + records::DotText + " Can't post " + path + ": the path passes the " + std::to_string(kSubjectLimit) +
           " characters of a netmail subject " + records::DotText);
  return false;
}

std::string FilePoster::NetmailHostPath() const {
  return run_.list.NetmailDir.empty() ? home_.Dir() : host::HostPath(host::AppendSeparator(run_.list.NetmailDir));
}

void FilePoster::PostWaiting(PacketLedger& ledger, host::RecordFile& users) {
  for (uint64_t i = 0; i < ledger.count(); ++i) {
    const LedgerEntry& e = ledger.entry(i);
    if (e.posted()) continue;
    // A damaged entry names no file and no board that can be trusted:
    // nothing is made or posted from it, and it stays for the sysop.
    if (std::optional<std::string> fault = LedgerEntryFault(e)) {
      run_.Say(Dotted("Entry " + std::to_string(i + 1) + " of " + std::string(kLedgerName) + " is damaged (" + *fault +
                      "); it is not posted and is left for the SysOp"));
      continue;
    }
    const std::string name = e.file_name.str();
    TransactionRecord record = TransactionRecord::Decode(e.record);
    // An Applied entry stores the record that was answered, so its receipt is derived again from
    // that and the verdict; any nonzero verdict counts as true.
    if (e.kind == LedgerKind::Applied) record = MakeReceipt(record, e.verdict != 0);
    if (!host::ExistsAt(home_.Path(name))) {
      if (e.kind == LedgerKind::Sent) {
        run_.Say(Dotted("Packet " + name + " waiting to be posted is gone"));
        // A packet cannot be rebuilt here as a receipt can, so the bit is set to keep later runs
        // from reporting it again.
        ledger.SetState(i, e.state | kLedgerPosted);
        continue;
      }
      // A receipt made by a run that stopped: made again from the ledger.
      records::BankUnit unit(&users, home_.JournalPath(), run_.JournalAnswer());
      // The entry is still unposted after the commit: if the run stops there, the next one finds
      // the file and goes on to the netmail.
      unit.work().CreateFileAt(home_.Path(name), record.Encode());
      unit.Commit();
      home_.TakenNow(name);
    }
    if (msgbase::HasMessageWithSubject(run_.list.NetmailDir, SubjectPath(name))) {
      ledger.SetState(i, e.state | kLedgerPosted);
      continue;
    }
    run_.Say(Dotted((e.kind == LedgerKind::Applied ? "Receipt " : "Packet ") + name + " is waiting, posting it"));
    PostAndNote(ledger, i, name, record);
  }
}

void FilePoster::PostAndNote(PacketLedger& ledger, uint64_t index, const std::string& name,
                             const TransactionRecord& record) {
  if (Post(name, record)) {
    // The bit is added to the current state, so the other bits survive.
    ledger.SetState(index, ledger.entry(index).state | kLedgerPosted);
  } else {
    run_.Say(Dotted("Netmail for " + name + " not written: it waits for the next run"));
  }
}

}  // namespace interbbs
