/*
 * Decides who may rob and be robbed, then works out an attempt purely from the balances passed in.
 * RobUser and RobBank each draw the roll first, then minutes, then kbytes from one RandomSource,
 * so that order fixes the outcome for a given seed. Gains are cut by CutGains after both draws,
 * and the new balances come back in a RobOutcome; no account is changed here.
 */
#include "door/rules/robbery_rules.h"

#include <algorithm>

#include "door/rules/amount_rules.h"
#include "records/text.h"

namespace door {

bool MeetsRobberyMinimum(uint16_t time_balance, uint16_t kbyte_balance) {
  return time_balance >= kRobberyMinimumTime && kbyte_balance >= kRobberyMinimumKbytes;
}

bool AttemptsExceeded(uint32_t rob_attempts, uint16_t rob_attempt_limit) { return rob_attempts > rob_attempt_limit; }

RobPass CheckRobPass(uint16_t time_balance, uint16_t kbyte_balance, uint32_t rob_attempts,
                     uint16_t rob_attempt_limit) {
  if (!MeetsRobberyMinimum(time_balance, kbyte_balance)) return RobPass::TooPoor;
  if (AttemptsExceeded(rob_attempts, rob_attempt_limit)) return RobPass::AttemptsExceeded;
  return RobPass::MayRob;
}

bool OfferedAsVictim(std::string_view user_name, bool robbery_allowed, std::string_view typed,
                     std::string_view caller_name) {
  // An empty search text would be found at position 0 of every name, so it has to be turned away
  // before the search.
  if (typed.empty() || !robbery_allowed) return false;
  std::string name = records::Capitals(user_name);
  if (name == records::Capitals(caller_name)) return false;
  return name.find(records::Capitals(typed)) != std::string::npos;
}

uint32_t RobRoll(RandomSource& random) { return random.Below(99) + 1; }

bool RobSucceeds(uint32_t roll, uint16_t rob_success_rate) { return roll <= rob_success_rate; }

namespace {

// r(n) + 1 for a 16-bit n: at most n, or 1 when n is 0.
uint16_t DrawUpTo(RandomSource& random, uint16_t n) { return static_cast<uint16_t>(random.Below(n) + 1); }

}  // namespace

RobAmounts UserRobberyTake(RandomSource& random, uint16_t victim_time_balance, uint16_t victim_kbyte_balance) {
  RobAmounts a;
  // The division drops the remainder, so balances of 15 and 19 both give a draw from 1 to 3.
  // Minutes must be drawn before kbytes, because each draw moves the source on.
  a.minutes = DrawUpTo(random, victim_time_balance / 5);
  a.kbytes = DrawUpTo(random, victim_kbyte_balance / 5);
  return a;
}

RobAmounts UserRobberyLoss(RandomSource& random, uint16_t caller_time_balance, uint16_t caller_kbyte_balance) {
  RobAmounts a;
  a.minutes = DrawUpTo(random, caller_time_balance / 3);
  a.kbytes = DrawUpTo(random, caller_kbyte_balance / 3);
  return a;
}

RobAmounts BankRobberyTake(RandomSource& random) {
  RobAmounts a;
  a.minutes = DrawUpTo(random, 29);
  a.kbytes = DrawUpTo(random, 59);
  return a;
}

RobAmounts BankRobberyLoss(RandomSource& random) {
  RobAmounts a;
  a.minutes = DrawUpTo(random, 14);
  a.kbytes = DrawUpTo(random, 29);
  return a;
}

uint16_t CutToMaximum(uint16_t amount, uint16_t balance, uint16_t maximum) {
  // Returning here keeps the subtraction below from going negative and wrapping. With a balance of
  // 190 and a maximum of 200, an amount of 25 is cut to 10.
  if (balance >= maximum) return 0;
  uint16_t allowed = maximum - balance;
  return amount > allowed ? allowed : amount;
}

namespace {

RobAmounts CutGains(RobAmounts a, const Robber& caller) {
  a.minutes = CutToMaximum(a.minutes, caller.TimeBalance, caller.MaxTimeBalance);
  a.kbytes = CutToMaximum(a.kbytes, caller.KbyteBalance, caller.MaxKbyteBalance);
  return a;
}

}  // namespace

RobOutcome RobUser(RandomSource& random, uint16_t rob_success_rate, const Robber& caller,
                   uint16_t victim_time_balance, uint16_t victim_kbyte_balance) {
  RobOutcome o;
  o.succeeded = RobSucceeds(RobRoll(random), rob_success_rate);
  // A gain moves towards the robber, a loss towards the victim.
  int sign = 1;
  if (o.succeeded) {
    o.amounts = CutGains(UserRobberyTake(random, victim_time_balance, victim_kbyte_balance), caller);
  } else {
    o.amounts = UserRobberyLoss(random, caller.TimeBalance, caller.KbyteBalance);
    // The victim's balances stop at 65535; the robber loses only what the
    // victim gains, so no minute or kbyte vanishes.
    o.amounts.minutes = std::min<uint16_t>(o.amounts.minutes, 65535 - victim_time_balance);
    o.amounts.kbytes = std::min<uint16_t>(o.amounts.kbytes, 65535 - victim_kbyte_balance);
    sign = -1;
  }
  // With 100 minutes against the victim's 50 and an amount of 10, success gives 110 and 40,
  // failure 90 and 60. The sums are made in 64 bits, so they cannot wrap before CutBalance sees
  // them.
  o.caller_time_balance = CutBalance(int64_t{caller.TimeBalance} + sign * o.amounts.minutes);
  o.caller_kbyte_balance = CutBalance(int64_t{caller.KbyteBalance} + sign * o.amounts.kbytes);
  o.victim_time_balance = CutBalance(int64_t{victim_time_balance} - sign * o.amounts.minutes);
  o.victim_kbyte_balance = CutBalance(int64_t{victim_kbyte_balance} - sign * o.amounts.kbytes);
  return o;
}

RobOutcome RobBank(RandomSource& random, uint16_t rob_success_rate, const Robber& caller) {
  RobOutcome o;
  o.succeeded = RobSucceeds(RobRoll(random), rob_success_rate);
  int sign = 1;
  if (o.succeeded) {
    o.amounts = CutGains(BankRobberyTake(random), caller);
  } else {
    // This loss does not depend on the caller's balance, but its highest draws, 14 minutes and 29
    // kbytes, lie just below the 15 and 30 of MeetsRobberyMinimum, so a caller who met that
    // minimum can pay in full.
    o.amounts = BankRobberyLoss(random);
    sign = -1;
  }
  o.caller_time_balance = CutBalance(int64_t{caller.TimeBalance} + sign * o.amounts.minutes);
  o.caller_kbyte_balance = CutBalance(int64_t{caller.KbyteBalance} + sign * o.amounts.kbytes);
  return o;
}

}  // namespace door
