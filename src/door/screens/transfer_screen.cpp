#include "door/screens/transfer_screen.h"

#include <optional>
#include <string>
#include <string_view>

#include "door/account_write_back.h"
#include "door/door.h"
#include "door/rules/transfer_rules.h"
#include "door/screens/amount_entry.h"
#include "door/screens/conventions.h"
#include "door/screens/interbbs_transfer.h"
#include "door/screens/messages_screen.h"
#include "door/session_accounting.h"
#include "host/exit.h"
#include "host/path.h"
#include "interbbs/network_list.h"
#include "records/message_file.h"
#include "records/user_file.h"

namespace door {

namespace {

constexpr int kWhite = 15;
constexpr int kLightCyan = 11;
constexpr size_t kNameField = 35;
constexpr uint8_t kEnter = 13;

constexpr std::string_view kTitle = " Fund(s) Transfer";
constexpr std::string_view kPolicy[] = {
    " FUNDS TRANSFER POLICY : Please note that when transferring Time/KBytes to",
    " another users account, the total of the transfer and whatever funds they might",
    " already have may not exceed their total account limits. Please remember also",
    " that the reciever of the transfer may have different maximum account",
    " limitations than you, as the SysOp may set different limits for different",
    " security levels.",
};
constexpr std::string_view kReceivingUser = " Enter Name Of Receiving User : ";
constexpr std::string_view kMatchFound = " Match Found: ";
constexpr std::string_view kOfferQuestion = " (Y/N/Q) ? ";
constexpr std::string_view kNoMatches = " No Matches Found. Press Enter To Exit ... ";
constexpr std::string_view kUnitQuestion = " Transfer (T)ime or (K)bytes? (Q to Quit): ";

void WaitForEnter(Door& door) {
  for (;;) {
    doorkit::Key key = PressAKey(door.screen);
    if (!key.extended && key.code == kEnter) return;
  }
}

// PickRecipient: the search walk on the remembered line; the caller's own
// record is never offered, and an empty text matches nobody.
std::optional<records::NumberedAccount> PickRecipient(Door& door) {
  ScreenContext& s = door.screen;
  RememberedLine(door);
  ColourText(s, kReceivingUser);
  const std::string typed = InputField(s, kNameField, false);
  if (typed.empty()) return std::nullopt;
  const uint64_t own = door.state.CurrentAccountIndex;
  records::AccountSearch search(door.user_file, typed,
                                [own](uint64_t index, const records::UserAccount&) { return index == own; });
  while (auto match = search.NextMatch()) {
    RememberedLine(door);
    ColourText(s, kMatchFound);
    ShowInColour(door, kLightCyan, match->account.UserName.str());
    ColourText(s, kOfferQuestion);
    const char answer = SingleKeyQuestion(s, "YNQ");
    if (answer == 'Y') return match;
    if (answer == 'Q') return std::nullopt;
  }
  return std::nullopt;
}

struct Spaces {
  uint16_t time = 0;
  uint16_t kbytes = 0;
};

Spaces SpacesFor(const records::UserAccount& recipient, const records::SessionLimits& limits,
                 const records::UserAccount& sender) {
  return {TimeSpace(recipient.TimeBalance, limits.MaxTimeBalance, sender.TimeBalance),
          KbyteSpace(recipient.KbyteBalance, limits.MaxKbyteBalance, sender.KbyteBalance)};
}

// MoveAmount: the amount typed, judged and moved in one unit under the
// user file's lock, on both records as they stand then: another node may
// have paid into the recipient's account or taken from the sender's while
// the caller typed, and two senders must never push a recipient past his
// maximum. Only an accepted amount changes anything: both records, the
// bank book entry and the recipient's notice together, so that a crash can
// never mint or destroy the amount; then the log line.
AmountVerdict MoveAmount(Door& door, bool minutes, const AmountAnswer& answer, uint64_t recipient_index,
                         const records::SessionLimits& recipient_limits) {
  DoorUnit unit(door);
  const records::UserAccount before = unit.ReadAccount(recipient_index);
  const Spaces now = SpacesFor(before, recipient_limits, door.account);
  const AmountVerdict verdict = JudgeTransfer(answer.value, minutes ? now.time : now.kbytes);
  if (verdict != AmountVerdict::Accepted) return verdict;
  const uint16_t amount = static_cast<uint16_t>(answer.value);
  const std::string recipient_name = before.UserName.str();
  const std::string unit_text = minutes ? " minutes" : " kbytes";
  records::UserAccount recipient = before;
  records::UserAccount& sender = door.account;
  if (minutes) {
    sender.TimeBalance = static_cast<uint16_t>(sender.TimeBalance - amount);
    recipient.TimeBalance = static_cast<uint16_t>(recipient.TimeBalance + amount);
  } else {
    sender.KbyteBalance = static_cast<uint16_t>(sender.KbyteBalance - amount);
    recipient.KbyteBalance = static_cast<uint16_t>(recipient.KbyteBalance + amount);
  }
  unit.SetAccount(recipient_index, before, recipient);
  unit.SaveCaller();
  unit.AppendEntry(TransferEntry(door, minutes, amount));
  unit.PostNotice(door.account.UserName.str() + " Transferred " + answer.typed + unit_text + " to your account", "",
                  "", recipient_name);
  unit.Commit();
  // Logged once it has happened: a crash may cost the line, never leave a
  // line for a transfer that was not made.
  door.LogEvent(" - " + door.state.CallerName + " Transferred " + answer.typed + unit_text + " to " + recipient_name);
  return AmountVerdict::Accepted;
}

void TransferHere(Door& door) {
  ScreenContext& s = door.screen;
  const std::optional<records::NumberedAccount> picked = PickRecipient(door);
  if (!picked) {
    RememberedLine(door);
    ColourText(s, kNoMatches);
    WaitForEnter(door);
    return;
  }

  // Offering the space, from both records as they stand now.
  RefreshCallerAccount(door);
  records::UserAccount recipient = records::ReadAccount(door.user_file, picked->index);
  const records::SessionLimits recipient_limits = LookUpLimitsOrEnd(door, recipient.SecurityLevel);
  const Spaces offered = SpacesFor(recipient, recipient_limits, door.account);
  const std::string recipient_name = recipient.UserName.str();
  RememberedLine(door);
  ShowInMenuColour(door, " " + recipient_name);
  ColourLine(s, " has space for " + std::to_string(offered.time) + " minutes & " + std::to_string(offered.kbytes) +
                    " Kbytes.");
  NewLine(s);
  ColourText(s, kUnitQuestion);
  const char unit = SingleKeyQuestion(s, "TKQ");
  if (unit == 'Q') return;

  const bool minutes = unit == 'T';
  const uint16_t space = minutes ? offered.time : offered.kbytes;
  if (minutes)
    StartOfLineCleared(door);
  else
    door.io.ClearToEndOfLine();
  const AmountAnswer answer = AskTransferAmount(door, minutes, space);

  switch (MoveAmount(door, minutes, answer, picked->index, recipient_limits)) {
    case AmountVerdict::Nothing:
    case AmountVerdict::Accepted:
      return;
    case AmountVerdict::Refused:
      StartOfLineCleared(door);
      ShowInColour(door, kWhite, kTransferRefusal);
      PressAKey(s);
      return;
  }
}

// Finish: the caller's account as the file holds it now, and his own limits
// in place of the recipient's.
void Finish(Door& door) {
  RefreshCallerAccount(door);
  door.state.SessionLimits = LookUpLimitsOrEnd(door, door.account.SecurityLevel);
}

}  // namespace

void RememberedLine(Door& door) {
  RestoreCursor(door.screen);
  door.io.ClearToEndOfLine();
}

AmountAnswer AskTransferAmount(Door& door, bool minutes, uint16_t available) {
  const records::ConfigurationRecord& c = door.configuration;
  ShowInMenuColour(door, minutes ? " How much Time to transfer " : " How many Kbytes to transfer ");
  ShowInColour(door, c.ColorHotKeys, "[");
  ShowInColour(door, kWhite, std::to_string(available) + " Available");
  ShowInColour(door, c.ColorHotKeys, "]");
  ShowInColour(door, kWhite, " : ");
  return AmountEntry(door.screen, available);
}

records::BankBookEntry TransferEntry(const Door& door, bool minutes, uint16_t amount) {
  records::BankBookEntry entry;
  if (minutes) {
    entry.Action = "TRANS-T";
    entry.Wt = amount;
    entry.TBal = door.account.TimeBalance;
  } else {
    entry.Action = "TRANS-K";
    entry.Wk = amount;
    entry.KBal = door.account.KbyteBalance;
  }
  return entry;
}

void AppendTransferEntry(Door& door, bool minutes, uint16_t amount) {
  door.bank_book->Append(TransferEntry(door, minutes, amount), door.clock.Now());
}

records::SessionLimits LookUpLimitsOrEnd(Door& door, uint16_t level) {
  const std::optional<records::SessionLimits> limits = LookUpDoorLimits(door, level);
  if (limits) return *limits;
  // The screen has saved the account already; the save puts EXITINFO.BBS
  // in step with it before the run ends.
  SaveCallerAccount(door);
  CloseExitInformation(door);
  throw host::ProgramExit(0);
}

void TransferScreen(Door& door) {
  ScreenContext& s = door.screen;
  SaveCallerAccount(door);
  ScreenBanner(s);
  ScreenTitle(s, kTitle);
  NewLine(s);
  for (std::string_view line : kPolicy) ColourLine(s, line);
  NewLine(s);
  ColourLine(s, " You have " + std::to_string(door.account.TimeBalance) + " minutes and " +
                    std::to_string(door.account.KbyteBalance) + " Kbytes available for Transfer.");
  SaveCursor(s);

  bool other_board = false;
  if (host::FileExists(interbbs::kNetworkListName)) {
    ColourText(s, " Transfer to account on (A) \"" + door.configuration.BbsName.str() +
                      "\" or (B) another BBS? (A/B): ");
    other_board = SingleKeyQuestion(s, "AB") == 'B';
  }
  if (other_board) {
    InterBbsTransfer(door);
    // Whatever the branch took from the account reaches the file at once.
    SaveCallerAccount(door);
  } else {
    TransferHere(door);
  }
  Finish(door);
}

}  // namespace door
