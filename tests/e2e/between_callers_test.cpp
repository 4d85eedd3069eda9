// Two callers on one board through the real door: a transfer and its bank
// notice, a message between them, the caller's record credited by another
// process while he is in the door, and a line dropped right after a
// robbery. What the callers see is read through libvterm; the files are read
// back at the offsets of their layouts.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bank_business_fixture.h"
#include "door_start.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace between_callers_e2e {
namespace {

using bank_business_e2e::AccountBytes;
using bank_business_e2e::ConfigurationBytes;
using bank_business_e2e::Counted;
using bank_business_e2e::LimitsBytes;
using bank_business_e2e::PutCounted;
using bank_business_e2e::U16;
using door_e2e::AtMainMenu;
using door_e2e::DoorOptions;
using door_e2e::kWait;
using door_e2e::TodayText;
using door_e2e::WriteDropFiles;
using testing_support::PtyOptions;
using testing_support::PtyProcess;
using testing_support::ReadBytes;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::U32;
using testing_support::VtermScreen;
using testing_support::WaitForScreenText;
using testing_support::WriteBytes;

// Name hashes of the names in capitals (CRC-32, reflected polynomial, start
// 0xFFFFFFFF, no final inversion), worked out apart from the door.
constexpr uint32_t kAnnSmithHash = 0x30C6F59E;
constexpr uint32_t kBobBrownHash = 0x9178D00E;

// Offsets of the records' fields.
constexpr size_t kAccountSize = 356, kKbyteBalance = 337, kTimeBalance = 339, kTimeDepositedToday = 345;
constexpr size_t kBookSize = 130;
constexpr size_t kMessageSize = 370;

struct Board {
  TempDir dir;
  std::string home = dir.path() + "/";
  std::string drop = dir.path() + "/node1/";

  Board() {
    EXPECT_EQ(system(("mkdir -p '" + drop + "'").c_str()), 0);
    std::vector<uint8_t> config = ConfigurationBytes(TodayText(), 0, 0);  // so that no maintenance runs
    PutCounted(config, 286, home + "TOLVANE.LOG");
    WriteBytes(home + "Tolvane.Cfg", config);
    WriteBytes(home + "Limits.Cfg", LimitsBytes({{10, 500, 5000, 100, 1000, 1000, 100, 10}}));
    WriteBytes(home + "Tolvane.Dat", AccountBytes({{"Ann Smith", 300, 100, 10, 0}, {"Bob Brown", 200, 50, 10, 0}}));
  }

  // Caller: the drop files for him, then the door on a terminal of its own
  // as a remote caller's line.
  std::unique_ptr<PtyProcess> Caller(const std::string& name) {
    EXPECT_TRUE(WriteDropFiles(drop, {"--name", name, "--port", "1", "--minutes", "60"}));
    return std::make_unique<PtyProcess>(DoorOptions(home, drop));
  }

