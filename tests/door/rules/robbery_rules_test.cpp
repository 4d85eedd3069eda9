/*
 * Pins the arithmetic of robbing another user or the bank, from who may try to what each side
 * holds afterwards. A robbery takes three draws in a fixed order: the roll out of 99, then the
 * minutes, then the kbytes. The roll against the rate picks a take or a loss, each drawn amount is
 * cut to the room left on the gaining side, and the outcome carries the new balances. Most tests
 * script the draws so that exact results can be checked; two use a seeded uniform source to look
 * at ranges instead.
 */
#include "door/rules/robbery_rules.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace door {
namespace {

// Hands out scripted draws and records each n it was asked for, so a test
// sees both which ranges a rule draws from and in what order.
class ScriptedRandom final : public RandomSource {
 public:
  // One value per expected Below call, in call order. A draw is the raw value from 0 to n - 1, so
  // a scripted 32 becomes a roll of 33.
  explicit ScriptedRandom(std::deque<uint32_t> draws) : draws_(std::move(draws)) {}
  // Ignored, so seeding can't disturb the script.
  void Seed(uint32_t) override {}
  uint32_t Below(uint32_t n) override {
    asked.push_back(n);
    EXPECT_FALSE(draws_.empty()) << "more draws than scripted";
    // The expectation above doesn't stop the test, and front() on an empty deque is undefined, so
    // an exhausted script goes on with 0.
    if (draws_.empty()) return 0;
    uint32_t d = draws_.front();
    draws_.pop_front();
    // Catches a range narrower than the script assumes: a draw of 5 fails if the rule asks for
    // Below(5). Only 0 is accepted for an n of 0.
    EXPECT_TRUE(n == 0 ? d == 0 : d < n) << d << " is not a draw below " << n;
    return d;
  }
  std::vector<uint32_t> asked;

 private:
  std::deque<uint32_t> draws_;
};

// Both thresholds must be met: 65535 kbytes don't make up for a missing minute.
TEST(RobberyMinimum, FifteenMinutesAndThirtyKbytes) {
  struct Case {
    uint16_t time, kbytes;
    bool meets;
  };
  const Case cases[] = {
      {15, 30, true}, {14, 30, false}, {14, 65535, false}, {15, 29, false},
      {0, 0, false}, {65535, 65535, true}, {16, 31, true},
  };
  for (const Case& c : cases) EXPECT_EQ(MeetsRobberyMinimum(c.time, c.kbytes), c.meets) << c.time << "/" << c.kbytes;
}

// The limit is compared with the attempts already made, and refusal needs more than the limit, so
// a limit of 3 lets 4 attempts through. Attempts are 32 bits wide, which lets 65536 exceed the
// largest 16-bit limit.
TEST(CheckRobPass, PoorFirstThenTheGreaterThanAttemptRule) {
  struct Case {
    uint16_t time, kbytes;
    uint32_t attempts;
    uint16_t limit;
    RobPass pass;
  };
  const Case cases[] = {
      {15, 30, 0, 3, RobPass::MayRob},
      {15, 30, 3, 3, RobPass::MayRob},            // the 4th attempt of a limit of 3
      {15, 30, 4, 3, RobPass::AttemptsExceeded},  // the 5th is refused
      {15, 30, 0, 0, RobPass::MayRob},            // a limit of 0 still allows one
      {15, 30, 1, 0, RobPass::AttemptsExceeded},
      {14, 30, 0, 3, RobPass::TooPoor},
      {14, 30, 9, 3, RobPass::TooPoor},           // poverty is told before the limit
      {15, 30, 65535, 65535, RobPass::MayRob},
      {15, 30, 65536, 65535, RobPass::AttemptsExceeded},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckRobPass(c.time, c.kbytes, c.attempts, c.limit), c.pass)
        << c.time << "/" << c.kbytes << " after " << c.attempts << " of " << c.limit;
  }
}

