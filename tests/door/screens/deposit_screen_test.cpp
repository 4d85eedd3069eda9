// Deposits and withdrawals on the main menu's prompt line, run through the
// real menu with a scripted caller; the screen is read back from libvterm
// and the bank book from its bytes.

#include "door/screens/deposit_screen.h"

#include "bank_screen_fixture.h"
#include "door/screens/amount_entry.h"
#include "door/screens/conventions.h"
#include "door/screens/main_menu.h"

namespace door::bank_screen_test {
namespace {

using DepositScreenTest = BankScreenTest;

TEST_F(DepositScreenTest, UnitQuestionAndTimeQuestionOnRow22) {
  OpenFiles({Account(kCaller, 40, 300)});
  DrawAccountScreen(door);
  WritePromptLine(door);
  caller.Type("t");  // then the caller is gone while the amount is asked
  EXPECT_FALSE(Run(DepositCommand));
  // The T/K question was written on row 22 first.
  EXPECT_NE(caller.output().find("Deposit - "), std::string::npos);
  EXPECT_EQ(Row(22), "How much Time to deposit [55 Available] :");
  EXPECT_EQ(Foreground(22, 1), 11);   // ColorMenuOptionText
  EXPECT_EQ(Foreground(22, 26), 12);  // "[" in ColorHotKeys
  EXPECT_EQ(Foreground(22, 27), 15);  // the offer in white
  EXPECT_EQ(Foreground(22, 39), 12);  // "]"
  EXPECT_EQ(Foreground(22, 41), 15);  // " : " in white for a deposit
  // The field: as wide as the room (60 has two digits), in the header
  // colours, with the cursor at its start.
  EXPECT_EQ(Background(22, 43), 4);
  EXPECT_EQ(Background(22, 44), 4);
  EXPECT_EQ(Background(22, 45), 0);
  EXPECT_EQ(Screen().Cursor().column, 43);
}

TEST_F(DepositScreenTest, UnitQuestionColours) {
  OpenFiles({Account(kCaller)});
  DrawAccountScreen(door);
  EXPECT_FALSE(Run(WithdrawCommand));
  EXPECT_EQ(Row(22), "Withdraw - [T] Time Or [K] Kbytes :");
  EXPECT_EQ(Foreground(22, 1), 11);
  EXPECT_EQ(Foreground(22, 12), 12);  // [
  EXPECT_EQ(Foreground(22, 13), 15);  // T
  EXPECT_EQ(Foreground(22, 14), 12);  // ]
  EXPECT_EQ(Foreground(22, 16), 11);  // Time Or
  EXPECT_EQ(Foreground(22, 25), 15);  // K
  EXPECT_EQ(Foreground(22, 28), 11);  // Kbytes :
}

TEST_F(DepositScreenTest, EachTellerChangesAccountSessionExitInfoBankBookLogAndPanel) {
  struct Case {
    const char* keys;  // D or W, then T or K
    const char* typed;
    // account after
    uint16_t time_balance, kbyte_balance, time_dep, kbyte_dep, time_wd, kbyte_wd;
    // session after
    uint16_t time_left, kbytes_left;
    int16_t minutes_used;
    int32_t kbytes_today;
    // bank book entry
    const char* action;
    uint16_t dk, wk, dt, wt, kbal, tbal;
    const char* log_rest;
    int balance_row, counter_row;
    const char* balance_field;
    const char* counter_field;
  } cases[] = {
      {"DT", "010", 50, 300, 10, 0, 0, 0, 140, 1000, 10, 0, "DEP-T", 0, 0, 10, 0, 0, 50,
       " - Ann Smith deposited 010 minutes.", 8, 10, "***50", "***10"},
      {"DK", "+250", 40, 550, 0, 250, 0, 0, 150, 750, 0, 250, "DEP-K", 250, 0, 0, 0, 550, 0,
       " - Ann Smith deposited +250 kbytes.", 9, 11, "**550", "**250"},
      {"WT", "40", 0, 300, 0, 0, 40, 0, 190, 1000, -40, 0, "WD-T", 0, 0, 0, 40, 0, 0,
       " - Ann Smith withdrew 40 minutes.", 8, 12, "****0", "***40"},
      {"WK", "20", 40, 280, 0, 0, 0, 20, 150, 1020, 0, -20, "WD-K", 0, 20, 0, 0, 280, 0,
       " - Ann Smith withdrew 20 kbytes.", 9, 13, "**280", "***20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    OpenFiles({Account("Bob Jones", 5, 5), Account(kCaller, 40, 300)});
    SetSession(150, 1000);
    door.exit_info.SetExitMinutesUsed(0);
    door.exit_info.SetExitKbytesToday(0);
    const uint64_t entries_before = door.bank_book->Count();
    const std::string log_before = LogText();

    caller.Type(std::string(1, c.keys[0])).Type(std::string(1, c.keys[1])).Type(std::string(c.typed) + "\r").Type("q");
    ASSERT_TRUE(Run(MainMenu));

    const records::UserAccount& a = door.account;
    EXPECT_EQ(a.TimeBalance, c.time_balance);
    EXPECT_EQ(a.KbyteBalance, c.kbyte_balance);
    EXPECT_EQ(a.TimeDepositedToday, c.time_dep);
    EXPECT_EQ(a.KbytesDepositedToday, c.kbyte_dep);
    EXPECT_EQ(a.TimeWithdrawnToday, c.time_wd);
    EXPECT_EQ(a.KbytesWithdrawnToday, c.kbyte_wd);
    EXPECT_EQ(door.state.SessionTimeLeft, c.time_left);
    EXPECT_EQ(door.state.SessionKbytesLeft, c.kbytes_left);
    EXPECT_EQ(door.exit_info.ExitTimeLeft(), c.time_left);
    EXPECT_EQ(door.exit_info.ExitKbytesLeft(), c.kbytes_left);
    EXPECT_EQ(door.exit_info.ExitMinutesUsed(), c.minutes_used);
    EXPECT_EQ(door.exit_info.ExitKbytesToday(), c.kbytes_today);

    // Exactly one new 130-byte entry, at the end.
    const std::vector<uint8_t> book = BankBookBytes();
    ASSERT_EQ(book.size(), (entries_before + 1) * 130);
    const std::vector<uint8_t> e(book.end() - 130, book.end());
    EXPECT_EQ(e[80], 0x1A);
    EXPECT_EQ(U16At(e, 85), c.dk);
    EXPECT_EQ(U16At(e, 87), c.wk);
    EXPECT_EQ(U16At(e, 89), c.dt);
    EXPECT_EQ(U16At(e, 91), c.wt);
    EXPECT_EQ(U16At(e, 93), c.kbal);
    EXPECT_EQ(U16At(e, 95), c.tbal);
    EXPECT_EQ(CountedAt(e, 97), c.action);
    EXPECT_EQ(CountedAt(e, 108), "05-Jan");
    EXPECT_EQ(CountedAt(e, 119), "14:20:07");

    EXPECT_EQ(LogText().substr(log_before.size()), "> 05-Jan 14:20:07" + std::string(c.log_rest) + "\r\n");

    // The panel's two figures are redrawn in place.
    EXPECT_EQ(Row(c.balance_row).substr(29, 5), c.balance_field);
    EXPECT_EQ(Row(c.counter_row).substr(29, 5), c.counter_field);
    // The status line's figures follow (local screen only).
    const std::string status = io.LocalScreen().RowText(25);
    EXPECT_NE(status.find("TL=" + std::string(5 - std::to_string(c.time_left).size(), '0') +
                          std::to_string(c.time_left)),
              std::string::npos)
        << status;
  }
}

TEST_F(DepositScreenTest, RefusalTextsPauseThreeSecondsAndChangeNothing) {
  struct Case {
    const char* keys;
    const char* typed;
    const char* shown;  // row 22 after the refusal, trailing blanks cut
  } cases[] = {
      // A session of 30 minutes offers 25, and 26 would leave fewer than 5.
      {"DT", "26", " This would exceed your maximum daily deposit"},
      {"DT", "-5", " This would exceed your maximum daily deposit"},
      {"DK", "1001", "This would exceed your maximum daily deposit"},
      {"WT", "41", "This would exceed your maximum daily withdrawal"},
      {"WK", "70000", "This would exceed your maximum daily withdrawal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " " + c.typed);
    OpenFiles({Account(kCaller, 40, 300)});
    SetSession(30, 1000);
    const uint64_t entries_before = door.bank_book->Count();
    const std::string log_before = LogText();
    const records::UserAccount before = door.account;
    DrawAccountScreen(door);
    WritePromptLine(door);
    caller.Type(std::string(1, c.keys[0])).Type(std::string(1, c.keys[1])).Type(std::string(c.typed) + "\r");
    const uint64_t paused_before = clock.total_paused_ms();
    ASSERT_TRUE(Run(c.keys[0] == 'D' ? DepositCommand : WithdrawCommand));

    EXPECT_EQ(Row(22), c.shown);
    EXPECT_EQ(clock.total_paused_ms() - paused_before, 3000u);
    EXPECT_EQ(door.account.Encode(), before.Encode());
    EXPECT_EQ(door.state.SessionTimeLeft, 30);
    EXPECT_EQ(door.state.SessionKbytesLeft, 1000);
    EXPECT_EQ(door.bank_book->Count(), entries_before);
    EXPECT_EQ(LogText(), log_before);
  }
}

TEST_F(DepositScreenTest, NothingOrNotANumberEndsSilently) {
  for (const char* typed : {"", "0", "7 ", "5abc"}) {
    SCOPED_TRACE(typed);
    OpenFiles({Account(kCaller, 40, 300)});
    DrawAccountScreen(door);
    WritePromptLine(door);
    const std::string log_before = LogText();
    caller.Type("T").Type(std::string(typed) + "\r");
    const uint64_t paused_before = clock.total_paused_ms();
    ASSERT_TRUE(Run(DepositCommand));
    EXPECT_EQ(clock.total_paused_ms(), paused_before);
    EXPECT_EQ(door.account.TimeBalance, 40);
    EXPECT_EQ(door.state.SessionTimeLeft, 60);
    EXPECT_EQ(LogText(), log_before);
    EXPECT_EQ(Row(22).find("This would"), std::string::npos);
  }
}

TEST_F(DepositScreenTest, CheckUsesTheAccountAsItIsNowInTheFile) {
  // Another node credited the caller 95 minutes while he was in the menu:
  // with a maximum balance of 100 only 5 more fit, whatever the stale
  // figures in memory said.
  OpenFiles({Account(kCaller, 0, 0)});
  door.state.SessionLimits.MaxTimeBalance = 100;
  records::UpdateAccount(door.user_file, door.state.CurrentAccountIndex,
                         [](records::UserAccount& a) { a.TimeBalance = 95; });
  DrawAccountScreen(door);
  caller.Type("T").Type("10\r");
  ASSERT_TRUE(Run(DepositCommand));
  EXPECT_EQ(Row(22), " This would exceed your maximum daily deposit");
  EXPECT_EQ(door.account.TimeBalance, 95);  // the credit is seen, not undone
  EXPECT_EQ(Row(8).substr(29, 5), "***95");
  EXPECT_EQ(door.state.SessionTimeLeft, 60);
}

TEST_F(DepositScreenTest, TimeDepositOfTheWholeRoomWhenTheSessionKeepsFive) {
  // The daily maximum leaves a room of 3: the offer reads 0, yet 3 is taken.
  OpenFiles({Account(kCaller)});
  door.state.SessionLimits.MaxTimeDepositPerDay = 3;
  DrawAccountScreen(door);
  caller.Type("T").Type("3\r");
  ASSERT_TRUE(Run(DepositCommand));
  EXPECT_EQ(Row(22), "How much Time to deposit [0 Available] : 3");
  EXPECT_EQ(door.account.TimeBalance, 3);
  EXPECT_EQ(door.state.SessionTimeLeft, 57);
}

TEST_F(DepositScreenTest, AmountEntryFieldIsAsWideAsTheRoomAndKeepsTheTypedText) {
  struct Case {
    uint32_t room;
    const char* typed;
    int width;
    const char* kept;
    int64_t value;
  } cases[] = {
      {0, "5", 1, "5", 5},
      {120, "1234", 3, "123", 123},  // the field takes no more than three
      {12000, "70000", 5, "70000", 70000},
      {3000, " 7", 4, " 7", 7},
      {3000, "010", 4, "010", 10},
      {3000, "-5", 4, "-5", -5},
      {3000, "7 ", 4, "7 ", 0},
  };
  OpenFiles({Account(kCaller)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    door.io.MoveCursor(10, 22);
    door.io.ClearToEndOfLine();
    const size_t mark = caller.output().size();
    caller.Type(std::string(c.typed) + "\r");
    AmountAnswer answer;
    ASSERT_TRUE(Run([&](Door& d) { answer = AmountEntry(d.screen, c.room); }));
    EXPECT_EQ(answer.typed, c.kept);
    EXPECT_EQ(answer.value, c.value);
    // The blanks of the field are the first thing written.
    const std::string sent = caller.output().substr(mark);
    const std::string field = std::string(static_cast<size_t>(c.width), ' ');
    EXPECT_NE(sent.find("m" + field + "\x1b["), std::string::npos) << sent;
    EXPECT_EQ(Background(22, 10 + c.width), 0);
  }
}

// The minutes a caller spends at the amount field are charged before his
// amount is checked: 30 minutes left, the first tick's minute, then 15
// minutes at the field leave 14, too few for a deposit of 25. With
// FlashingPrompts off nothing is charged and the deposit is made.
TEST_F(DepositScreenTest, MinutesAtTheFieldAreChargedBeforeTheAmountIsChecked) {
  struct Case {
    bool flashing_prompts;
    uint16_t time_balance, time_left;  // after
  } cases[] = {
      {true, 40, 14},
      {false, 65, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flashing_prompts ? "FlashingPrompts on" : "FlashingPrompts off");
    door.configuration.FlashingPrompts = c.flashing_prompts ? 1 : 0;
    door.state.ChargedUpToMs.reset();
    OpenFiles({Account(kCaller, 40, 300)});
    SetSession(30, 1000);
    caller.Type("d").Type("t").Idle(15 * 60000 + 30000).Type("25\r").Type("q");
    ASSERT_TRUE(Run(MainMenu));
    EXPECT_EQ(door.account.TimeBalance, c.time_balance);
    EXPECT_EQ(door.state.SessionTimeLeft, c.time_left);
    EXPECT_EQ(door.exit_info.ExitTimeLeft(), c.time_left);
  }
}

}  // namespace
}  // namespace door::bank_screen_test
