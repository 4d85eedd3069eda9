// The buying screen with a scripted caller: the texts, one purchase each
// way, the refusal and the quit; nothing but the two balances changes.

#include "door/screens/buying_screen.h"

#include "bank_screen_fixture.h"

namespace door::bank_screen_test {
namespace {

using BuyingScreenTest = BankScreenTest;

TEST_F(BuyingScreenTest, ScreenTextsAndTheQuestion) {
  OpenFiles({Account(kCaller, 25, 120)});
  caller.Type("Q");
  ASSERT_TRUE(Run(BuyingScreen));
  EXPECT_EQ(Row(5).substr(17, 16), "  Buy Time/Bytes");
  EXPECT_EQ(Row(7), " You can use this feature of the bank to buy Time or Kbytes.  To do this,");
  EXPECT_EQ(Row(8), " you will trade in time for 50k blocks, or the other way around.");
  EXPECT_EQ(Row(10), " The current cost of a 50k block is 10 minutes.");
  EXPECT_EQ(Row(11), " Do you want to buy (T)ime or (K)bytes? [(Q) to quit] (T/K/Q):");
  EXPECT_EQ(door.account.TimeBalance, 25);
  EXPECT_EQ(door.account.KbyteBalance, 120);
}

TEST_F(BuyingScreenTest, PurchasesChangeOnlyTheTwoBalances) {
  struct Case {
    const char* unit;
    const char* typed;
    const char* question;  // row 11 after the answer
    uint16_t time, kbytes;
  } cases[] = {
      // Cost 10, 120 kbytes: 20 minutes on offer; 7 minutes cost 35 kbytes.
      {"T", "7", " Buy how much Time? [20 Available] : 7", 32, 85},
      // 25 minutes pay for 100 kbytes; 4 kbytes cost 1 minute (rounded
      // up), 5 cost 1 too.
      {"K", "4", " Buy how many Kbytes? [100 Available] : 4", 24, 124},
      {"k", "5", " Buy how many Kbytes? [100 Available] : 5", 24, 125},
      {"T", "0", " Buy how much Time? [20 Available] : 0", 25, 120},
      {"T", "", " Buy how much Time? [20 Available] :", 25, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + c.typed);
    OpenFiles({Account(kCaller, 25, 120)});
    const std::string log_before = LogText();
    const uint64_t entries = door.bank_book->Count();
    caller.Type(c.unit).Type(std::string(c.typed) + "\r");
    ASSERT_TRUE(Run(BuyingScreen));
    EXPECT_EQ(Row(11), c.question);
    EXPECT_EQ(door.account.TimeBalance, c.time);
    EXPECT_EQ(door.account.KbyteBalance, c.kbytes);
    EXPECT_EQ(door.account.TimeDepositedToday, 0);
    EXPECT_EQ(door.account.KbytesWithdrawnToday, 0);
    EXPECT_EQ(LogText(), log_before);
    EXPECT_EQ(door.bank_book->Count(), entries);
  }
}

TEST_F(BuyingScreenTest, RefusalWaitsForAKeyAndChangesNothing) {
  struct Case {
    uint16_t cost, time, kbytes;
    const char* unit;
    const char* typed;
  } cases[] = {
      {10, 25, 120, "T", "21"},
      {10, 25, 120, "K", "-5"},
      {10, 25, 49, "T", "1"},    // 49 kbytes make no block
      {0, 25, 120, "T", "1"},    // a cost of 0 offers nothing
      {0, 25, 120, "K", "1"},
      {1, 65535, 100, "T", "2"},  // would carry the time balance past 65535
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cost) + c.unit + c.typed);
    OpenFiles({Account(kCaller, c.time, c.kbytes)});
    door.state.SessionLimits.BlockCost = c.cost;
    caller.Type(c.unit).Type(std::string(c.typed) + "\r").Type(" ");
    ASSERT_TRUE(Run(BuyingScreen));
    EXPECT_EQ(Row(11), " This would exceed your maximum time purchase. Press a key ...");
    EXPECT_EQ(door.account.TimeBalance, c.time);
    EXPECT_EQ(door.account.KbyteBalance, c.kbytes);
    EXPECT_TRUE(caller.script_done());
  }
}

}  // namespace
}  // namespace door::bank_screen_test