TEST(CheckRobPass, LimitOfThreeRefusesTheFifthAttemptOfARun) {
  uint32_t attempts = 0;
  int made = 0;
  // Passes with attempts at 0, 1, 2 and 3 and stops at 4. The bound of 10 only keeps a rule that
  // never refuses from looping forever.
  while (CheckRobPass(100, 100, attempts, 3) == RobPass::MayRob && made < 10) {
    ++attempts;  // the screen counts each attempt as it starts
    ++made;
  }
  EXPECT_EQ(made, 4);
  EXPECT_EQ(CheckRobPass(100, 100, 0, 3), RobPass::MayRob);  // a new run starts again
}

TEST(OfferedAsVictim, Table) {
  struct Case {
    const char* what;
    const char* name;
    bool allowed;
    const char* typed;
    bool offered;
  };
  const Case cases[] = {
      {"partial name, any case", "Ann Smith", true, "smi", true},
      {"inside another name", "Joanne Brown", true, "ANN", true},
      {"exact name", "Ann Smith", true, "Ann Smith", true},
      {"not opted in, even on the exact name", "Ann Smith", false, "Ann Smith", false},
      {"the caller's own name", "Joe Caller", true, "joe", false},
      {"the caller's name in other letter case", "JOE CALLER", true, "CALLER", false},
      {"empty text offers nobody", "Ann Smith", true, "", false},
      {"no match", "Ann Smith", true, "bob", false},
      {"only a to z are folded", "\x84nn", true, "\x8Enn", false},
      {"blanks must match", "Ann Smith", true, "nS", false},
  };
  for (const Case& c : cases) {
    // The typed text may match anywhere in the name, but the opt-in and the caller's own name
    // override a match. The caller is fixed as "Joe Caller", so "joe" matches that entry and is
    // still not offered.
    EXPECT_EQ(OfferedAsVictim(c.name, c.allowed, c.typed, "Joe Caller"), c.offered) << c.what;
  }
}

TEST(RobRoll, OneToNinetyNineAgainstTheRate) {
  ScriptedRandom low({0});
  EXPECT_EQ(RobRoll(low), 1u);
  EXPECT_EQ(low.asked, std::vector<uint32_t>{99});
  ScriptedRandom high({98});
  EXPECT_EQ(RobRoll(high), 99u);

  // Over every possible roll, the rate is the count of successes in 99.
  const uint16_t rates[] = {0, 1, 33, 98, 99, 100, 65535};
  for (uint16_t rate : rates) {
    int successes = 0;
    // A roll succeeds when it is at most the rate: at 33, rolls 1 to 33 succeed and 34 to 99 fail.
    // Rates above 99 therefore act like 99.
    for (uint32_t roll = 1; roll <= 99; ++roll) successes += RobSucceeds(roll, rate);
    EXPECT_EQ(successes, rate > 99 ? 99 : rate) << rate;
  }
}

TEST(RobRoll, UniformSourceCoversTheWholeRange) {
  UniformRandom random(12345);
  // Indexed by the roll itself, so 100 slots are needed to reach 99 and slot 0 stays unused.
  std::vector<int> seen(100, 0);
  for (int i = 0; i < 20000; ++i) {
    uint32_t roll = RobRoll(random);
    // ASSERT rather than EXPECT: it leaves the test before a bad roll could index outside the
    // vector.
    ASSERT_GE(roll, 1u);
    ASSERT_LE(roll, 99u);
    ++seen[roll];
  }
  for (uint32_t roll = 1; roll <= 99; ++roll) EXPECT_GT(seen[roll], 0) << roll;
}

