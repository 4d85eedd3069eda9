// The caller's account write-back: only this session's own changes reach
// the file, applied to the record as it is now.

#include "door/account_write_back.h"

#include <gtest/gtest.h>

#include "door/door.h"
#include "door_fixture.h"
#include "doorkit/scripted_caller.h"
#include "host/clock.h"
#include "records/user_file.h"
#include "support/record_bytes.h"
#include "support/temp_dir.h"

namespace door {
namespace {

using records::UserAccount;

UserAccount Account(uint16_t time, uint16_t kbytes) {
  UserAccount a = records::NewDoorAccount("Ann Smith", 10, true);
  a.TimeBalance = time;
  a.KbyteBalance = kbytes;
  return a;
}

TEST(MergeSessionChanges, AppliesOnlyTheSessionsDeltasToTheFreshRecord) {
  struct Case {
    const char* what;
    uint16_t fresh, base, mine, expected;
  } cases[] = {
      {"nobody else wrote", 100, 100, 130, 130},
      {"no session change keeps another's credit", 150, 100, 100, 150},
      {"both changes count", 150, 100, 90, 140},
      {"a withdrawal past 0 on the fresh record stops at 0", 5, 100, 80, 0},
      {"a gain past 65535 stops there", 65530, 100, 120, 65535},
      {"cleared by the maintenance meanwhile", 0, 30, 40, 10},
  };
  for (const Case& c : cases) {
    UserAccount fresh = Account(c.fresh, c.fresh);
    UserAccount base = Account(c.base, c.base);
    UserAccount mine = Account(c.mine, c.mine);
    fresh.TimeDepositedToday = c.fresh;
    base.TimeDepositedToday = c.base;
    mine.TimeDepositedToday = c.mine;
    fresh.KbytesTransferredToday = c.fresh;
    base.KbytesTransferredToday = c.base;
    mine.KbytesTransferredToday = c.mine;
    UserAccount out = MergeSessionChanges(fresh, base, mine);
    EXPECT_EQ(out.TimeBalance, c.expected) << c.what;
    EXPECT_EQ(out.KbyteBalance, c.expected) << c.what;
    EXPECT_EQ(out.TimeDepositedToday, c.expected) << c.what;
    EXPECT_EQ(out.KbytesTransferredToday, c.expected) << c.what;
  }
}

TEST(MergeSessionChanges, OtherFieldsTakeTheSessionsValueOnlyWhenItChangedThem) {
  UserAccount base = Account(0, 0);
  UserAccount fresh = base;
  UserAccount mine = base;
  fresh.SecurityLevel = 50;  // the sysop changed it in setdesk
  fresh.RobberyAllowed = 0;
  fresh.DeletedMark = records::kDeletedAccountMark;
  UserAccount out = MergeSessionChanges(fresh, base, mine);
  EXPECT_EQ(out.SecurityLevel, 50);
  EXPECT_EQ(out.RobberyAllowed, 0);
  EXPECT_EQ(out.DeletedMark, records::kDeletedAccountMark);

  mine.SecurityLevel = 20;  // the session set it
  out = MergeSessionChanges(fresh, base, mine);
  EXPECT_EQ(out.SecurityLevel, 20);
}

class WriteBackFile : public ::testing::Test {
 protected:
  WriteBackFile()
      : clock_(host::DateTime{2026, 1, 5, 10, 0, 0}),
        caller_(clock_),
        io_(clock_, caller_.Opener()),
        door_(io_, clock_, random_) {
    path_ = dir_ / "Tolvane.Dat";
    host::RecordFile f = host::RecordFile::Create(path_, UserAccount::kSize);
    records::AppendAccount(f, Account(1, 1));
    records::AppendAccount(f, Account(100, 200));
    f.Close();
    door_.user_file = records::OpenUserFile(path_);
    door_.state.CurrentAccountIndex = 1;
    door_.account = records::ReadAccount(door_.user_file, 1);
    door_.account_base = door_.account;
  }

  // Another node or farlink changes the record through its own handle.
  void OtherProgramChanges(int time_delta) {
    host::RecordFile other = records::OpenUserFile(path_);
    records::UpdateAccount(other, 1, [&](UserAccount& a) { a.TimeBalance = static_cast<uint16_t>(a.TimeBalance + time_delta); });
  }

