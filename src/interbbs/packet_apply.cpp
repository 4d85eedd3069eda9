#include "interbbs/packet_apply.h"

#include "host/exit.h"
#include "host/path.h"
#include "interbbs/rules/credit_rules.h"
#include "records/identity.h"
#include "records/limits.h"
#include "records/message_file.h"
#include "records/message_record.h"
#include "records/text.h"
#include "records/user_file.h"

namespace interbbs {

void PacketApplier::Apply(const std::string& name) {
  run_.SayColour(" " + records::DotText + " Processing Transaction File: " + name + " " + records::DotText);
  std::optional<RecordRead> read = inbound_.Read(name);
  if (!read) return;
  const TransactionRecord& packet = read->record;
  if (!run_.IsOwnBoard(packet.ToBoardNumber)) {
    if (run_.IsOwnBoard(packet.FromBoardNumber)) {
      run_.Say(" " + records::DotText + " Packet " + name + " is from us to (" + packet.ToAddress.str() + ") " + records::DotText + " ");
      run_.Say(" " + records::DotText + " This file is in the WRONG directory. Check your path setup. " + records::DotText + " ");
    } else {
      run_.Say(" " + records::DotText + " Packet " + name + " is not for us. Renamed to .BAD " + records::DotText + " ");
      inbound_.MoveToBad(name, PacketName(packet.TransactionId));
    }
    return;
  }
  if (!run_.KnownSender(packet)) {
    run_.Say(" " + records::DotText + " Packet " + name + " is not from a board of FARLINK.CFG. Renamed to .BAD " + records::DotText + " ");
    inbound_.MoveToBad(name, PacketName(packet.TransactionId));
    return;
  }
  const int16_t minutes = static_cast<int16_t>(packet.Minutes);
  const int16_t kbytes = static_cast<int16_t>(packet.Kbytes);
  if (minutes < 0 || kbytes < 0) {
    // An older peer sent more than 32767: answered, it would pay back a
    // negative amount.
    run_.Say(" " + records::DotText + " Packet " + name + " carries a negative amount. Renamed to .BAD " + records::DotText + " ");
    inbound_.MoveToBad(name, PacketName(packet.TransactionId));
    return;
  }
  if (minutes == 0 && kbytes == 0) {
    run_.Say(" " + records::DotText + " Packet " + name + " carries no amount, it stays in place " + records::DotText);
    return;
  }
  unit_.Open();
  CreditPacket(name, *read);
  unit_.FileDone();
}

// CreditPacket: in the unit, the credit, its notice, the ledger entry and
// the receipt; the packet leaves the inbound and the receipt is posted once
// the unit lasts. The user file stays locked from the search to the commit,
// so the balance checked is the balance credited, and the ledger read is
// the ledger written.
void PacketApplier::CreditPacket(const std::string& name, const RecordRead& read) {
  const TransactionRecord& packet = read.record;
  const bool time_transfer = static_cast<int16_t>(packet.Minutes) > 0;
  const uint16_t amount = time_transfer ? packet.Minutes : packet.Kbytes;
  if (std::optional<uint64_t> applied = ledger_.FindApplied(read.bytes)) {
    AppliedBefore(name, *applied);
    return;
  }
  std::optional<std::string> free = home_.Free(PacketName(packet.TransactionId), ".RET");
  // A receipt that could not be posted would stand for good, the sender
  // never settled: the packet waits in the inbound.
  if (!free || !poster_.SubjectFits(poster_.SubjectPath(*free))) {
    run_.Say(Dotted("Packet " + name + " stays in place"));
    return;
  }
  const std::string receipt_name = *free;
  Unit& unit = unit_.Current();

  std::optional<records::NumberedAccount> found = unit_.Account(packet.ToUser.str());
  bool credit = false;
  if (found) {
    const records::UserAccount& account = found->account;
    std::optional<records::SessionLimits> limits = records::ChooseSessionLimits(run_.limits, account.SecurityLevel);
    if (!limits) {
      for (const std::string& line : records::LimitsLookupFailureLines()) run_.Say(line);
      throw host::ProgramExit(0);
    }
    credit = time_transfer
                 ? CreditAllowed(account.TimeBalance, amount, limits->MaxTimeBalance, account.SecurityLevel)
                 : CreditAllowed(account.KbyteBalance, amount, limits->MaxKbyteBalance, account.SecurityLevel);
  }

  if (credit) {
    records::UserAccount after = found->account;
    if (time_transfer)
      after.TimeBalance = static_cast<uint16_t>(after.TimeBalance + amount);
    else
      after.KbyteBalance = static_cast<uint16_t>(after.KbyteBalance + amount);
    unit_.Credit(*found, after);
    records::MessageRecord notice = records::NewMessage(
        packet.FromUser.str() + " transferred " + std::to_string(amount) +
            (time_transfer ? " mins to your account." : " kbytes to your account."),
        std::string(records::ProgramName) + " InterBBS Transactions (" + packet.FromAddress.str() + ") -> (" +
            packet.ToAddress.str() + ").",
        "", std::string(records::ProgramName) + " Computer", records::Capitals(after.UserName.str()));
    unit_.Work().AppendRecordAt(home_.Path(records::MessageFileName), notice.Encode(), records::FileLocking::Lock);
    const std::string updating = after.UserName.str() + (time_transfer ? "'s TimeLimit, " : "'s Kbyte Limit, ");
    run_.console.LocalColourText(" " + records::DotText + " Updating " + updating);
    run_.console.LocalColourText("adding " + std::to_string(amount) + ".");
    run_.console.EndLine();
    run_.log.Write(records::DotText + " Updating " + updating + "adding " + std::to_string(amount) + ".");
  } else {
    run_.log.Write(Dotted("Packet " + name + " refused, receipt " + receipt_name));
  }
  const LedgerEntry entry =
      NewLedgerEntry(LedgerKind::Applied, receipt_name, read.bytes, credit ? 1 : 0, run_.clock.Now());
  const uint64_t entry_index = ledger_.count();
  unit_.Work().AppendRecordAt(home_.Path(kLedgerName), entry.Encode(), records::FileLocking::Lock);
  const TransactionRecord receipt = MakeReceipt(packet, credit);
  unit_.Work().CreateFileAt(home_.Path(receipt_name), receipt.Encode());
  ledger_.Noted(entry_index, entry);
  home_.TakenNow(receipt_name);
  unit.leavings.push_back({name, entry_index});
  unit.postings.push_back({entry_index, receipt_name, receipt});
}

// AppliedBefore: the packet's bytes are in the ledger. Never credited
// again; its receipt is sent only when the one made for it has gone.
// Called in the unit.
void PacketApplier::AppliedBefore(const std::string& name, uint64_t index) {
  Unit& unit = unit_.Current();
  const LedgerEntry e = ledger_.entry(index);
  const std::string receipt_name = e.file_name.str();
  if (!e.left_inbound() || host::ExistsAt(home_.Path(receipt_name))) {
    // The same copy, left by a run that stopped, or its receipt still
    // waits to be sent: one receipt is enough.
    run_.Say(Dotted("Packet " + name + " was applied before; its receipt " + receipt_name + " is made"));
    unit.leavings.push_back({name, index});
    return;
  }
  std::optional<std::string> free =
      home_.Free(PacketName(TransactionRecord::Decode(e.record).TransactionId), ".RET");
  if (!free || !poster_.SubjectFits(poster_.SubjectPath(*free))) {
    run_.Say(Dotted("Packet " + name + " stays in place"));
    return;
  }
  const TransactionRecord receipt = MakeReceipt(TransactionRecord::Decode(e.record), e.verdict != 0);
  LedgerEntry again = e;
  again.file_name = *free;
  again.state = 0;
  unit_.Work().SetRecordAt(home_.Path(kLedgerName), index, e.Encode(), again.Encode(), records::FileLocking::Lock);
  unit_.Work().CreateFileAt(home_.Path(*free), receipt.Encode());
  ledger_.Noted(index, again);
  home_.TakenNow(*free);
  run_.Say(Dotted("Packet " + name + " was applied before, sending its receipt " + *free));
  unit.leavings.push_back({name, index});
  unit.postings.push_back({index, *free, receipt});
}

}  // namespace interbbs
