// The robbery screen with a scripted caller and scripted draws: the texts,
// an attempt of each kind with every file it changes, the cuts, the victim
// search, the refusals, the attempt limit, and what other nodes change
// meanwhile.

#include "door/screens/robbery_screen.h"

#include "between_callers_fixture.h"
#include "door/rules/robbery_rules.h"
#include "host/path.h"

namespace door::between_callers_test {
namespace {

using RobberyScreenTest = BetweenCallersTest;

// The time of an attempt: a user attempt comes after the half-second pause.
uint32_t SeedAt(int hundredths) {
  host::DateTime t = Monday();
  t.hundredths = hundredths;
  return RobberySeed(t);
}

TEST_F(RobberyScreenTest, OpeningTextsWithAndWithoutTheSuccessRate) {
  for (bool show : {true, false}) {
    SCOPED_TRACE(show);
    FreshBoard b;
    b.door.configuration.ShowSuccessRate = show;
    b.OpenFiles({Account(kCaller, 100, 300)});
    b.caller.Type("q");
    ASSERT_TRUE(b.Run(RobberyScreen));
    EXPECT_EQ(b.Row(5).substr(16, 14), "  Bank Robbery");
    EXPECT_EQ(b.Row(7), " You are about to attempt an illegal action.  Being the devious person you");
    EXPECT_EQ(b.Row(11), " You must have at least 15 minutes and 30k in your account to attempt a");
    EXPECT_EQ(b.Row(12), show ? " robbery. Your chances of succeeding are 33%." : " robbery.");
    EXPECT_EQ(b.Row(16), " Rob a (U)ser or rob the (B)ank? [(Q) to Quit] :");
    EXPECT_EQ(b.door.state.RobAttempts, 0);
  }
}

// Each attempt is on file (both accounts, both log lines, the bank book
// entry with both balances, the victim's notice) before its result waits
// for a key: the caller hangs up there, and nothing is lost or undone.
TEST_F(RobberyScreenTest, EachAttemptIsOnFileBeforeItsResultWaitsForAKey) {
  struct Case {
    const char* what;
    const char* keys;
    std::vector<uint32_t> draws;  // r(99), minutes, kbytes
    std::vector<uint32_t> asked;
    int seed_hundredths;
    uint16_t caller_time, caller_kbytes, victim_time, victim_kbytes;
    BookEntry entry;
    const char* log;  // the two lines after the date and time
    std::vector<std::string> notice;
    std::vector<std::string> rows;  // rows 16 to 21
  } cases[] = {
      {"user, success: roll 10 of 33; r(50/5)+1 = 5 minutes, r(200/5)+1 = 7 kbytes",
       "ubob\ry",
       {9, 4, 6},
       {99, 10, 40},
       50,
       105, 307, 45, 193,
       {"ROB-U", 7, 0, 5, 0, 307, 105, kAnnSmithHash},
       " - Ann Smith successfully robbed Bob Brown\r\n> ... (5 mins) (7 kbytes).\r\n",
       {"Ann Smith succeeded in robbing your account.", "Kbytes Stolen: 7", "Time Stolen: 5"},
       {" Success! You escaped with:", "", " 5 minutes!", " 7 kbytes!", "", " Press a key ..."}},
      {"user, failure: roll 51; r(100/3)+1 = 11 minutes, r(300/3)+1 = 20 kbytes to the victim",
       "uBOB\rY",
       {50, 10, 19},
       {99, 33, 100},
       50,
       89, 280, 61, 220,
       {"FAIL-U", 0, 20, 0, 11, 280, 89, kAnnSmithHash},
       " - Ann Smith failed to rob Bob Brown\r\n> ... (11 mins) (20 kbytes).\r\n",
       {"Ann Smith failed a rob attempt on your account.", "Kbytes Gained: 20", "Time Gained: 11"},
       {" You were caught! You have lost:", "", " 11 minutes!", " 20 kbytes!", "",
        " Crime doesn't (always) pay! Press a key ..."}},
      {"bank, success: roll 33 of 33; r(29)+1 = 10 minutes, r(59)+1 = 20 kbytes",
       "b",
       {32, 9, 19},
       {99, 29, 59},
       0,
       110, 320, 50, 200,
       {"ROB-B", 20, 0, 10, 0, 320, 110, kAnnSmithHash},
       " - Ann Smith successfully robbed the bank!\r\n> ... (10 mins) (20 kbytes).\r\n",
       {},
       {" Success! You escaped with:", "", " 10 minutes!", " 20 kbytes!", "", " Press a key ..."}},
      {"bank, failure: roll 34; r(14)+1 = 14 minutes, r(29)+1 = 29 kbytes vanish",
       "B",
       {33, 13, 28},
       {99, 14, 29},
       0,
       86, 271, 50, 200,
       {"FAIL-B", 0, 29, 0, 14, 271, 86, kAnnSmithHash},
       " - Ann Smith failed to rob the bank!\r\n> ... (14 mins) (29 kbytes).\r\n",
       {},
       {" You were caught! You have lost:", "", " 14 minutes!", " 29 kbytes!", "",
        " Crime doesn't (always) pay! Press a key ..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshBoard b;
    b.random.AddAttempt(c.draws);
    b.OpenFiles({Account(kCaller, 100, 300), Account("Bob Brown", 50, 200)});
    const std::string log_before = b.LogText();
    b.caller.Type(c.keys);  // then the line drops at the result's key wait
    EXPECT_FALSE(b.Run(RobberyScreen));

    EXPECT_EQ(b.random.seeds, std::vector<uint32_t>{SeedAt(c.seed_hundredths)});
    EXPECT_EQ(b.random.asked, c.asked);
    EXPECT_EQ(b.door.state.RobAttempts, 1);
    int row = 16;
    for (const std::string& text : c.rows) {
      EXPECT_EQ(b.Row(row), text) << "row " << row;
      ++row;
    }

    records::UserAccount robber = b.OnFile(0), victim = b.OnFile(1);
    EXPECT_EQ(robber.TimeBalance, c.caller_time);
    EXPECT_EQ(robber.KbyteBalance, c.caller_kbytes);
    EXPECT_EQ(victim.TimeBalance, c.victim_time);
    EXPECT_EQ(victim.KbyteBalance, c.victim_kbytes);
    EXPECT_EQ(b.BankBookEntries(), std::vector<BookEntry>{c.entry});
    EXPECT_EQ(b.LogText().substr(log_before.size()), "> 05-Jan 14:20:07" + std::string(c.log));

    if (c.notice.empty()) {
      EXPECT_FALSE(host::FileExists(b.MessagePath()));
    } else {
      std::vector<Message> messages = b.MessagesOnFile();
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].recipient_hash, kBobBrownHash);
      EXPECT_EQ(messages[0].read_flag, 0);
      EXPECT_EQ(messages[0].sender, "Tolvane Computer");
      EXPECT_EQ(messages[0].line1, c.notice[0]);
      EXPECT_EQ(messages[0].line2, c.notice[1]);
      EXPECT_EQ(messages[0].line3, c.notice[2]);
    }
  }
}

TEST_F(RobberyScreenTest, GainsCutByTheCallersMaximumAndAVictimsGainStopsAt65535) {
  // At his maximum of 500 minutes the caller takes 0 minutes from the bank:
  // no minutes line, Dt 0, "(0 mins)" in the log.
  random.AddAttempt({0, 9, 19});
  OpenFiles({Account(kCaller, 500, 300), Account("Bob Brown", 65530, 200)});
  caller.Type("b");
  EXPECT_FALSE(Run(RobberyScreen));
  EXPECT_EQ(Row(16), " Success! You escaped with:");
  EXPECT_EQ(Row(18), " 20 kbytes!");
  EXPECT_EQ(Row(19), "");
  EXPECT_EQ(Row(20), " Press a key ...");
  EXPECT_EQ(BankBookEntries().back(), (BookEntry{"ROB-B", 20, 0, 0, 0, 320, 500, kAnnSmithHash}));
  EXPECT_NE(LogText().find("> ... (0 mins) (20 kbytes)."), std::string::npos);

  // A failed robbery pays the victim past his maximum, but not past 65535,
  // and the robber loses only what the victim gains: 5 of the 11 minutes
  // drawn, so no minute vanishes.
  FreshBoard b;
  b.random.AddAttempt({98, 10, 19});
  b.OpenFiles({Account(kCaller, 100, 300), Account("Bob Brown", 65530, 200)});
  b.caller.Type("ubob\ry");
  EXPECT_FALSE(b.Run(RobberyScreen));
  EXPECT_EQ(b.OnFile(1).TimeBalance, 65535);
  EXPECT_EQ(b.OnFile(1).KbyteBalance, 220);
  EXPECT_EQ(b.OnFile(0).TimeBalance, 95);
  EXPECT_EQ(b.OnFile(0).KbyteBalance, 280);
  EXPECT_EQ(b.MessagesOnFile().back().line3, "Time Gained: 5");
  EXPECT_EQ(b.BankBookEntries().back(), (BookEntry{"FAIL-U", 0, 20, 0, 5, 280, 95, kAnnSmithHash}));
  EXPECT_NE(b.LogText().find("> ... (5 mins) (20 kbytes)."), std::string::npos);
}

TEST_F(RobberyScreenTest, VictimSearchOffersOnlyOthersWhoOptedIn) {
  OpenFiles({Account(kCaller, 100, 300), Account("Bob Brown", 50, 200), Account("Nora Out", 50, 200, 10, false),
             Account("ANN SMITH", 50, 200), Account("Joanne Cole", 50, 200)});
  // "n" is in every name; N to both offers.
  caller.Type("un\rnn");
  EXPECT_FALSE(Run(RobberyScreen));
  const int bob = FirstShown(" Match Found: Bob Brown. Rob? (Y/N/Q):");
  EXPECT_GE(bob, 0);
  EXPECT_GT(FirstShown(" Match Found: Joanne Cole. Rob? (Y/N/Q):"), bob);  // in file order
  EXPECT_EQ(FirstShown("Nora Out"), -1);
  EXPECT_EQ(FirstShown("ANN SMITH"), -1);
  EXPECT_EQ(Row(16), " The chosen user can't be found/robbed. Press a key ...");
  EXPECT_EQ(door.state.RobAttempts, 0);
}

TEST_F(RobberyScreenTest, OfferLineAndWhereEachEndOfTheSearchLeads) {
  struct Case {
    const char* keys;
    const char* row16;
  } cases[] = {
      {"ubob\r", " Match Found: Bob Brown. Rob? (Y/N/Q):"},
      {"ubob\rq", " Rob a (U)ser or rob the (B)ank? [(Q) to Quit] :"},  // Q: the next pass at once
      {"u\r", " The chosen user can't be found/robbed. Press a key ..."},  // empty text: nobody
      {"uann\r", " The chosen user can't be found/robbed. Press a key ..."},  // his own name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    FreshBoard b;
    b.OpenFiles({Account(kCaller, 100, 300), Account("Bob Brown", 50, 200)});
    b.caller.Type(c.keys);
    EXPECT_FALSE(b.Run(RobberyScreen));
    EXPECT_EQ(b.Row(16), c.row16);
    EXPECT_EQ(b.door.state.RobAttempts, 0);
    EXPECT_EQ(b.OnFile(1).TimeBalance, 50);
  }
  OpenFiles({Account(kCaller, 100, 300), Account("Bob Brown", 50, 200)});
  caller.Type("ubob\r");
  EXPECT_FALSE(Run(RobberyScreen));
  EXPECT_EQ(Foreground(16, 15), 11);  // the name in ColorMenuOptionText
  EXPECT_EQ(Foreground(16, 2), door.configuration.ColorStrUpperCase);  // " Match Found: " in ColourText
}

TEST_F(RobberyScreenTest, RefusalsCostNothing) {
  struct Case {
    const char* what;
    uint16_t caller_time, caller_kbytes, victim_time, victim_kbytes;
    const char* keys;
    const char* row16;
    const char* row17;
    bool leaves;  // the screen ends after the key
  } cases[] = {
      {"caller at 14 minutes", 14, 300, 50, 200, "x", " Sorry, You don't have the time or kbytes to attempt a robbery.",
       " Press A key ...", true},
      {"caller at 29 kbytes", 100, 29, 50, 200, "x", " Sorry, You don't have the time or kbytes to attempt a robbery.",
       " Press A key ...", true},
      {"victim at 14 minutes", 15, 30, 14, 200, "ubob\ry", " Bob Brown doesn't have enough time or bytes to be robbed.",
       " Press a key ...", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshBoard b;
    b.OpenFiles({Account(kCaller, c.caller_time, c.caller_kbytes), Account("Bob Brown", c.victim_time, c.victim_kbytes)});
    b.caller.Type(c.keys);
    EXPECT_EQ(b.Run(RobberyScreen), c.leaves);
    EXPECT_EQ(b.Row(16), c.row16);
    EXPECT_EQ(b.Row(17), c.row17);
    EXPECT_EQ(b.door.state.RobAttempts, 0);
    EXPECT_TRUE(b.random.seeds.empty());
    EXPECT_EQ(b.OnFile(0).TimeBalance, c.caller_time);
    EXPECT_EQ(b.OnFile(1).TimeBalance, c.victim_time);
    EXPECT_TRUE(b.BankBookEntries().empty());
  }
}

TEST_F(RobberyScreenTest, LimitOfThreeRefusesTheFifthAttempt) {
  OpenFiles({Account(kCaller, 100, 300)});
  for (int i = 0; i < 4; ++i) {
    random.AddAttempt({98, 0, 0});  // caught each time: 1 minute and 1 kbyte gone
    caller.Type("bx");
  }
  caller.Type("x");
  ASSERT_TRUE(Run(RobberyScreen));
  EXPECT_EQ(Row(16), " Sorry, you have exceeded your maximum rob attempts today.");
  EXPECT_EQ(Row(17), " Press A key ...");
  EXPECT_EQ(door.state.RobAttempts, 4);
  EXPECT_EQ(random.seeds.size(), 4u);
  EXPECT_EQ(BankBookEntries().size(), 4u);
  EXPECT_EQ(OnFile(0).TimeBalance, 96);
  EXPECT_EQ(OnFile(0).KbyteBalance, 296);
  EXPECT_TRUE(caller.script_done());
}

// Other nodes change both accounts while the caller is on the screen: the
// caller's checks see it, and the attempt is applied to both records as they
// stand then.
TEST_F(RobberyScreenTest, WhatOtherNodesChangedMeanwhileCountsAndSurvives) {
  OpenFiles({Account(kCaller, 100, 300), Account("Bob Brown", 50, 200)});
  // Before the screen: the caller was robbed down to 14 minutes elsewhere.
  ChangeOnFile(0, [](records::UserAccount& a) { a.TimeBalance = 14; });
  caller.Type("x");
  ASSERT_TRUE(Run(RobberyScreen));
  EXPECT_EQ(Row(16), " Sorry, You don't have the time or kbytes to attempt a robbery.");

  // Just before the attempt: the victim and the caller are paid elsewhere.
  ChangeOnFile(0, [](records::UserAccount& a) { a.TimeBalance = 100; });
  random.on_seed = [this] {
    ChangeOnFile(1, [](records::UserAccount& a) { a.KbyteBalance += 1000; });
    ChangeOnFile(0, [](records::UserAccount& a) { a.TimeBalance += 40; });
  };
  random.AddAttempt({9, 4, 6});  // success: 5 minutes and 7 kbytes
  caller.Type("ubob\ryxq");
  ASSERT_TRUE(Run(RobberyScreen));
  EXPECT_EQ(OnFile(1).TimeBalance, 45);
  EXPECT_EQ(OnFile(1).KbyteBalance, 1193);
  EXPECT_EQ(OnFile(0).TimeBalance, 145);
  EXPECT_EQ(OnFile(0).KbyteBalance, 307);
  EXPECT_EQ(door.account.TimeBalance, 145);
  EXPECT_EQ(BankBookEntries().back().tbal, 145);
}

TEST(RobberySeed, ChangesWithEveryHundredth) {
  host::DateTime t;
  t.year = 1994;
  t.month = 7;
  t.day = 4;
  t.hour = 23;
  t.minute = 59;
  t.second = 59;
  t.hundredths = 98;
  uint32_t a = RobberySeed(t);
  EXPECT_EQ(RobberySeed(t), a);
  t.hundredths = 99;
  uint32_t b = RobberySeed(t);
  EXPECT_NE(a, b);
  t.day = 5;
  EXPECT_NE(RobberySeed(t), b);
}

TEST(RobBank, SeededSourceRepeatsItsOutcome) {
  // The screen seeds from the clock before each attempt: one clock reading,
  // one outcome.
  host::DateTime t;
  t.hour = 12;
  t.minute = 34;
  t.second = 56;
  t.hundredths = 78;
  UniformRandom first, second;
  first.Seed(RobberySeed(t));
  second.Seed(RobberySeed(t));
  const Robber caller{100, 200, 1000, 2000};
  RobOutcome a = RobBank(first, 33, caller);
  RobOutcome b = RobBank(second, 33, caller);
  EXPECT_EQ(a.succeeded, b.succeeded);
  EXPECT_EQ(a.amounts, b.amounts);
}

}  // namespace
}  // namespace door::between_callers_test