  UserAccount OnFile() {
    host::RecordFile f = records::OpenUserFile(path_);
    return records::ReadAccount(f, 1);
  }

  testing_support::TempDir dir_;
  std::string path_;
  host::FakeClock clock_;
  doorkit::ScriptedCaller caller_;
  UniformRandom random_;
  doorkit::DoorIo io_;
  Door door_;
};

TEST_F(WriteBackFile, ACreditMadeDuringTheSessionSurvivesTheSave) {
  door_.account.TimeBalance -= 30;  // the caller withdrew 30 minutes
  door_.account.TimeWithdrawnToday += 30;
  OtherProgramChanges(+25);  // a transfer to him meanwhile
  SaveCallerAccount(door_);
  UserAccount saved = OnFile();
  EXPECT_EQ(saved.TimeBalance, 100 - 30 + 25);
  EXPECT_EQ(saved.TimeWithdrawnToday, 30);
  EXPECT_EQ(saved.KbyteBalance, 200);
  EXPECT_EQ(door_.account.TimeBalance, saved.TimeBalance);

  // A second save writes nothing twice: the session has no new changes.
  OtherProgramChanges(+5);
  SaveCallerAccount(door_);
  EXPECT_EQ(OnFile().TimeBalance, 100 - 30 + 25 + 5);
  EXPECT_EQ(OnFile().TimeWithdrawnToday, 30);
  // The neighbouring record is untouched.
  host::RecordFile f = records::OpenUserFile(path_);
  EXPECT_EQ(records::ReadAccount(f, 0).TimeBalance, 1);
}

TEST_F(WriteBackFile, RefreshShowsOthersChangesAndKeepsTheUnsavedOnes) {
  door_.account.KbyteBalance += 50;  // unsaved deposit
  OtherProgramChanges(+7);
  RefreshCallerAccount(door_);
  EXPECT_EQ(door_.account.TimeBalance, 107);
  EXPECT_EQ(door_.account.KbyteBalance, 250);
  EXPECT_EQ(OnFile().KbyteBalance, 200);  // nothing written
  SaveCallerAccount(door_);
  EXPECT_EQ(OnFile().KbyteBalance, 250);
  EXPECT_EQ(OnFile().TimeBalance, 107);
}

}  // namespace
}  // namespace door

