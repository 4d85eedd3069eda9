#include "door/screens/buying_screen.h"

#include <optional>
#include <string>
#include <string_view>

#include "door/account_write_back.h"
#include "door/door.h"
#include "door/rules/buying_rules.h"
#include "door/screens/amount_entry.h"
#include "door/screens/conventions.h"

namespace door {

namespace {

// Refuse: the one refusal text in place of the question, and a key.
void Refuse(ScreenContext& s) {
  RestoreCursor(s);
  s.io.ClearToEndOfLine();
  ColourText(s, kPurchaseRefusal);
  PressAKey(s);
}

}  // namespace

void BuyingScreen(Door& door) {
  ScreenContext& s = door.screen;
  door.io.EmptyOutputBuffer();
  door.io.EmptyInputBuffer();
  ScreenBanner(s);
  ScreenTitle(s, "  Buy Time/Bytes");
  NewLine(s);

  const uint16_t cost = door.state.SessionLimits.BlockCost;
  ColourLine(s, " You can use this feature of the bank to buy Time or Kbytes.  To do this,");
  ColourLine(s, " you will trade in time for 50k blocks, or the other way around.");
  NewLine(s);
  ColourLine(s, " The current cost of a 50k block is " + std::to_string(cost) + " minutes.");
  SaveCursor(s);
  ColourText(s, " Do you want to buy (T)ime or (K)bytes? [(Q) to quit] (T/K/Q): ");
  const char choice = SingleKeyQuestion(s, "TKQ");
  if (choice == 'Q') return;

  const bool minutes = choice == 'T';
  const records::UserAccount& a = door.account;
  const uint32_t offer =
      minutes ? MinutesOnOffer(a.KbyteBalance, cost) : KbytesOnOffer(a.TimeBalance, cost);
  RestoreCursor(s);
  s.io.ClearToEndOfLine();
  ColourText(s, std::string(minutes ? " Buy how much Time? [" : " Buy how many Kbytes? [") + std::to_string(offer) +
                    " Available] : ");
  const AmountAnswer answer = AmountEntry(s, offer);

  // Decided and saved in one unit under the user file's lock, on the
  // balances as they stand now: another program may have changed the
  // account while the caller typed, and a change that a crash left half
  // done is finished first. A purchase changes two balances, so it reaches
  // the file at once, as every other transaction does.
  std::optional<DoorUnit> unit(std::in_place, door);
  const Purchase purchase = minutes ? BuyMinutes(a.TimeBalance, a.KbyteBalance, cost, answer.value)
                                    : BuyKbytes(a.TimeBalance, a.KbyteBalance, cost, answer.value);
  switch (purchase.Verdict) {
    case AmountVerdict::Nothing:
      return;
    case AmountVerdict::Refused:
      unit.reset();
      Refuse(s);
      return;
    case AmountVerdict::Accepted:
      door.account.TimeBalance = purchase.TimeBalance;
      door.account.KbyteBalance = purchase.KbyteBalance;
      unit->SaveCaller();
      unit->Commit();
      return;
  }
}

}  // namespace door
