// The transfer screen with a scripted caller: the texts, a transfer of each
// unit with every file it changes, the refusals, the recipient search, the
// board question, the save at the opening, the finish and a recipient level
// without limits.

#include "door/screens/transfer_screen.h"

#include "between_callers_fixture.h"
#include "door/session_accounting.h"
#include "host/path.h"

namespace door::between_callers_test {
namespace {

using TransferScreenTest = BetweenCallersTest;

// Ann Smith (level 10, maximum 500 minutes) sends to Bob Brown (level 20,
// maximum 2000 minutes and 9000 kbytes). Bob's space comes from his own
// level: 100 minutes under his 2000, although 1900 is far above Ann's 500.
std::vector<records::UserAccount> TwoCallers() {
  return {BetweenCallersTest::Account("Ann Smith", 100, 300),
          BetweenCallersTest::Account("Bob Brown", 1900, 100, 20)};
}

TEST_F(TransferScreenTest, ScreenTextsAndTheSpaceOffer) {
  door.configuration.ColorMenuOptionText = 13;  // apart from the offer's light cyan
  OpenFiles(TwoCallers());
  caller.Type("bob\ryq");
  ASSERT_TRUE(Run(TransferScreen));
  EXPECT_EQ(Row(5).substr(0, 35), " " + std::string(16, '\xC4') + " Fund(s) Transfer ");
  EXPECT_EQ(Row(7), " FUNDS TRANSFER POLICY : Please note that when transferring Time/KBytes to");
  EXPECT_EQ(Row(8), " another users account, the total of the transfer and whatever funds they might");
  EXPECT_EQ(Row(12), " security levels.");
  EXPECT_EQ(Row(14), " You have 100 minutes and 300 Kbytes available for Transfer.");
  EXPECT_EQ(Row(15), " Bob Brown has space for 100 minutes & 300 Kbytes.");
  EXPECT_EQ(Foreground(15, 2), 13);  // the name in ColorMenuOptionText
  EXPECT_EQ(Row(16), "");
  EXPECT_EQ(Row(17), " Transfer (T)ime or (K)bytes? (Q to Quit):");
  EXPECT_EQ(OnFile(1).TimeBalance, 1900);
  EXPECT_TRUE(BankBookEntries().empty());
  EXPECT_FALSE(host::FileExists(MessagePath()));
}

TEST_F(TransferScreenTest, EachUnitMovesInTheBanksOrder) {
  struct Case {
    const char* keys;
    const char* rows17_18;
    uint16_t sender_time, sender_kbytes, recipient_time, recipient_kbytes;
    BookEntry entry;
    const char* log;
    const char* notice;
  } cases[] = {
      {"bob\ryt025\r", " How much Time to transfer [100 Available] : 025", 75, 300, 1925, 100,
       {"TRANS-T", 0, 0, 0, 25, 0, 75, kAnnSmithHash}, " - Ann Smith Transferred 025 minutes to Bob Brown",
       "Ann Smith Transferred 025 minutes to your account"},
      {"BOB\rYK+40\r",
       // Right after the T/K question, so the line runs on into the next row.
       " Transfer (T)ime or (K)bytes? (Q to Quit):  How many Kbytes to transfer [300 Available] : +40", 100, 260,
       1900, 140, {"TRANS-K", 0, 40, 0, 0, 260, 0, kAnnSmithHash},
       " - Ann Smith Transferred +40 kbytes to Bob Brown", "Ann Smith Transferred +40 kbytes to your account"},
      {"bob\ryt100\r", " How much Time to transfer [100 Available] : 100", 0, 300, 2000, 100,
       {"TRANS-T", 0, 0, 0, 100, 0, 0, kAnnSmithHash}, " - Ann Smith Transferred 100 minutes to Bob Brown",
       "Ann Smith Transferred 100 minutes to your account"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    FreshBoard b;
    b.OpenFiles(TwoCallers());
    b.door.state.SessionLimits = {};
    const std::string log_before = b.LogText();
    b.caller.Type(c.keys);
    ASSERT_TRUE(b.Run(TransferScreen));
    const std::string row17 = b.Row(17);
    EXPECT_EQ(row17.size() < 80 ? row17 : row17 + b.Row(18), c.rows17_18);

    records::UserAccount sender = b.OnFile(0), recipient = b.OnFile(1);
    EXPECT_EQ(sender.TimeBalance, c.sender_time);
    EXPECT_EQ(sender.KbyteBalance, c.sender_kbytes);
    EXPECT_EQ(recipient.TimeBalance, c.recipient_time);
    EXPECT_EQ(recipient.KbyteBalance, c.recipient_kbytes);
    // No daily counter moves, not even the two "transferred today" ones.
    for (const records::UserAccount* a : {&sender, &recipient}) {
      EXPECT_EQ(a->TimeDepositedToday + a->KbytesDepositedToday + a->TimeWithdrawnToday + a->KbytesWithdrawnToday +
                    a->TimeTransferredToday + a->KbytesTransferredToday,
                0);
    }
    // The finish: the sender's account as the file holds it, his own limits.
    EXPECT_EQ(b.door.account.TimeBalance, c.sender_time);
    EXPECT_EQ(b.door.account.KbyteBalance, c.sender_kbytes);
    EXPECT_EQ(b.door.state.SessionLimits, Level10());

    EXPECT_EQ(b.BankBookEntries(), std::vector<BookEntry>{c.entry});
    EXPECT_EQ(b.LogText().substr(log_before.size()), "> 05-Jan 14:20:07" + std::string(c.log) + "\r\n");
    std::vector<Message> messages = b.MessagesOnFile();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].read_flag, 0);
    EXPECT_EQ(messages[0].recipient_hash, kBobBrownHash);
    EXPECT_EQ(messages[0].sender, "Tolvane Computer");
    EXPECT_EQ(messages[0].line1, c.notice);
    EXPECT_EQ(messages[0].line2, "");
    EXPECT_EQ(messages[0].line3, "");
  }
}

TEST_F(TransferScreenTest, RefusedAndEmptyAmountsChangeNothing) {
  struct Case {
    const char* keys;
    const char* row17;  // after the answer
  } cases[] = {
      {"bob\ryt101\rx", " This would exceed maximum transfer amount. Press a key ..."},
      {"bob\ryt-5\rx", " This would exceed maximum transfer amount. Press a key ..."},
      {"bob\ryt200\rx", " This would exceed maximum transfer amount. Press a key ..."},
      {"bob\ryt0\r", " How much Time to transfer [100 Available] : 0"},
      {"bob\ryt\r", " How much Time to transfer [100 Available] :"},
      {"bob\rytabcd", " How much Time to transfer [100 Available] : abc"},  // a three-digit field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    FreshBoard b;
    b.OpenFiles(TwoCallers());
    b.caller.Type(c.keys);
    b.caller.Type("\r");
    ASSERT_TRUE(b.Run(TransferScreen));
    EXPECT_EQ(b.Row(17), c.row17);
    EXPECT_EQ(b.OnFile(0).TimeBalance, 100);
    EXPECT_EQ(b.OnFile(0).KbyteBalance, 300);
    EXPECT_EQ(b.OnFile(1).TimeBalance, 1900);
    EXPECT_EQ(b.OnFile(1).KbyteBalance, 100);
    EXPECT_TRUE(b.BankBookEntries().empty());
    EXPECT_FALSE(host::FileExists(b.MessagePath()));
    EXPECT_EQ(b.LogText().find("Transferred"), std::string::npos);
  }
}

// The room is checked and the credit applied in one locked step on the
// records as they stand at the Enter key: another sender who filled the
// recipient's room, or a robbery that emptied the sender, while the caller
// typed, makes the amount too large, and nothing moves.
TEST_F(TransferScreenTest, RoomShrunkWhileTheCallerTypedIsRefusedAndNothingMoves) {
  struct Case {
    const char* what;
    uint64_t index;
    uint16_t time_meanwhile;
    uint16_t sender_after, recipient_after;
  } cases[] = {
      {"another sender filled the recipient's room", 1, 1990, 100, 1990},
      {"the sender was robbed meanwhile", 0, 20, 20, 1900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshBoard b;
    b.OpenFiles(TwoCallers());
    b.caller.Type("bob\ryt");
    b.caller.Meanwhile([&b, &c] {
      b.ChangeOnFile(c.index, [&c](records::UserAccount& a) { a.TimeBalance = c.time_meanwhile; });
    });
    b.caller.Type("025\rx");
    ASSERT_TRUE(b.Run(TransferScreen));
    EXPECT_EQ(b.Row(17), " This would exceed maximum transfer amount. Press a key ...");
    EXPECT_EQ(b.OnFile(0).TimeBalance, c.sender_after);
    EXPECT_EQ(b.OnFile(1).TimeBalance, c.recipient_after);
    EXPECT_TRUE(b.BankBookEntries().empty());
    EXPECT_FALSE(host::FileExists(b.MessagePath()));
    EXPECT_EQ(b.LogText().find("Transferred"), std::string::npos);
  }
}

TEST_F(TransferScreenTest, ZeroSpaceForASenderWithNothingOrARecipientAboveHisMaximum) {
  struct Case {
    uint16_t sender_time, recipient_time;
    const char* row15;
  } cases[] = {
      {0, 100, " Bob Brown has space for 0 minutes & 300 Kbytes."},
      {100, 2001, " Bob Brown has space for 0 minutes & 300 Kbytes."},
  };
  for (const Case& c : cases) {
    FreshBoard b;
    b.OpenFiles({Account(kCaller, c.sender_time, 300), Account("Bob Brown", c.recipient_time, 100, 20)});
    b.caller.Type("bob\ryt1\rx");
    ASSERT_TRUE(b.Run(TransferScreen));
    EXPECT_EQ(b.Row(15), c.row15);
    EXPECT_EQ(b.Row(17), " This would exceed maximum transfer amount. Press a key ...");
    EXPECT_EQ(b.OnFile(1).TimeBalance, c.recipient_time);
  }
}

TEST_F(TransferScreenTest, SearchNeverOffersTheCallersOwnAccountAndWaitsForEnter) {
  struct Case {
    const char* keys;
  } cases[] = {{"ann\r"}, {"SMITH\rn"}, {"smith\rq"}, {"\r"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    FreshBoard b;
    b.OpenFiles({Account(kCaller, 100, 300), Account("Carl Smith", 10, 10)});
    b.caller.Type(c.keys);
    b.caller.Type("x");   // not Enter: the message stays
    b.caller.Type("\r");
    ASSERT_TRUE(b.Run(TransferScreen));
    EXPECT_TRUE(b.caller.script_done());
    EXPECT_EQ(b.Row(15), " No Matches Found. Press Enter To Exit ...");
    EXPECT_EQ(b.FirstShown("Match Found: Ann Smith"), -1);
  }
  door.configuration.ColorMenuOptionText = 13;
  OpenFiles({Account(kCaller, 100, 300), Account("Carl Smith", 10, 10)});
  caller.Type("smith\r");
  EXPECT_FALSE(Run(TransferScreen));
  EXPECT_EQ(Row(15), " Match Found: Carl Smith (Y/N/Q) ?");
  EXPECT_EQ(Foreground(15, 15), 11);  // light cyan, whatever ColorMenuOptionText is
}

TEST_F(TransferScreenTest, BoardQuestionOnlyWithANetworkList) {
  struct Case {
    bool network_list;
    const char* keys;
    const char* row15;
  } cases[] = {
      {true, "x", " Transfer to account on (A) \"Vey Board\" or (B) another BBS? (A/B):"},
      {true, "xabob\r", " Match Found: Bob Brown (Y/N/Q) ?"},  // x is ignored; A is this board
      {false, "", " Enter Name Of Receiving User :"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    FreshBoard b;
    b.door.configuration.BbsName = records::CountedString<60>("Vey Board");
    b.OpenFiles(TwoCallers());
    testing_support::CurrentDirectoryGuard in_board(b.home.path());
    if (c.network_list) testing_support::WriteText(b.home / "Farlink.Cfg", "");
    b.caller.Type(c.keys);
    EXPECT_FALSE(b.Run(TransferScreen));
    EXPECT_EQ(b.Row(15), c.row15);
  }
}

// The opening writes the caller's account through the one write-back path:
// his unsaved deposit reaches the file, and so does what another node paid
// him meanwhile; the balance line shows both.
TEST_F(TransferScreenTest, OpeningSavesTheCallerWithoutLosingOthersChanges) {
  OpenFiles(TwoCallers());
  door.account.TimeBalance += 10;
  door.account.TimeDepositedToday += 10;
  ChangeOnFile(0, [](records::UserAccount& a) { a.KbyteBalance += 40; });
  caller.Type("bob\ryq");
  ASSERT_TRUE(Run(TransferScreen));
  EXPECT_EQ(Row(14), " You have 110 minutes and 340 Kbytes available for Transfer.");
  EXPECT_EQ(OnFile(0).TimeBalance, 110);
  EXPECT_EQ(OnFile(0).TimeDepositedToday, 10);
  EXPECT_EQ(OnFile(0).KbyteBalance, 340);
}

// A recipient whose level has no limits entry ends the door with the lookup
// failure; EXITINFO.BBS is written back first, since the opening has saved
// the caller's account (with this session's deposits) already.
TEST_F(TransferScreenTest, RecipientLevelWithoutLimitsEndsTheDoorWithTheExitFileWritten) {
  OpenFiles({Account(kCaller, 100, 300), Account("Bob Brown", 50, 50, 300)});
  const std::string exit_path = home / "EXITINFO.BBS";
  testing_support::WriteBytes(exit_path, std::vector<uint8_t>(2363, 0));
  door.exit_file = host::BinaryFile::Open(exit_path, host::Access::ReadWrite);
  door.exit_info.SetExitTimeLeft(33);
  door.account.TimeBalance += 10;
  caller.Type("bob\ry");
  try {
    TransferScreen(door);
    ADD_FAILURE() << "the door went on";
  } catch (const host::ProgramExit& exit) {
    EXPECT_EQ(exit.code(), 0);
  }
  std::string local;
  for (int row = 1; row <= 25; ++row) local += io.LocalScreen().RowText(row) + "\n";
  EXPECT_NE(local.find("Error locating User Limit - Make sure to define a MINIMUM and MAXIMUM"), std::string::npos)
      << local;
  EXPECT_NE(local.find("Bank Limit (Lowest Possible Access & SysOp Access)"), std::string::npos);
  std::vector<uint8_t> exit_bytes = testing_support::ReadBytes(exit_path);
  EXPECT_EQ(U16At(exit_bytes, 1293), 33);
  EXPECT_EQ(OnFile(0).TimeBalance, 110);
  EXPECT_EQ(OnFile(1).TimeBalance, 50);
}

}  // namespace
}  // namespace door::between_callers_test