TEST(RobAmounts, DrawRangesAndOrder) {
  struct Case {
    const char* what;
    // Take and loss share a signature, so one table runs both. The balances passed are the
    // victim's for a take and the caller's for a loss.
    RobAmounts (*draw)(RandomSource&, uint16_t, uint16_t);
    uint16_t time, kbytes;
    std::vector<uint32_t> asked;  // the n of each r(n), minutes first
  };
  const Case cases[] = {
      {"user take: a fifth of the victim's", UserRobberyTake, 15, 30, {3, 6}},
      {"user take, rounded down", UserRobberyTake, 19, 34, {3, 6}},
      {"user take, large", UserRobberyTake, 65535, 1000, {13107, 200}},
      {"user loss: a third of the caller's", UserRobberyLoss, 15, 30, {5, 10}},
      {"user loss, large", UserRobberyLoss, 65535, 100, {21845, 33}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The highest draw, n - 1, must give n, and a draw of 0 must give 1. For 19 minutes the range
    // is 19 / 5 = 3, so the take runs from 1 to 3 and is never 0.
    ScriptedRandom top({c.asked[0] - 1, c.asked[1] - 1});
    EXPECT_EQ(c.draw(top, c.time, c.kbytes), (RobAmounts{uint16_t(c.asked[0]), uint16_t(c.asked[1])}));
    EXPECT_EQ(top.asked, c.asked);
    ScriptedRandom bottom({0, 0});
    EXPECT_EQ(c.draw(bottom, c.time, c.kbytes), (RobAmounts{1, 1}));
  }
  // The bank's ranges are constants and depend on no balance: up to 29 minutes and 59 kbytes won,
  // up to 14 and 29 lost.
  ScriptedRandom bank_take({28, 58});
  EXPECT_EQ(BankRobberyTake(bank_take), (RobAmounts{29, 59}));
  EXPECT_EQ(bank_take.asked, (std::vector<uint32_t>{29, 59}));
  ScriptedRandom bank_loss({13, 28});
  EXPECT_EQ(BankRobberyLoss(bank_loss), (RobAmounts{14, 29}));
  EXPECT_EQ(bank_loss.asked, (std::vector<uint32_t>{14, 29}));
}

// The result is the smaller of the amount and the room left, with the room taken as 0 once the
// balance has reached or passed the maximum.
TEST(CutToMaximum, Table) {
  struct Case {
    uint16_t amount, balance, maximum, cut;
  };
  const Case cases[] = {
      {10, 50, 100, 10},
      {10, 95, 100, 5},
      {10, 90, 100, 10},
      {10, 100, 100, 0},     // at the maximum
      {10, 150, 100, 0},     // above it
      {0, 50, 100, 0},
      {29, 0, 0, 0},         // a level with no room at all
      {65535, 0, 65535, 65535},
      {2, 65534, 65535, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutToMaximum(c.amount, c.balance, c.maximum), c.cut) << c.amount << " " << c.balance << " " << c.maximum;
  }
}

struct UserCase {
  const char* what;
  std::deque<uint32_t> draws;  // roll, minutes, kbytes
  uint16_t rate;
  Robber caller;
  uint16_t victim_time, victim_kbytes;
  bool succeeded;
  // What actually moved, after any cut, not what was drawn.
  RobAmounts amounts;
  uint16_t caller_time, caller_kbytes, victim_time_after, victim_kbytes_after;
};

TEST(RobUser, SuccessAndFailureMoveBothSides) {
  // Time balance, kbyte balance, then the maximum for each.
  const Robber roomy{100, 200, 1000, 2000};
  const UserCase cases[] = {
      {"success: a fifth at most", {32, 2, 5}, 33, roomy, 15, 30, true, {3, 6}, 103, 206, 12, 24},
      {"roll 34 fails at 33", {33, 4, 9}, 33, roomy, 15, 30, false, {5, 10}, 95, 190, 20, 40},
      {"success cut by the robber's maximum", {0, 9, 9}, 33, Robber{995, 2000, 1000, 2000}, 100, 100, true,
       {5, 0}, 1000, 2000, 95, 100},
      {"robber above his maximum gains nothing", {0, 0, 0}, 33, Robber{1200, 100, 1000, 2000}, 100, 100, true,
       {0, 1}, 1200, 101, 100, 99},
      {"failure takes the victim past his maximum", {98, 32, 65}, 33, roomy, 5000, 5000, false, {33, 66}, 67,
       134, 5033, 5066},
      // The robber loses only what the victim can still take: nothing vanishes.
      {"victim's gain stops at 65535", {98, 32, 65}, 33, roomy, 65510, 65535, false, {25, 0}, 75, 200, 65535,
       65535},
      {"rate 0 never succeeds", {0, 0, 0}, 0, roomy, 100, 100, false, {1, 1}, 99, 199, 101, 101},
      {"rate 99 always succeeds", {98, 0, 0}, 99, roomy, 100, 100, true, {1, 1}, 101, 201, 99, 99},
  };
  // Traced for the cut success: draws of 9 from a fifth of 100 give 10 and 10, but 995 of 1000
  // leaves room for 5 minutes and 2000 of 2000 for no kbytes. The victim loses only those 5
  // minutes.
  for (const UserCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedRandom random(c.draws);
    RobOutcome o = RobUser(random, c.rate, c.caller, c.victim_time, c.victim_kbytes);
    EXPECT_EQ(o.succeeded, c.succeeded);
    EXPECT_EQ(o.amounts, c.amounts);
    EXPECT_EQ(o.caller_time_balance, c.caller_time);
    EXPECT_EQ(o.caller_kbyte_balance, c.caller_kbytes);
    EXPECT_EQ(o.victim_time_balance, c.victim_time_after);
    EXPECT_EQ(o.victim_kbyte_balance, c.victim_kbytes_after);
    // All three draws are made on success and failure alike, even when an amount is then cut to 0.
    EXPECT_EQ(random.asked.size(), 3u);
    EXPECT_EQ(random.asked[0], 99u);
  }
}

TEST(RobUser, EligibleCallerCanNeverGoBelowZero) {
  // The worst loss is a third of each balance, which the minimum always covers.
  UniformRandom random(7);
  for (int i = 0; i < 2000; ++i) {
    const Robber caller{uint16_t(15 + i % 50), uint16_t(30 + i % 70), 65535, 65535};
    // Rate 0 forces a loss each time, and a victim at 100 has ample room, so no cut hides the full
    // third.
    RobOutcome o = RobUser(random, 0, caller, 100, 100);
    ASSERT_FALSE(o.succeeded);
    ASSERT_LE(o.amounts.minutes, caller.TimeBalance / 3);
    ASSERT_LE(o.amounts.kbytes, caller.KbyteBalance / 3);
    ASSERT_EQ(o.caller_time_balance, caller.TimeBalance - o.amounts.minutes);
  }
}

struct BankCase {
  const char* what;
  std::deque<uint32_t> draws;
  uint16_t rate;
  Robber caller;
  bool succeeded;
  RobAmounts amounts;
  uint16_t caller_time, caller_kbytes;
};

// No second balance is involved, so a loss isn't limited by anyone's room. The largest loss, 14
// and 29, is one below the robbery minimum of 15 and 30, which leaves an eligible caller at least
// 1 of each.
TEST(RobBank, SuccessFromNothingFailureVanishes) {
  const Robber roomy{100, 200, 1000, 2000};
  const BankCase cases[] = {
      {"largest take", {0, 28, 58}, 33, roomy, true, {29, 59}, 129, 259},
      {"smallest take", {32, 0, 0}, 33, roomy, true, {1, 1}, 101, 201},
      {"largest loss", {33, 13, 28}, 33, roomy, false, {14, 29}, 86, 171},
      {"at the time maximum: 0 minutes", {0, 10, 10}, 33, Robber{1000, 200, 1000, 2000}, true, {0, 11}, 1000, 211},
      {"loss at the minimum", {98, 13, 28}, 33, Robber{15, 30, 1000, 2000}, false, {14, 29}, 1, 1},
  };
  for (const BankCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedRandom random(c.draws);
    RobOutcome o = RobBank(random, c.rate, c.caller);
    EXPECT_EQ(o.succeeded, c.succeeded);
    EXPECT_EQ(o.amounts, c.amounts);
    EXPECT_EQ(o.caller_time_balance, c.caller_time);
    EXPECT_EQ(o.caller_kbyte_balance, c.caller_kbytes);
    // There is no victim, so these fields stay 0 whatever the result.
    EXPECT_EQ(o.victim_time_balance, 0);
    EXPECT_EQ(o.victim_kbyte_balance, 0);
  }
}

}  // namespace
}  // namespace door
