// The user listing, the bank book listing and the statistics, run with a
// scripted caller and read back from libvterm.

#include "door/screens/listings_screen.h"

#include "bank_screen_fixture.h"
#include "door/rules/listings_rules.h"
#include "door/screens/statistics_screen.h"
#include "records/bank_book.h"

namespace door::bank_screen_test {
namespace {

using ListingsTest = BankScreenTest;

std::vector<records::UserAccount> Accounts(uint16_t n) {
  std::vector<records::UserAccount> accounts;
  accounts.push_back(TestAccount(BankScreenTest::kCaller, 5, 6));
  for (uint16_t i = 2, kbytes = 102; i <= n; ++i, ++kbytes)
    accounts.push_back(TestAccount("User " + std::to_string(i), i, kbytes));
  return accounts;
}

TEST(DashColumn, FiveCharactersOfDashesAndDigits) {
  struct Case {
    uint16_t value;
    const char* dashes;
    const char* digits;
  } cases[] = {{0, "-----", ""}, {12, "---", "12"}, {7, "----", "7"}, {65535, "", "65535"}, {1000, "-", "1000"}};
  for (const Case& c : cases) {
    DashColumnText t = DashColumn(c.value);
    EXPECT_EQ(t.dashes, c.dashes) << c.value;
    EXPECT_EQ(t.digits, c.digits) << c.value;
  }
}

TEST(ShownText, CutsAndBlanksControlCharacters) {
  EXPECT_EQ(ShownText("Ann Smith", 29), "Ann Smith");
  EXPECT_EQ(ShownText("Ann\x1b[2J", 29), "Ann [2J");
  EXPECT_EQ(ShownText(std::string(40, 'x'), 29), std::string(29, 'x'));
}

TEST_F(ListingsTest, UserListingAsksAfterThe17thEntryWithColumnsAndColours) {
  OpenFiles(Accounts(17));
  door.account.TimeBalance = 77;  // changed in this visit, not yet saved
  caller.Type("U");               // then the caller is gone at the question
  EXPECT_FALSE(Run(UserListing));
  EXPECT_EQ(Row(2), "#     User Account                 Time          Kbytes");
  EXPECT_EQ(Background(2, 1), 4);
  EXPECT_EQ(Foreground(2, 1), 14);
  // The caller's own balance as it is now: the account was written first.
  EXPECT_EQ(Row(5), "1     Ann Smith                    77 Minutes    6 Kbytes");
  EXPECT_EQ(Row(6), "2     User 2                       2 Minutes     102 Kbytes");
  EXPECT_EQ(Row(21), "17    User 17                      17 Minutes    117 Kbytes");
  EXPECT_EQ(Row(22), "More? (Y/n) :");
  EXPECT_EQ(Foreground(5, 1), 1);    // number in ColorLinesDark
  EXPECT_EQ(Foreground(5, 7), 9);    // name in ColorLinesLight
  EXPECT_EQ(Foreground(5, 36), 12);  // time in ColorHotKeys
  EXPECT_EQ(Foreground(5, 39), 15);  // " Minutes" in white
  EXPECT_EQ(Foreground(5, 50), 11);  // kbytes in ColorMenuOptionText
  EXPECT_EQ(records::ReadAccount(door.user_file, 0).TimeBalance, 77);
  EXPECT_NE(LogText().find("> 05-Jan 14:20:07 - Ann Smith listed user accounts.\r\n"), std::string::npos);
}

TEST_F(ListingsTest, UserListingYesShowsTheEndOnAClearedPageAndWaitsForEnter) {
  OpenFiles(Accounts(17));
  caller.Type("y").Type("x").Type("\r");
  ASSERT_TRUE(Run(UserListing));
  for (int row = 5; row <= 23; ++row) EXPECT_EQ(Row(row).find("User"), std::string::npos) << row;
  EXPECT_EQ(Row(6), "END OF USER LIST");
  EXPECT_TRUE(Screen().ColourAt(6, 1).blink);
  EXPECT_EQ(Foreground(6, 1), 9);
  EXPECT_EQ(Row(8), "Press ENTER For Main Menu ...");
  EXPECT_TRUE(caller.script_done());
}

TEST_F(ListingsTest, UserListingNoEndsAtOnceAndRereadsTheAccount) {
  OpenFiles(Accounts(40));
  caller.Type("n");  // nothing after it: an Enter wait would hang up
  ASSERT_TRUE(Run(UserListing));
  EXPECT_EQ(caller.output().find("END OF USER LIST"), std::string::npos);
  EXPECT_EQ(caller.output().find("Press ENTER"), std::string::npos);
  EXPECT_EQ(caller.output().find("User 18"), std::string::npos);
}

TEST_F(ListingsTest, UserListingRereadsWhatOthersChanged) {
  OpenFiles(Accounts(3));
  // Another node's credit lands while the listing is on the screen.
  caller.Type("\r");
  ASSERT_TRUE(Run([&](Door& d) {
    records::UpdateAccount(d.user_file, 0, [](records::UserAccount& a) { a.KbyteBalance = 900; });
    UserListing(d);
  }));
  EXPECT_EQ(door.account.KbyteBalance, 900);
}

class BankBookListingTest : public BankScreenTest {
 protected:
  // Entries: n of the caller's, each followed by one of another owner.
  void Entries(int n) {
    OpenFiles({Account(kCaller)});
    records::BankBook other = records::BankBook::Open(BankBookPath(), "Bob Jones", clock.Now());
    for (int i = 1; i <= n; ++i) {
      door.bank_book->Append({.Action = "DEP-T", .Dt = static_cast<uint16_t>(i), .TBal = 1234}, clock.Now());
      other.Append({.Action = "WD-K", .Wk = 99, .KBal = 5}, clock.Now());
    }
    other.Close();
  }
};

TEST_F(BankBookListingTest, ColumnsColoursAndOnlyTheCallersEntries) {
  OpenFiles({Account(kCaller)});
  records::BankBook other = records::BankBook::Open(BankBookPath(), "Bob Jones", clock.Now());
  other.Append({.Action = "WD-K", .Wk = 99, .KBal = 5}, clock.Now());
  door.bank_book->Append({.Action = "ROB-U", .Dk = 3, .Dt = 12, .KBal = 65535, .TBal = 1000}, clock.Now());
  door.bank_book->Append({.Action = "WD-T", .Wt = 40, .TBal = 0}, clock.Now());
  other.Close();
  caller.Type("\r");
  ASSERT_TRUE(Run(BankBookListing));
  EXPECT_EQ(Row(2), "Time       Date      Action      Dt     Dk     Wt     Wk       TBal   KBal");
  EXPECT_EQ(Row(5), "14:20:07   05-Jan    ROB-U       ---12  ----3  -----  -----    -1000  65535");
  EXPECT_EQ(Row(6), "14:20:07   05-Jan    WD-T        -----  -----  ---40  -----    -----  -----");
  EXPECT_EQ(Row(8), "END OF BANK ENTRIES");
  EXPECT_TRUE(Screen().ColourAt(8, 1).blink);
  EXPECT_EQ(Row(10), "Press ENTER For Main Menu ...");
  EXPECT_EQ(Foreground(5, 1), 12);   // Time in ColorHotKeys
  EXPECT_EQ(Foreground(5, 12), 11);  // Date in ColorMenuOptionText
  EXPECT_EQ(Foreground(5, 22), 15);  // Action in white
  EXPECT_EQ(Foreground(5, 34), 1);   // Dt's dashes in ColorLinesDark
  EXPECT_EQ(Foreground(5, 37), 10);  // its digits in ColorNumbers
  EXPECT_EQ(Foreground(5, 41), 1);
  EXPECT_EQ(Foreground(5, 64), 9);   // TBal's dashes in ColorLinesLight
  EXPECT_EQ(Foreground(5, 65), 10);
  EXPECT_NE(LogText().find("> 05-Jan 14:20:07 - Ann Smith listed the bankbook.\r\n"), std::string::npos);
}

TEST_F(BankBookListingTest, EmptyBankBookGoesStraightToTheEnd) {
  OpenFiles({Account(kCaller)});
  caller.Type("\r");
  ASSERT_TRUE(Run(BankBookListing));
  EXPECT_EQ(Row(5), "");  // record 0 is never shown
  EXPECT_EQ(Row(6), "END OF BANK ENTRIES");
}

TEST_F(BankBookListingTest, PagesByTheCallersEntriesAndShowsTheRestAfterYes) {
  Entries(20);
  caller.Type("\r").Type("\r");
  ASSERT_TRUE(Run(BankBookListing));
  // The first Enter answered the question after the caller's 17th entry
  // (the other owner's entries between them count for nothing); the
  // second page holds the remaining three.
  EXPECT_TRUE(caller.script_done());
  EXPECT_EQ(Row(5).substr(33, 5), "---18");
  EXPECT_EQ(Row(7).substr(33, 5), "---20");
  EXPECT_EQ(Row(9), "END OF BANK ENTRIES");
}

TEST_F(BankBookListingTest, AfterNoTheNextEntryStillGoesToTheEnd) {
  Entries(20);
  const uint64_t count = door.bank_book->Count();
  caller.Type("N");
  ASSERT_TRUE(Run(BankBookListing));
  EXPECT_EQ(caller.output().find("END OF BANK ENTRIES"), std::string::npos);
  door.bank_book->Append({.Action = "DEP-K", .Dk = 7, .KBal = 7}, clock.Now());
  const std::vector<uint8_t> book = BankBookBytes();
  ASSERT_EQ(book.size(), (count + 1) * 130);
  const std::vector<uint8_t> last(book.end() - 130, book.end());
  EXPECT_EQ(CountedAt(last, 97), "DEP-K");
  EXPECT_EQ(U16At(last, 85), 7);
  // And the entry before it is still the last one of the listing's walk.
  const std::vector<uint8_t> before(book.end() - 260, book.end() - 130);
  EXPECT_EQ(CountedAt(before, 97), "WD-K");
}

TEST_F(ListingsTest, StatisticsSumsPastSixteenBitsAndCountsTheAccounts) {
  std::vector<records::UserAccount> accounts;
  accounts.push_back(Account(kCaller, 500, 1));
  for (int i = 1; i < 200; ++i) {
    records::UserAccount a = Account("User " + std::to_string(i), 500, 400);
    a.TimeDepositedToday = 400;
    a.KbytesDepositedToday = 1;
    a.TimeWithdrawnToday = 2;
    a.KbytesWithdrawnToday = 65535;
    accounts.push_back(a);
  }
  OpenFiles(accounts);
  door.account.KbyteBalance = 2;  // a deposit in this visit counts too
  caller.Type("x").Type("\r");
  ASSERT_TRUE(Run(BankStatistics));
  EXPECT_EQ(Row(6), "Tolvanev0.50");
  EXPECT_EQ(Foreground(6, 1), 9);
  EXPECT_EQ(Foreground(6, 3), 11);
  EXPECT_EQ(Foreground(6, 5), 15);
  EXPECT_EQ(Row(8).substr(17), " Bank Statistics " + Row(8).substr(34));
  EXPECT_EQ(Row(10), " Total Time Deposited Today   : 79600");
  EXPECT_EQ(Row(11), " Total Kbytes Deposited Today : 199");
  EXPECT_EQ(Row(12), " Total Time Withdrawn Today   : 398");
  EXPECT_EQ(Row(13), " Total Kbytes Withdrawn Today : 13041465");
  EXPECT_EQ(Row(14), " Total Time In The Safe       : 100000");
  EXPECT_EQ(Row(15), " Total Kbytes In The Safe     : 79602");
  EXPECT_EQ(Row(16), " Number Of User Accounts      : 200");
  EXPECT_EQ(Row(18), " Press Enter To Continue :");
  EXPECT_TRUE(caller.script_done());
  EXPECT_NE(LogText().find("> 05-Jan 14:20:07 - Ann Smith viewed bank statistics.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace door::bank_screen_test