  std::vector<uint8_t> Accounts() const { return ReadBytes(home + "Tolvane.Dat"); }
  std::vector<uint8_t> BankBook() const { return ReadBytes(home + "BankBook.Dat"); }
  std::vector<uint8_t> Messages() const { return ReadBytes(home + "BankMsg.Dat"); }
  std::string Log() const { return ReadText(home + "TOLVANE.LOG"); }
};

int Finish(PtyProcess& door) {
  auto status = door.WaitForExit(20000);
  EXPECT_TRUE(status && status->exited) << door.Output() << door.ErrorOutput();
  return status && status->exited ? status->code : -1;
}

TEST(BetweenCallers, TransferNoticeAndMessageBetweenTwoCallers) {
  Board board;
  {
    auto ann = board.Caller("Ann Smith");
    VtermScreen s;
    ASSERT_TRUE(AtMainMenu(*ann, s));
    STEP(*ann, s, "t", "Enter Name Of Receiving User :");
    STEP(*ann, s, "bob\r", "Match Found: Bob Brown (Y/N/Q) ?");
    STEP(*ann, s, "y", "Transfer (T)ime or (K)bytes? (Q to Quit):");
    EXPECT_TRUE(s.Find(" Bob Brown has space for 100 minutes & 300 Kbytes.")) << s.Dump();
    STEP(*ann, s, "t", "How much Time to transfer [100 Available] :");
    STEP(*ann, s, "025\r", "Make A Transaction");
    EXPECT_TRUE(s.Find("Time Balance            [***75]")) << s.Dump();
    ASSERT_TRUE(ann->Write("q"));
    EXPECT_EQ(Finish(*ann), 0);
  }
  std::vector<uint8_t> accounts = board.Accounts();
  EXPECT_EQ(U16(accounts, kTimeBalance), 75);
  EXPECT_EQ(U16(accounts, kAccountSize + kTimeBalance), 75);
  EXPECT_NE(board.Log().find(" - Ann Smith Transferred 025 minutes to Bob Brown\r\n"), std::string::npos);
  std::vector<uint8_t> book = board.BankBook();
  ASSERT_EQ(book.size(), 2 * kBookSize);  // the creation record and Ann's entry
  EXPECT_EQ(U32(book, kBookSize + 81), kAnnSmithHash);
  EXPECT_EQ(Counted(book, kBookSize + 97), "TRANS-T");
  EXPECT_EQ(U16(book, kBookSize + 91), 25);  // Wt
  EXPECT_EQ(U16(book, kBookSize + 95), 75);  // TBal
  std::vector<uint8_t> messages = board.Messages();
  ASSERT_EQ(messages.size(), kMessageSize);
  EXPECT_EQ(messages[81], 0);
  EXPECT_EQ(U32(messages, 82), kBobBrownHash);
  EXPECT_EQ(Counted(messages, 86), "Tolvane Computer");
  EXPECT_EQ(Counted(messages, 127), "Ann Smith Transferred 025 minutes to your account");

  // Bob's next start shows the notice and marks it read; he writes to
  // "ann smith" in small letters.
  {
    auto bob = board.Caller("Bob Brown");
    VtermScreen s;
    ASSERT_TRUE(WaitForScreenText(*bob, s, "You Find These Messages Carved In The Vey ...", kWait)) << s.Dump();
    ASSERT_TRUE(WaitForScreenText(*bob, s, "Press A Key ...", kWait)) << s.Dump();
    EXPECT_TRUE(s.Find(" Tolvane Computer Sent You This Message ...")) << s.Dump();
    EXPECT_TRUE(s.Find(" Ann Smith Transferred 025 minutes to your account")) << s.Dump();
    STEP(*bob, s, "x", "Make A Transaction");
    EXPECT_EQ(board.Messages().at(81), 1);
    STEP(*bob, s, "m", "Enter UserName To Write To:");
    STEP(*bob, s, "ann smith\r", "Match Found: Ann Smith. Send A Message? (Y/N/Q):");
    STEP(*bob, s, "y", " 1)");
    STEP(*bob, s, "Hi Ann\r", " 2)");
    STEP(*bob, s, "\r", " 3)");
    STEP(*bob, s, "\r", "Make A Transaction");
    ASSERT_TRUE(bob->Write("q"));
    EXPECT_EQ(Finish(*bob), 0);
  }
  messages = board.Messages();
  ASSERT_EQ(messages.size(), 2 * kMessageSize);
  EXPECT_EQ(messages[kMessageSize + 81], 0);
  EXPECT_EQ(U32(messages, kMessageSize + 82), kAnnSmithHash);
  EXPECT_EQ(Counted(messages, kMessageSize + 86), "Bob Brown");
  EXPECT_EQ(Counted(messages, kMessageSize + 127), "Hi Ann");
  EXPECT_EQ(board.BankBook().size(), 2 * kBookSize);  // only Ann has an entry

  // Ann Smith finds it.
  {
    auto ann = board.Caller("Ann Smith");
    VtermScreen s;
    ASSERT_TRUE(WaitForScreenText(*ann, s, "Press A Key ...", kWait)) << s.Dump();
    EXPECT_TRUE(s.Find(" Bob Brown Sent You This Message ...")) << s.Dump();
    EXPECT_TRUE(s.Find(" Hi Ann")) << s.Dump();
    STEP(*ann, s, "x", "Make A Transaction");
    ASSERT_TRUE(ann->Write("q"));
    EXPECT_EQ(Finish(*ann), 0);
  }
  EXPECT_EQ(board.Messages().at(kMessageSize + 81), 1);
}

// Another process credits Ann's record while she is in the door; her own
// deposit of the session is added to what the file holds when she quits.
TEST(BetweenCallers, ACreditWhileTheCallerIsInTheDoorSurvivesHisQuit) {
  Board board;
  auto ann = board.Caller("Ann Smith");
  VtermScreen s;
  ASSERT_TRUE(AtMainMenu(*ann, s));
  STEP(*ann, s, "d", "Kbytes :");
  STEP(*ann, s, "t", "How much Time to deposit");
  STEP(*ann, s, "10\r", "[**110]");

  std::vector<uint8_t> accounts = board.Accounts();
  bank_business_e2e::Put16(accounts, kTimeBalance, U16(accounts, kTimeBalance) + 40);
  bank_business_e2e::Put16(accounts, kKbyteBalance, U16(accounts, kKbyteBalance) + 7);
  WriteBytes(board.home + "Tolvane.Dat", accounts);

  ASSERT_TRUE(ann->Write("q"));
  EXPECT_EQ(Finish(*ann), 0);
  accounts = board.Accounts();
  EXPECT_EQ(U16(accounts, kTimeBalance), 150);  // 100, her 10, the other's 40
  EXPECT_EQ(U16(accounts, kKbyteBalance), 307);
  EXPECT_EQ(U16(accounts, kTimeDepositedToday), 10);
  EXPECT_EQ(U16(accounts, kAccountSize + kTimeBalance), 50);
}

// The line drops while the robbery's result waits for a key: both accounts,
// the bank book, both log lines and the victim's notice agree.
TEST(BetweenCallers, ALineDroppedAfterARobberyLeavesBothAccountsConsistent) {
  Board board;
  auto ann = board.Caller("Ann Smith");
  VtermScreen s;
  ASSERT_TRUE(AtMainMenu(*ann, s));
  STEP(*ann, s, "r", "Rob a (U)ser or rob the (B)ank? [(Q) to Quit] :");
  STEP(*ann, s, "u", "Enter name of user to rob (full or partial):");
  STEP(*ann, s, "bob\r", "Match Found: Bob Brown. Rob? (Y/N/Q):");
  STEP(*ann, s, "y", "ress a key ...");
  const bool succeeded = s.Find(" Success! You escaped with:").has_value();
  EXPECT_TRUE(succeeded || s.Find(" You were caught! You have lost:")) << s.Dump();
  ann->HangUp();
  EXPECT_EQ(Finish(*ann), 0);

  std::vector<uint8_t> accounts = board.Accounts();
  const int ann_minutes = U16(accounts, kTimeBalance) - 100, ann_kbytes = U16(accounts, kKbyteBalance) - 300;
  const int bob_minutes = U16(accounts, kAccountSize + kTimeBalance) - 50;
  const int bob_kbytes = U16(accounts, kAccountSize + kKbyteBalance) - 200;
  EXPECT_EQ(ann_minutes, -bob_minutes);
  EXPECT_EQ(ann_kbytes, -bob_kbytes);
  EXPECT_NE(ann_kbytes, 0);
  EXPECT_EQ(ann_minutes > 0, succeeded);

  std::vector<uint8_t> book = board.BankBook();
  ASSERT_EQ(book.size(), 2 * kBookSize);
  EXPECT_EQ(Counted(book, kBookSize + 97), succeeded ? "ROB-U" : "FAIL-U");
  const int moved_minutes = succeeded ? U16(book, kBookSize + 89) : -U16(book, kBookSize + 91);
  const int moved_kbytes = succeeded ? U16(book, kBookSize + 85) : -U16(book, kBookSize + 87);
  EXPECT_EQ(moved_minutes, ann_minutes);
  EXPECT_EQ(moved_kbytes, ann_kbytes);
  EXPECT_EQ(U16(book, kBookSize + 93), U16(accounts, kKbyteBalance));
  EXPECT_EQ(U16(book, kBookSize + 95), U16(accounts, kTimeBalance));

  const std::string amounts = "> ... (" + std::to_string(std::abs(ann_minutes)) + " mins) (" +
                              std::to_string(std::abs(ann_kbytes)) + " kbytes).\r\n";
  const std::string log = board.Log();
  EXPECT_NE(log.find(std::string(succeeded ? " - Ann Smith successfully robbed Bob Brown\r\n"
                                           : " - Ann Smith failed to rob Bob Brown\r\n") +
                     amounts),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("exited"), std::string::npos);

  std::vector<uint8_t> messages = board.Messages();
  ASSERT_EQ(messages.size(), kMessageSize);
  EXPECT_EQ(U32(messages, 82), kBobBrownHash);
  EXPECT_EQ(Counted(messages, 208),
            std::string(succeeded ? "Kbytes Stolen: " : "Kbytes Gained: ") + std::to_string(std::abs(ann_kbytes)));
  EXPECT_EQ(Counted(messages, 289),
            std::string(succeeded ? "Time Stolen: " : "Time Gained: ") + std::to_string(std::abs(ann_minutes)));
}

}  // namespace
}  // namespace between_callers_e2e
