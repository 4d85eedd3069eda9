#include "door/rules/buying_rules.h"

#include <gtest/gtest.h>

namespace door {
namespace {

// Kbytes are divided by 50 and multiplied by the cost, minutes are divided by the cost and
// multiplied by 50. For 120 at cost 10 that gives 2 x 10 = 20 minutes or 12 x 50 = 600 kbytes.
// Dividing first is what limits the offer to whole blocks: 49 kbytes offer nothing.
TEST(Offers, WholeBlocksWithoutSixteenBitOverflow) {
  struct Case {
    uint16_t balance, block_cost;
    uint32_t minutes_on_offer;  // balance taken as kbytes
    uint32_t kbytes_on_offer;   // balance taken as minutes
  };
  const Case cases[] = {
      {120, 10, 20, 600},
      {25, 10, 0, 100},
      {49, 10, 0, 200},
      {50, 10, 10, 250},
      {5000, 30, 3000, 8300},
      {9, 10, 0, 0},
      {0, 10, 0, 0},
      {65535, 65535, 1310u * 65535u, 50},    // 85850850 minutes: far past 16 bits
      {65535, 1, 1310, 65535u * 50u},        // 3276750 kbytes
      {65535, 0, 0, 0},                      // a cost of 0 offers nothing, no division
      {120, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MinutesOnOffer(c.balance, c.block_cost), c.minutes_on_offer) << c.balance << " at " << c.block_cost;
    EXPECT_EQ(KbytesOnOffer(c.balance, c.block_cost), c.kbytes_on_offer) << c.balance << " at " << c.block_cost;
  }
}

TEST(Prices, ProRataRoundedUp) {
  struct Case {
    uint64_t amount;
    uint16_t block_cost;
    uint64_t minutes_price;  // kbytes that `amount` minutes cost
    uint64_t kbytes_price;   // minutes that `amount` kbytes cost
  };
  const Case cases[] = {
      {7, 10, 35, 2},        // 7 kbytes: 70 / 50 rounded up
      {1, 30, 2, 1},         // 1 minute: 50 / 30 rounded up
      {4, 10, 20, 1},        // 4 kbytes: 40 / 50, never free
      {5, 10, 25, 1},        // 5 kbytes: 50 / 50, exact
      {6, 10, 30, 2},        // just past a whole minute
      {49, 1, 2450, 1},      // 49 kbytes at cost 1
      {1, 60, 1, 2},         // 1 minute at cost 60: 50 / 60 rounded up
      {3000, 30, 5000, 1800},
      {0, 10, 0, 0},
      {65535, 65535, 50, 85896725},            // 65535 x 65535 / 50 rounded up, no 16-bit wrap
      {85850850, 65535, 65500, 112524709095},  // the widest offer: past 32 bits, exact
      {5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MinutesPrice(c.amount, c.block_cost), c.minutes_price) << c.amount << " at " << c.block_cost;
    EXPECT_EQ(KbytesPrice(c.amount, c.block_cost), c.kbytes_price) << c.amount << " at " << c.block_cost;
  }
}

// One purchase with the balances before and after it. On a verdict other than Accepted the two
// figures after must repeat the ones before.
struct BuyCase {
  const char* what;
  bool minutes;  // buying minutes (true) or kbytes (false)
  uint16_t time_balance, kbyte_balance, block_cost;
  const char* typed;
  AmountVerdict verdict;
  uint16_t time_after, kbyte_after;
};

TEST(Buy, Table) {
  using V = AmountVerdict;
  const BuyCase cases[] = {
      {"7 minutes for 35 kbytes", true, 0, 120, 10, "7", V::Accepted, 7, 85},
      {"the whole offer of 20 minutes", true, 0, 120, 10, "20", V::Accepted, 20, 20},
      {"one past the offer", true, 0, 120, 10, "21", V::Refused, 0, 120},
      {"1 minute at cost 30 costs 2 kbytes", true, 10, 60, 30, "1", V::Accepted, 11, 58},
      {"49 kbytes offer no minutes", true, 0, 49, 10, "1", V::Refused, 0, 49},
      {"3000 minutes cost all 5000 kbytes", true, 0, 5000, 30, "3000", V::Accepted, 3000, 0},
      {"4 kbytes cost 1 minute", false, 25, 0, 10, "4", V::Accepted, 24, 4},
      {"5 kbytes cost 1 minute", false, 25, 0, 10, "5", V::Accepted, 24, 5},
      {"the whole offer of 100 kbytes", false, 25, 0, 10, "100", V::Accepted, 5, 100},
      {"a kbyte past the offer", false, 25, 0, 10, "101", V::Refused, 25, 0},
      {"a maximum balance does not apply", false, 1000, 0, 1, "50000", V::Accepted, 0, 50000},
      {"0 changes nothing", true, 0, 120, 10, "0", V::Nothing, 0, 120},
      {"not a number changes nothing", false, 25, 0, 10, "5k", V::Nothing, 25, 0},
      {"negative minutes", true, 0, 120, 10, "-5", V::Refused, 0, 120},
      {"negative kbytes", false, 25, 0, 10, "-5", V::Refused, 25, 0},
      {"cost 0: minutes refused", true, 100, 5000, 0, "1", V::Refused, 100, 5000},
      {"cost 0: kbytes refused", false, 100, 5000, 0, "1", V::Refused, 100, 5000},
      {"cost 0: 0 is still nothing", false, 100, 5000, 0, "0", V::Nothing, 100, 5000},
      {"minutes past 65535 refused", true, 65000, 5000, 30, "536", V::Refused, 65000, 5000},
      {"minutes up to 65535 taken", true, 65000, 5000, 30, "535", V::Accepted, 65535, 4108},
      {"kbytes past 65535 refused", false, 2000, 65500, 1, "36", V::Refused, 2000, 65500},
      {"kbytes up to 65535 taken, for 1 minute", false, 2000, 65500, 1, "35", V::Accepted, 1999, 65535},
      {"an offer past 65535 still cannot wrap", true, 0, 65535, 65535, "70000", V::Refused, 0, 65535},
  };
  for (const BuyCase& c : cases) {
    SCOPED_TRACE(c.what);
    int64_t amount = AmountValue(c.typed);
    Purchase p = c.minutes ? BuyMinutes(c.time_balance, c.kbyte_balance, c.block_cost, amount)
                           : BuyKbytes(c.time_balance, c.kbyte_balance, c.block_cost, amount);
    EXPECT_EQ(p.Verdict, c.verdict);
    EXPECT_EQ(p.TimeBalance, c.time_after);
    EXPECT_EQ(p.KbyteBalance, c.kbyte_after);
  }
}

// For every cost and paying balance: every positive amount up to the offer
// costs something (no purchase leaves the paying balance whole), the full
// offer still costs at most the balance, and a purchase split in two never
// costs less than the whole.
TEST(Buy, EveryPurchaseCostsSomethingAndTheOfferIsAffordable) {
  const uint16_t costs[] = {1, 2, 3, 7, 10, 30, 49, 50, 51, 60, 99, 1000, 65535};
  const uint16_t balances[] = {0, 1, 49, 50, 99, 120, 4999, 5000, 65535};
  for (uint16_t cost : costs) {
    for (uint16_t balance : balances) {
      SCOPED_TRACE(std::to_string(balance) + " at cost " + std::to_string(cost));
      const uint32_t minutes_offer = MinutesOnOffer(balance, cost);
      const uint32_t kbytes_offer = KbytesOnOffer(balance, cost);
      EXPECT_LE(MinutesPrice(minutes_offer, cost), balance);
      EXPECT_LE(KbytesPrice(kbytes_offer, cost), balance);
      // The smallest purchases, the largest, and one cut in two.
      for (uint32_t amount : {1u, 2u, 3u, 4u, 49u, minutes_offer / 2, minutes_offer}) {
        if (amount == 0 || amount > minutes_offer || amount > 65535) continue;
        const Purchase p = BuyMinutes(0, balance, cost, amount);
        EXPECT_EQ(p.Verdict, AmountVerdict::Accepted) << amount << " minutes";
        EXPECT_LT(p.KbyteBalance, balance) << amount << " minutes were free";
        EXPECT_GE(MinutesPrice(amount / 2, cost) + MinutesPrice(amount - amount / 2, cost), MinutesPrice(amount, cost));
      }
      for (uint32_t amount : {1u, 2u, 4u, 49u, kbytes_offer / 2, kbytes_offer}) {
        if (amount == 0 || amount > kbytes_offer || amount > 65535) continue;
        const Purchase p = BuyKbytes(balance, 0, cost, amount);
        EXPECT_EQ(p.Verdict, AmountVerdict::Accepted) << amount << " kbytes";
        EXPECT_LT(p.TimeBalance, balance) << amount << " kbytes were free";
        EXPECT_GE(KbytesPrice(amount / 2, cost) + KbytesPrice(amount - amount / 2, cost), KbytesPrice(amount, cost));
      }
    }
  }
}

// The repeated small purchases that once minted balance: fifteen in a row
// each cost something, however small.
TEST(Buy, RepeatedSmallPurchasesAreNeverFree) {
  struct Case {
    bool minutes;
    uint16_t time, kbytes, block_cost, amount;
  };
  const Case cases[] = {
      {false, 10, 0, 10, 4},   // 4 kbytes at cost 10, 10 minutes in the bank
      {false, 65535, 0, 1, 49},  // 49 kbytes at cost 1
      {true, 0, 1000, 60, 1},  // 1 minute at cost 60
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.amount) + (c.minutes ? " minutes" : " kbytes") + " at cost " +
                 std::to_string(c.block_cost));
    uint16_t time = c.time, kbytes = c.kbytes;
    for (int i = 0; i < 15; ++i) {
      const Purchase p = c.minutes ? BuyMinutes(time, kbytes, c.block_cost, c.amount)
                                   : BuyKbytes(time, kbytes, c.block_cost, c.amount);
      if (p.Verdict != AmountVerdict::Accepted) break;
      EXPECT_LT(c.minutes ? p.KbyteBalance : p.TimeBalance, c.minutes ? kbytes : time) << "purchase " << i + 1;
      time = p.TimeBalance;
      kbytes = p.KbyteBalance;
    }
  }
}

TEST(Buy, RefusalText) {
  EXPECT_EQ(kPurchaseRefusal, " This would exceed your maximum time purchase. Press a key ...");
}

}  // namespace
}  // namespace door
