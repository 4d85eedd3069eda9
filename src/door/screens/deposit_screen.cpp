#include "door/screens/deposit_screen.h"

#include <optional>
#include <string>
#include <string_view>

#include "door/account_write_back.h"
#include "door/door.h"
#include "door/screens/amount_entry.h"
#include "door/screens/conventions.h"
#include "door/session_accounting.h"
#include "records/bank_book_record.h"

namespace door {

namespace {

constexpr int kWhite = 15;
constexpr int kPromptRow = 22;
constexpr unsigned kRefusalPauseMs = 3000;

// The account panel's figures, at column 30 of rows 8 to 13.
constexpr int kFigureColumn = 30;
constexpr int kTimeBalanceRow = 8;
constexpr int kKbyteBalanceRow = 9;
constexpr int kTimeDepositedRow = 10;
constexpr int kKbytesDepositedRow = 11;
constexpr int kTimeWithdrawnRow = 12;
constexpr int kKbytesWithdrawnRow = 13;

void Put(Door& door, int colour, std::string_view text) {
  SetColour(door.screen, colour);
  door.io.Write(text);
}

struct TellerTexts {
  std::string_view question;  // before the "[" of the offered figure
  bool colon_in_menu_colour;  // " : " in ColorMenuOptionText, else white
  std::string_view logged;    // " deposited " or " withdrew "
  std::string_view unit;      // " minutes." or " kbytes."
};

TellerTexts TextsOf(Teller teller) {
  switch (teller) {
    case Teller::TimeDeposit:
      return {"How much Time to deposit ", false, " deposited ", " minutes."};
    case Teller::KbyteDeposit:
      return {"How many Kbytes to deposit ", false, " deposited ", " kbytes."};
    case Teller::TimeWithdrawal:
      return {"How much Time to withdraw ", true, " withdrew ", " minutes."};
    case Teller::KbyteWithdrawal:
      return {"How many Kbytes to withdraw ", true, " withdrew ", " kbytes."};
  }
  return {};
}

DepositFigures FiguresNow(const Door& door) {
  DepositFigures f = DepositFiguresOf(door.account, door.state.SessionLimits, door.state.SessionTimeLeft,
                                      door.state.SessionKbytesLeft, door.exit_info.ExitMinutesUsed());
  if (door.state.Host == HostProfile::Synchronet) {
    const HostAllowance& a = door.state.Allowance;
    f.HostBounds = true;
    f.HostMinuteBank = a.minute_bank + a.net_minutes;
    f.HostCredits = a.credits + a.net_credit_bytes;
    f.NetCreditKbytes = a.net_credit_bytes / 1024;
  }
  return f;
}

// BeginPromptLine: column 1 of row 22, the position remembered, the row
// cleared.
void BeginPromptLine(Door& door) {
  door.io.MoveCursor(1, kPromptRow);
  SaveCursor(door.screen);
  door.io.ClearToEndOfLine();
}

void BackToPromptStart(Door& door) {
  RestoreCursor(door.screen);
  door.io.ClearToEndOfLine();
}

// ChooseUnit: "Deposit - [T] Time Or [K] Kbytes : " and a T or a K. There
// is no way back from it: an amount of nothing or 0 leaves.
char ChooseUnit(Door& door, std::string_view verb) {
  const records::ConfigurationRecord& c = door.configuration;
  BeginPromptLine(door);
  Put(door, c.ColorMenuOptionText, verb);
  Put(door, c.ColorHotKeys, "[");
  Put(door, kWhite, "T");
  Put(door, c.ColorHotKeys, "] ");
  Put(door, c.ColorMenuOptionText, "Time Or ");
  Put(door, c.ColorHotKeys, "[");
  Put(door, kWhite, "K");
  Put(door, c.ColorHotKeys, "] ");
  Put(door, c.ColorMenuOptionText, "Kbytes : ");
  char unit = SingleKeyQuestion(door.screen, "TK");
  BackToPromptStart(door);
  return unit;
}

void RedrawFigure(Door& door, int row, uint16_t value) {
  door.io.MoveCursor(kFigureColumn, row);
  NumberField(door.screen, value);
}

bool MovesTime(Teller teller) { return teller == Teller::TimeDeposit || teller == Teller::TimeWithdrawal; }

// RedrawPanel: the balance and the day's counter that the transaction moves.
void RedrawPanel(Door& door, Teller teller) {
  const records::UserAccount& a = door.account;
  if (MovesTime(teller)) {
    RedrawFigure(door, kTimeBalanceRow, a.TimeBalance);
  } else {
    RedrawFigure(door, kKbyteBalanceRow, a.KbyteBalance);
  }
  switch (teller) {
    case Teller::TimeDeposit:
      RedrawFigure(door, kTimeDepositedRow, a.TimeDepositedToday);
      break;
    case Teller::KbyteDeposit:
      RedrawFigure(door, kKbytesDepositedRow, a.KbytesDepositedToday);
      break;
    case Teller::TimeWithdrawal:
      RedrawFigure(door, kTimeWithdrawnRow, a.TimeWithdrawnToday);
      break;
    case Teller::KbyteWithdrawal:
      RedrawFigure(door, kKbytesWithdrawnRow, a.KbytesWithdrawnToday);
      break;
  }
}

// EntryOf: the bank book's line for the transaction, with the balance it
// moved as that balance is now.
records::BankBookEntry EntryOf(Teller teller, uint16_t amount, const records::UserAccount& a) {
  records::BankBookEntry e;
  switch (teller) {
    case Teller::TimeDeposit:
      e.Action = records::ActionDepositTime;
      e.Dt = amount;
      break;
    case Teller::KbyteDeposit:
      e.Action = records::ActionDepositKbytes;
      e.Dk = amount;
      break;
    case Teller::TimeWithdrawal:
      e.Action = records::ActionWithdrawTime;
      e.Wt = amount;
      break;
    case Teller::KbyteWithdrawal:
      e.Action = records::ActionWithdrawKbytes;
      e.Wk = amount;
      break;
  }
  if (MovesTime(teller)) {
    e.TBal = a.TimeBalance;
  } else {
    e.KBal = a.KbyteBalance;
  }
  return e;
}

}  // namespace

void TellerTransaction(Door& door, Teller teller) {
  const records::ConfigurationRecord& c = door.configuration;
  const TellerTexts texts = TextsOf(teller);
  const DepositFigures asked = FiguresNow(door);
  const uint16_t room = Room(asked, teller);

  Put(door, c.ColorMenuOptionText, texts.question);
  Put(door, c.ColorHotKeys, "[");
  Put(door, kWhite, std::to_string(OfferedFigure(asked, teller)) + " Available");
  Put(door, c.ColorHotKeys, "]");
  Put(door, texts.colon_in_menu_colour ? c.ColorMenuOptionText : kWhite, " : ");
  const AmountAnswer answer = AmountEntry(door.screen, room);

  // Decided and saved in one unit under the user file's lock, on fresh
  // figures: another node, Farlink or the daily maintenance may have changed
  // the account while the caller typed, and none of them may slip in
  // between the decision and the save.
  std::optional<DoorUnit> unit(std::in_place, door);
  const DepositFigures fresh = FiguresNow(door);
  switch (JudgeDeposit(fresh, teller, answer.value)) {
    case AmountVerdict::Nothing:
      break;
    case AmountVerdict::Refused:
      unit.reset();
      BackToPromptStart(door);
      ColourText(door.screen, RefusalText(teller));
      door.clock.PauseMs(kRefusalPauseMs);
      break;
    case AmountVerdict::Accepted: {
      const uint16_t amount = static_cast<uint16_t>(answer.value);
      const DepositEffect effect = ApplyDeposit(fresh, teller, amount);
      StoreDepositFigures(effect.figures, door.account);
      // The session's figures and EXITINFO's move together, and the status
      // line's figure follows.
      if (MovesTime(teller)) {
        ChangeSessionTime(door, effect.session_time_change);
      } else {
        ChangeSessionKbytes(door, effect.session_kbyte_change);
      }
      // A host that takes the allowance back in a file of its own (not in
      // the unit: no roll-forward may ever write in a drop directory) is
      // told of a deposit before the bank credits it, and of a withdrawal
      // after the bank has debited it: a stop between the two loses the
      // caller this one transaction at worst, and never gives it twice.
      const bool to_bank = teller == Teller::TimeDeposit || teller == Teller::KbyteDeposit;
      const int64_t minutes = MovesTime(teller) ? (to_bank ? -amount : amount) : 0;
      const int64_t kbytes = MovesTime(teller) ? 0 : (to_bank ? -amount : amount);
      if (to_bank) ReturnAllowanceToHost(door, minutes, kbytes);
      // The account, EXITINFO.BBS and the bank book entry land together, so
      // a dropped line or a crash at any moment leaves them agreeing.
      unit->SaveCaller();
      unit->AppendEntry(EntryOf(teller, amount, door.account));
      unit->Commit();
      if (!to_bank) ReturnAllowanceToHost(door, minutes, kbytes);
      // Logged once it has happened: a crash may cost the line, but never
      // leaves one for a deposit that was not made.
      door.LogEvent(" - " + door.state.CallerName + std::string(texts.logged) + answer.typed +
                    std::string(texts.unit));
      break;
    }
  }
  unit.reset();
  RedrawPanel(door, teller);
}

void DepositCommand(Door& door) {
  const char unit = ChooseUnit(door, "Deposit - ");
  TellerTransaction(door, unit == 'T' ? Teller::TimeDeposit : Teller::KbyteDeposit);
}

void WithdrawCommand(Door& door) {
  const char unit = ChooseUnit(door, "Withdraw - ");
  TellerTransaction(door, unit == 'T' ? Teller::TimeWithdrawal : Teller::KbyteWithdrawal);
}

}  // namespace door