namespace door_testing {
namespace {

uint16_t U16At(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

// A dropped line after a save point: the bank and the BBS must agree on the
// deposit, or the minutes exist twice (in the account and in the session).
TEST(SavePoints, ASavedAccountAndEXITINFOAgreeWhenTheLineDropsAfterwards) {
  struct Case {
    const char* what;
    const char* keys;  // the save point; the line drops at its next wait
  } cases[] = {
      {"bank statistics", "s"},
      {"user listing", "u"},
      {"transfer screen opening", "t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorBoard board;
    Caller caller;  // 40 minutes left, 20 used today
    board.WriteFiles(caller);
    records::UserAccount account = records::NewDoorAccount(caller.name, 10, true);
    board.AddAccount(account);
    const std::string exitinfo_before = board.ExitInfoOnFile();
    // The first tick takes one minute, the deposit 20.
    board.caller.Idle(100).Type("d").Type("t").Type("20\r").Idle(100).Type(c.keys).Idle(100).HangUp();
    EXPECT_EQ(board.Run(), 0);

    EXPECT_EQ(board.AccountOnFile(0).TimeBalance, 20);
    EXPECT_EQ(board.AccountOnFile(0).TimeDepositedToday, 20);
    const std::string exitinfo = board.ExitInfoOnFile();
    ASSERT_EQ(exitinfo.size(), 2363u);
    EXPECT_EQ(U16At(exitinfo, 1293), 19);
    EXPECT_EQ(static_cast<int16_t>(U16At(exitinfo, 721)), 41);
    // Every byte but the two changed fields is as the BBS wrote it.
    for (size_t i = 0; i < exitinfo.size(); ++i) {
      if (i == 1293 || i == 1294 || i == 721 || i == 722) continue;
      ASSERT_EQ(exitinfo[i], exitinfo_before[i]) << "offset " << i;
    }
    EXPECT_EQ(board.LogText().find("exited"), std::string::npos);
  }
}

// The chat writes EXITINFO.BBS for the chat program; the account goes with
// it, or a line dropped after the chat would leave the BBS without the
// deposited minutes and the bank without the deposit.
TEST(SavePoints, TheChatsWriteBackSavesTheAccountWithIt) {
  DoorBoard board;
  board.configuration.ExternalChat = "/bin/true";
  Caller caller;
  board.WriteFiles(caller);
  board.AddAccount(records::NewDoorAccount(caller.name, 10, true));
  board.caller.Idle(100).Type("d").Type("t").Type("20\r").Idle(100).TypeLocal("\x1b" "c").Idle(100).HangUp();
  EXPECT_EQ(board.Run(), 0);
  EXPECT_EQ(board.caller.suspends(), 1);  // the chat program ran
  EXPECT_EQ(U16At(board.ExitInfoOnFile(), 1293), 19);
  EXPECT_EQ(board.AccountOnFile(0).TimeBalance, 20);
  EXPECT_EQ(board.AccountOnFile(0).TimeDepositedToday, 20);
}

// A new caller's time can run out at the robbery question, before his
// account exists: no record is his yet, so none is written (record 0 is
// another caller's), and EXITINFO.BBS still gets the minute charged.
TEST(SavePoints, TimeRunningOutBeforeTheAccountExistsWritesNoAccount) {
  for (bool other_accounts : {false, true}) {
    SCOPED_TRACE(other_accounts ? "another caller's account is record 0" : "no user file yet");
    DoorBoard board;
    Caller caller;
    caller.name = "New Caller";
    caller.minutes_left = 1;
    board.WriteFiles(caller);
    std::vector<uint8_t> accounts_before;
    if (other_accounts) {
      board.AddAccount(records::NewDoorAccount("Ann Smith", 10, true));
      accounts_before = testing_support::ReadBytes(board.Path("Tolvane.Dat"));
    }
    board.caller.Idle(100).Type("y");
    EXPECT_EQ(board.Run(), 0);
    EXPECT_NE(board.caller.output().find("Time Expired."), std::string::npos);
    EXPECT_EQ(testing_support::ReadBytes(board.Path("Tolvane.Dat")), accounts_before);
    const std::string exitinfo = board.ExitInfoOnFile();
    EXPECT_EQ(U16At(exitinfo, 1293), 0);
    EXPECT_EQ(static_cast<int16_t>(U16At(exitinfo, 721)), 21);
  }
}

// A deposit is saved, with EXITINFO.BBS, as part of the transaction: a line
// dropped right after it leaves the account, the exit file and the bank
// book agreeing on the 20 minutes that moved.
TEST(SavePoints, ADepositIsSavedWithTheExitFileSoADroppedLineLeavesThemAgreeing) {
  DoorBoard board;
  Caller caller;
  board.WriteFiles(caller);
  board.AddAccount(records::NewDoorAccount(caller.name, 10, true));
  board.caller.Idle(100).Type("d").Type("t").Type("20\r").Idle(100).HangUp();
  EXPECT_EQ(board.Run(), 0);
  testing_support::VtermScreen seen;
  board.FeedCallerScreen(seen);
  EXPECT_NE(seen.RowText(6).find("[***19] Mins"), std::string::npos);  // the deposit was made
  const std::string exitinfo = board.ExitInfoOnFile();
  EXPECT_EQ(U16At(exitinfo, 1293), 19);                        // 40, less the first minute and the 20
  EXPECT_EQ(static_cast<int16_t>(U16At(exitinfo, 721)), 41);   // 20 used before, 1 charged, 20 deposited
  const records::UserAccount account = board.AccountOnFile(0);
  EXPECT_EQ(account.TimeBalance, 20);
  EXPECT_EQ(account.TimeDepositedToday, 20);
  const std::vector<uint8_t> book = testing_support::ReadBytes(board.Path("BankBook.Dat"));
  ASSERT_EQ(book.size(), 2 * 130u);
  EXPECT_EQ(book[130 + 97], 5);  // "DEP-T"
  EXPECT_EQ(std::string(book.begin() + 130 + 98, book.begin() + 130 + 103), "DEP-T");
  EXPECT_EQ(testing_support::U16(book, 130 + 89), 20);  // Dt
  EXPECT_EQ(testing_support::U16(book, 130 + 95), 20);  // TBal
}

}  // namespace
}  // namespace door_testing
