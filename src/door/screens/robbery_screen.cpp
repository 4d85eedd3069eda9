/*
 * Lets the caller gamble time and kbytes against another user or the bank, in passes on the lower
 * part of the screen until he leaves or no longer qualifies. A pass rereads the caller's account,
 * checks it, then asks for a target. The draw is made inside a unit on balances read there, and
 * the new balances, the bank book entry and, for a user, the notice are committed in it. Only
 * after that is the result logged and shown. The caller's account in memory is the shared state:
 * it must be updated before it is saved and before the entry is built from it.
 */
#include "door/screens/robbery_screen.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "door/account_write_back.h"
#include "door/door.h"
#include "door/rules/amount_rules.h"
#include "door/rules/robbery_rules.h"
#include "door/screens/conventions.h"
#include "door/screens/messages_screen.h"
#include "records/message_file.h"
#include "records/user_file.h"

namespace door {

// Turns a moment into a count of hundredths of a second and keeps its low 32 bits. The seed
// therefore wraps round after 4,294,967,296 hundredths, about 497 counted days.
uint32_t RobberySeed(const host::DateTime& now) {
  // Every field counts, down to the hundredth, so attempts a moment apart
  // start from different seeds.
  auto wide = [](int field) { return static_cast<uint64_t>(field); };
  // Treats months as 31 days long. The count has gaps after short months, but no two dates share a
  // number, and day 31 is followed directly by day 1 of the next month.
  uint64_t days = (wide(now.year) * 12 + wide(now.month)) * 31 + wide(now.day);
  // At 12:30:15.25 this gives 750 minutes, 45,015 seconds and then 4,501,525 hundredths.
  uint64_t hundredths = ((wide(now.hour) * 60 + wide(now.minute)) * 60 + wide(now.second)) * 100 + wide(now.hundredths);
  // 8,640,000 is the number of hundredths in a day, so the two parts can't overlap. The product
  // goes far beyond 32 bits, which is why the fields are widened before the arithmetic.
  return static_cast<uint32_t>(days * 8640000 + hundredths);
}

namespace {

constexpr std::string_view kTitle = "  Bank Robbery";
constexpr std::string_view kIntro[] = {
    " You are about to attempt an illegal action.  Being the devious person you",
    " happen to be, you are going to try to either Rob The Bank, or rob a fellow",
    " BBS user of as much Time/Kbytes as you can. If you win, you will take some of",
    " the victim's savings. If you lose, the victim will take some of your savings.",
    " You must have at least 15 minutes and 30k in your account to attempt a",
};
constexpr std::string_view kLastIntroLine = " robbery.";
constexpr std::string_view kChances = " Your chances of succeeding are ";

constexpr std::string_view kTooPoor = " Sorry, You don't have the time or kbytes to attempt a robbery.";
constexpr std::string_view kExceeded = " Sorry, you have exceeded your maximum rob attempts today.";
constexpr std::string_view kPressAKeyLeave = " Press A key ... ";
constexpr std::string_view kUserOrBank = " Rob a (U)ser or rob the (B)ank? [(Q) to Quit] : ";
constexpr std::string_view kVictimName = " Enter name of user to rob (full or partial): ";
constexpr std::string_view kMatchFound = " Match Found: ";
constexpr std::string_view kRobQuestion = ". Rob? (Y/N/Q): ";
constexpr std::string_view kNotFound = " The chosen user can't be found/robbed. Press a key ... ";
constexpr std::string_view kVictimTooPoor = " doesn't have enough time or bytes to be robbed.";
constexpr std::string_view kPressAKey = " Press a key ... ";
constexpr std::string_view kAttempting = " Attempting Robbery ... ";
constexpr std::string_view kSuccess = " Success! You escaped with:";
constexpr std::string_view kCaught = " You were caught! You have lost:";
constexpr std::string_view kCrimeDoesntPay = " Crime doesn't (always) pay! Press a key ... ";

constexpr int kFirstPassRow = 16;
constexpr int kLastPassRow = 23;
// The name prompt takes 46 columns, so prompt and field together end in column 79.
constexpr size_t kVictimField = 33;
constexpr unsigned kAttemptPauseMs = 500;

void PassLineCleared(Door& door) {
  door.io.MoveCursor(1, kFirstPassRow);
  door.io.ClearToEndOfLine();
}

// Clears rows 16 to 23 and goes back to row 16; the title and introduction above are drawn once
// and stay up through all passes.
void ClearPassRows(Door& door) {
  for (int row = kFirstPassRow; row <= kLastPassRow; ++row) {
    door.io.MoveCursor(1, row);
    door.io.ClearToEndOfLine();
  }
  door.io.MoveCursor(1, kFirstPassRow);
}

// A copy of the balances and limits as they stand in memory at the call, so it must be taken
// before an outcome is written back to door.account.
Robber RobberOf(const Door& door) {
  return {door.account.TimeBalance, door.account.KbyteBalance, door.state.SessionLimits.MaxTimeBalance,
          door.state.SessionLimits.MaxKbyteBalance};
}

void LogAttempt(Door& door, const std::string& what, const RobAmounts& amounts) {
  door.LogEvent(" - " + door.state.CallerName + what);
  // The amounts go on a second line of their own, written only when a log is present and open.
  if (door.log && door.log->is_open())
    door.log->WriteLine("> ... (" + std::to_string(amounts.minutes) + " mins) (" + std::to_string(amounts.kbytes) +
                        " kbytes).");
}

// A gain fills the Dt and Dk pair, a loss the Wt and Wk pair, and the other pair keeps its initial
// values. The closing balances come from door.account, so this may be called only after the
// outcome has been stored there.
records::BankBookEntry EntryOf(const Door& door, bool succeeded, std::string_view gain_code,
                               std::string_view loss_code, const RobAmounts& amounts) {
  records::BankBookEntry entry;
  entry.Action = succeeded ? gain_code : loss_code;
  if (succeeded) {
    entry.Dt = amounts.minutes;
    entry.Dk = amounts.kbytes;
  } else {
    entry.Wt = amounts.minutes;
    entry.Wk = amounts.kbytes;
  }
  entry.KBal = door.account.KbyteBalance;
  entry.TBal = door.account.TimeBalance;
  return entry;
}

// ShowOutcome: the result on the pass's current line. A gain of 0 (cut by
// the caller's maximum) is not shown; a loss shows both amounts always.
void ShowOutcome(Door& door, const RobOutcome& outcome) {
  ScreenContext& s = door.screen;
  // Clears from the cursor on, so the callers first move it to column 1 to wipe what the pass had
  // written on the line.
  door.io.ClearToEndOfLine();
  const std::string minutes = " " + std::to_string(outcome.amounts.minutes) + " minutes!";
  const std::string kbytes = " " + std::to_string(outcome.amounts.kbytes) + " kbytes!";
  if (outcome.succeeded) {
    ColourLine(s, kSuccess);
    NewLine(s);
    if (outcome.amounts.minutes != 0) ColourLine(s, minutes);
    if (outcome.amounts.kbytes != 0) ColourLine(s, kbytes);
    NewLine(s);
    ColourText(s, kPressAKey);
  } else {
    ColourLine(s, kCaught);
    NewLine(s);
    ColourLine(s, minutes);
    ColourLine(s, kbytes);
    NewLine(s);
    ColourText(s, kCrimeDoesntPay);
  }
  PressAKey(s);
}

// PickVictim: the search walk on the pass's first line. Only accounts that
// have opted in are offered, never the caller's own name (in any case) or
// record, and an empty text offers nobody. *quit is set when the caller
// answered Q.
std::optional<records::NumberedAccount> PickVictim(Door& door, bool* quit) {
  // The flag is only ever set, not cleared, so the caller has to start it at false. It separates a
  // Q, which needs no reply, from a search that found nobody, which gets the "can't be found"
  // line.
  ScreenContext& s = door.screen;
  StartOfLineCleared(door);
  ColourText(s, kVictimName);
  const std::string typed = InputField(s, kVictimField, false);
  const uint64_t own = door.state.CurrentAccountIndex;
  const std::string caller = door.state.CallerName;
  // The search passes over an account when this test returns true. The test holds references to
  // the typed text and the names above, so they have to outlive the search.
  records::AccountSearch search(door.user_file, typed,
                                [&](uint64_t index, const records::UserAccount& account) {
                                  return index == own || !OfferedAsVictim(account.UserName.str(),
                                                                          account.RobberyAllowed != 0, typed, caller);
                                });
  while (auto match = search.NextMatch()) {
    PassLineCleared(door);
    ColourText(s, kMatchFound);
    ShowInMenuColour(door, match->account.UserName.str());
    ColourText(s, kRobQuestion);
    const char answer = SingleKeyQuestion(s, "YNQ");
    // N falls through to the next match; the loop ends by itself when no further account fits.
    if (answer == 'Y') return match;
    if (answer == 'Q') {
      *quit = true;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void RobAUser(Door& door) {
  ScreenContext& s = door.screen;
  bool quit = false;
  const std::optional<records::NumberedAccount> picked = PickVictim(door, &quit);
  if (!picked) {
    if (quit) return;
    PassLineCleared(door);
    ColourText(s, kNotFound);
    PressAKey(s);
    return;
  }
  // Reads the record again by index, because the balances found by the search may have changed
  // while the question waited. This check only decides whether to go ahead; the draw uses yet
  // another read.
  const records::UserAccount victim = records::ReadAccount(door.user_file, picked->index);
  const std::string victim_name = victim.UserName.str();
  if (!MeetsRobberyMinimum(victim.TimeBalance, victim.KbyteBalance)) {
    PassLineCleared(door);
    door.io.Write(" ");
    ShowInMenuColour(door, victim_name);
    ColourLine(s, kVictimTooPoor);
    ColourText(s, kPressAKey);
    PressAKey(s);
    return;
  }

  // Counted after the victim's check and before the draw, so a victim who is too poor costs no
  // attempt while a failed robbery does.
  ++door.state.RobAttempts;
  PassLineCleared(door);
  ColourText(s, kAttempting);
  door.clock.PauseMs(kAttemptPauseMs);
  const uint16_t rate = door.configuration.RobSuccessRate;
  // The clock is read after the pause, at the moment of the draw, so the time the caller took to
  // answer goes into the seed.
  door.random.Seed(RobberySeed(door.clock.Now()));
  // Back to the start of the row, so that ShowOutcome overwrites the "Attempting" text.
  door.io.MoveCursor(1, door.io.CursorRow());

  // The attempt is drawn on the victim's record as it stands under the
  // lock, and both sides, the bank book entry and the victim's notice land
  // together in one unit, so nothing another node wrote meanwhile is lost
  // and a crash can never take from one side without giving to the other.
  RobOutcome outcome;
  {
    DoorUnit unit(door);
    const Robber robber = RobberOf(door);
    const records::UserAccount before = unit.ReadAccount(picked->index);
    // The changes go into this copy, while "before" stays as read, because SetAccount is given
    // both states.
    records::UserAccount fresh = before;
    // Draws on the balances just read in the unit, not on the earlier victim record.
    outcome = RobUser(door.random, rate, robber, fresh.TimeBalance, fresh.KbyteBalance);
    if (outcome.succeeded) {
      // Never more than the victim holds, so a robbery creates nothing.
      outcome.amounts.minutes = std::min(outcome.amounts.minutes, fresh.TimeBalance);
      outcome.amounts.kbytes = std::min(outcome.amounts.kbytes, fresh.KbyteBalance);
      // The caller's new balance has to be worked out again, because the cut above may have
      // lowered the gain: with 100 minutes and a gain cut from 40 to 25, he ends at 125 and not
      // 140. The sum is made in 64 bits, so it can't overflow before CutBalance sees it.
      outcome.caller_time_balance = CutBalance(int64_t{robber.TimeBalance} + outcome.amounts.minutes);
      outcome.caller_kbyte_balance = CutBalance(int64_t{robber.KbyteBalance} + outcome.amounts.kbytes);
    }
    // Seen from the victim's side: the amount is taken on a success and given on a failure. With
    // 20 minutes at stake, a victim holding 100 ends at 80 or at 120.
    const int sign = outcome.succeeded ? -1 : 1;
    fresh.TimeBalance = CutBalance(int64_t{fresh.TimeBalance} + sign * outcome.amounts.minutes);
    fresh.KbyteBalance = CutBalance(int64_t{fresh.KbyteBalance} + sign * outcome.amounts.kbytes);
    // Stored before SaveCaller and EntryOf run, so that the saved account and the closing balances
    // in the bank book agree.
    door.account.TimeBalance = outcome.caller_time_balance;
    door.account.KbyteBalance = outcome.caller_kbyte_balance;
    unit.SetAccount(picked->index, before, fresh);
    unit.SaveCaller();
    unit.AppendEntry(EntryOf(door, outcome.succeeded, "ROB-U", "FAIL-U", outcome.amounts));
    // The notice names the robber from his account record, while the log line uses the caller name
    // of the session.
    const std::string robber_name = door.account.UserName.str();
    const std::string kbytes = std::to_string(outcome.amounts.kbytes);
    const std::string minutes = std::to_string(outcome.amounts.minutes);
    if (outcome.succeeded)
      unit.PostNotice(robber_name + " succeeded in robbing your account.", "Kbytes Stolen: " + kbytes,
                      "Time Stolen: " + minutes, victim_name);
    else
      unit.PostNotice(robber_name + " failed a rob attempt on your account.", "Kbytes Gained: " + kbytes,
                      "Time Gained: " + minutes, victim_name);
    // The victim's record, the caller's record, the entry and the notice are all handed to the
    // unit before this point; anything added later would not be part of it.
    unit.Commit();
  }
  // Logged once it has happened, as every transaction.
  LogAttempt(door, (outcome.succeeded ? " successfully robbed " : " failed to rob ") + victim_name, outcome.amounts);
  ShowOutcome(door, outcome);
}

// Unlike robbing a user, this has no second account: only the caller's balances change, the
// amounts are used as RobBank returns them, and nobody gets a notice.
void RobTheBank(Door& door) {
  ++door.state.RobAttempts;
  door.random.Seed(RobberySeed(door.clock.Now()));
  door.io.MoveCursor(1, door.io.CursorRow());
  RobOutcome outcome;
  {
    // The caller's balances and the entry land together.
    DoorUnit unit(door);
    // RobberOf is evaluated here, before the two lines below replace the balances it copies.
    outcome = RobBank(door.random, door.configuration.RobSuccessRate, RobberOf(door));
    door.account.TimeBalance = outcome.caller_time_balance;
    door.account.KbyteBalance = outcome.caller_kbyte_balance;
    unit.SaveCaller();
    // The entry reads the balances set above, so it records what the caller holds after the
    // robbery.
    unit.AppendEntry(EntryOf(door, outcome.succeeded, "ROB-B", "FAIL-B", outcome.amounts));
    unit.Commit();
  }
  LogAttempt(door, outcome.succeeded ? " successfully robbed the bank!" : " failed to rob the bank!",
             outcome.amounts);
  ShowOutcome(door, outcome);
}

// RobberyPass: one pass on the lower part of the screen; false when the
// screen is left.
bool RobberyPass(Door& door) {
  ScreenContext& s = door.screen;
  ClearPassRows(door);
  // Eligibility on the balances as the file holds them now.
  RefreshCallerAccount(door);
  // Checked anew on each pass, so a loss that drops the caller under the minimum, or a last
  // allowed attempt, ends the screen on the next round.
  switch (CheckRobPass(door.account.TimeBalance, door.account.KbyteBalance, door.state.RobAttempts,
                       door.configuration.RobAttemptLimit)) {
    case RobPass::TooPoor:
      ColourLine(s, kTooPoor);
      ColourText(s, kPressAKeyLeave);
      PressAKey(s);
      return false;
    case RobPass::AttemptsExceeded:
      ColourLine(s, kExceeded);
      ColourText(s, kPressAKeyLeave);
      PressAKey(s);
      return false;
    case RobPass::MayRob:
      break;
  }
  ColourText(s, kUserOrBank);
  switch (SingleKeyQuestion(s, "UBQ")) {
    case 'U':
      RobAUser(door);
      // True even when the caller quit the name search or nobody was found: he returns to the
      // question about user or bank, and only Q there leaves the screen.
      return true;
    case 'B':
      RobTheBank(door);
      return true;
    default:
      return false;
  }
}

}  // namespace

void RobberyScreen(Door& door) {
  ScreenContext& s = door.screen;
  door.io.EmptyOutputBuffer();
  door.io.EmptyInputBuffer();
  ScreenBanner(s);
  RuleLine(s, 16);
  ColourText(s, kTitle);
  RuleLine(s, 16);
  NewLine(s);
  NewLine(s);
  for (std::string_view line : kIntro) ColourLine(s, line);
  std::string last(kLastIntroLine);
  // The chance joins the last introduction line, so with a rate of 40 it reads " robbery. Your
  // chances of succeeding are 40%."
  if (door.configuration.ShowSuccessRate != 0)
    last += std::string(kChances) + std::to_string(door.configuration.RobSuccessRate) + "%.";
  ColourLine(s, last);
  NewLine(s);
  // The body is empty because the pass does all the work and its result alone decides whether
  // another one follows.
  while (RobberyPass(door)) {
  }
}

}  // namespace door
