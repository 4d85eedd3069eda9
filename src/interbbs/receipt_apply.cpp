#include "interbbs/receipt_apply.h"

#include "interbbs/address.h"
#include "interbbs/rules/credit_rules.h"
#include "records/identity.h"
#include "records/message_file.h"
#include "records/message_record.h"
#include "records/text.h"

namespace interbbs {

void ReceiptApplier::Apply(const std::string& name) {
  run_.SayColour(" " + records::DotText + " Processing Return Receipt File: " + name + " " + records::DotText);
  std::optional<RecordRead> read = inbound_.Read(name);
  if (!read) return;
  const TransactionRecord& receipt = read->record;
  if (!run_.IsOwnBoard(receipt.ToBoardNumber)) return;
  if (!run_.KnownSender(receipt) || !SameBoardAddress(receipt.ToAddress.str(), run_.own.Address)) {
    run_.Say(" " + records::DotText + " Receipt " + name + " is not from a board of FARLINK.CFG. Renamed to .BAD " + records::DotText + " ");
    inbound_.MoveToBad(name, PacketName(receipt.TransactionId));
    return;
  }
  unit_.Open();
  SettleReceipt(name, receipt);
  unit_.FileDone();
}

// SettleReceipt: in the unit, the acknowledgement, the refund and the
// notice; the receipt leaves the inbound once the unit lasts.
void ReceiptApplier::SettleReceipt(const std::string& name, const TransactionRecord& receipt) {
  Unit& unit = unit_.Current();
  // The receipt is the other board's claim; the pending record is ours.
  // Only our record says what was sent, by whom and to whom.
  const std::optional<PendingMatch> match = unit_.Pending(receipt.TransactionId);
  if (!match) {
    run_.log.Write(Dotted("Receipt " + name + " settles no pending transfer, deleted"));
    inbound_.Remove(name);
    return;
  }
  if (!MirrorsEnds(receipt, match->record)) {
    run_.Say(" " + records::DotText + " Receipt " + name + " does not match our transfer. Renamed to .BAD " + records::DotText + " ");
    inbound_.MoveToBad(name, PacketName(receipt.TransactionId));
    return;
  }
  const TransactionRecord& sent = match->record;
  const bool refused = receipt.Accepted == 0;
  std::optional<records::NumberedAccount> found = unit_.Account(sent.FromUser.str());
  if (found && refused) {
    // A refund that does not fit is neither wrapped nor cut, either of
    // which would lose part of it: the receipt waits in the inbound, its
    // transfer still pending, and a later run pays it back whole once the
    // account has room.
    const records::UserAccount& account = found->account;
    if (!RefundFits(account.TimeBalance, account.KbyteBalance, sent.Minutes, sent.Kbytes)) {
      run_.Say(Dotted("Receipt " + name + " waits: the refund would carry " +
                      records::Capitals(account.UserName.str()) + "'s balance past 65535"));
      return;
    }
  }
  unit_.Settle(*match);
  if (found) {
    const std::string recipient = records::Capitals(found->account.UserName.str());
    uint16_t minutes = 0, kbytes = 0;
    if (refused) {
      records::UserAccount after = found->account;
      minutes = sent.Minutes;
      kbytes = sent.Kbytes;
      after.TimeBalance = static_cast<uint16_t>(after.TimeBalance + minutes);
      after.KbyteBalance = static_cast<uint16_t>(after.KbyteBalance + kbytes);
      unit_.Credit(*found, after);
    }
    const std::string sender = std::string(records::ProgramName) + " Computer (" + receipt.FromAddress.str() + ")";
    const std::string first = "Your transfer to " + receipt.FromUser.str() + " at (" + receipt.FromAddress.str() + ")";
    records::MessageRecord notice =
        refused ? records::NewMessage(first + " failed.",
                                      "Kbytes Restored: " + std::to_string(kbytes) +
                                          ", Time Restored: " + std::to_string(minutes) + "  ",
                                      "", sender, recipient)
                : records::NewMessage(first + " was accepted.",
                                      "Kbytes Transfered: " + std::to_string(sent.Kbytes) +
                                          ", Time Transfered: " + std::to_string(sent.Minutes) + "  ",
                                      "", sender, recipient);
    unit_.Work().AppendRecordAt(home_.Path(records::MessageFileName), notice.Encode(), records::FileLocking::Lock);
    run_.Say(" " + records::DotText + " Transaction to " + receipt.FromUser.str() + (refused ? " failed. " : " successful. ") +
             records::DotText);
  }
  unit.leavings.push_back({name, std::nullopt});
}

}  // namespace interbbs
