#include "records/bank_unit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/exit.h"
#include "host/file.h"
#include "support/temp_dir.h"

namespace {

using records::BankUnit;
using records::FileLocking;
using records::JournalAnswer;
using records::JournalProgram;
using records::WorkUnit;
using testing_support::DirectoryNames;
using testing_support::Hex;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// A board whose user file holds three records of two bytes; the front door
// is entered through it as every program does.
class BankUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(users(), Hex("11 11 22 22 44 44"));
    file_.emplace(host::RecordFile::Open(users(), 2, host::Access::ReadWrite));
  }

  std::string users() const { return dir_ / "Tolvane.Dat"; }
  std::string journal() const { return dir_ / "Tolvane.Jnl"; }

  // Answer: the program's answer, its lines kept in said_.
  JournalAnswer Answer(JournalProgram program) {
    return JournalAnswer{program, [this](const std::string& line) { said_.push_back(line); }, "finished"};
  }

  // LockFree: whether another holder (another descriptor, as another
  // program has) could take the user file's lock now.
  bool LockFree() const {
    host::RecordFile other = host::RecordFile::Open(users(), 2, host::Access::ReadWrite);
    const bool free = other.file().TryLockExclusive();
    if (free) other.file().Unlock();
    return free;
  }

  TempDir dir_;
  std::optional<host::RecordFile> file_;
  std::vector<std::string> said_;
};

// What a crash left is finished before the holder reads anything: the
// journal rolled forward and removed, a half-written one removed unread;
// the lock is held for the unit's life.
TEST_F(BankUnitTest, TheConstructorTakesTheLockAndFinishesWhatACrashLeft) {
  WorkUnit left;
  left.SetRecord(users(), 1, Hex("22 22"), Hex("33 33"), FileLocking::NoLock);
  WriteBytes(journal(), left.Encode());
  WriteBytes(journal() + ".~jn", Hex("54 4f 4c"));
  {
    const BankUnit unit(&*file_, journal(), Answer(JournalProgram::kFarlink));
    EXPECT_EQ(ReadBytes(users()), Hex("11 11 33 33 44 44"));
    EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{"Tolvane.Dat"});
    EXPECT_EQ(said_, std::vector<std::string>{"finished"});
    EXPECT_FALSE(LockFree());
  }
  EXPECT_TRUE(LockFree());
  // Nothing left: nothing is said.
  { const BankUnit again(*file_, Answer(JournalProgram::kFarlink)); }
  EXPECT_EQ(said_.size(), 1u);
}

TEST_F(BankUnitTest, ACommitLandsEveryStepAndAnUncommittedUnitNone) {
  {
    BankUnit unit(*file_);
    unit.work().SetRecord(users(), 2, Hex("44 44"), Hex("55 55"), FileLocking::NoLock);
    unit.work().CreateFile(dir_ / "made", Hex("01"));
  }
  EXPECT_EQ(ReadBytes(users()), Hex("11 11 22 22 44 44"));
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{"Tolvane.Dat"});
  BankUnit unit(*file_);
  unit.work().SetRecord(users(), 2, Hex("44 44"), Hex("55 55"), FileLocking::NoLock);
  unit.work().CreateFile(dir_ / "made", Hex("01"));
  unit.Commit();
  EXPECT_EQ(ReadBytes(users()), Hex("11 11 22 22 55 55"));
  EXPECT_EQ(DirectoryNames(dir_.path()), (std::vector<std::string>{"Tolvane.Dat", "made"}));
}

// A unit that cannot be finished ends each program with its own exit code
// and its own lines: the door and setdesk with 5, naming a changed record
// on its screen (the error report names the rest); farlink with 0, every
// failure told on its console and log.
TEST_F(BankUnitTest, EachProgramAnswersAUnitThatCannotBeFinishedWithItsOwnCode) {
  struct Case {
    const char* what;
    JournalProgram program;
    bool damaged;  // a damaged journal left; otherwise a record changed under the unit
    int code;
    const char* said;  // a piece of the line said, or nothing said
  };
  const Case cases[] = {
      {"door, damaged journal", JournalProgram::kDoor, true, 5, nullptr},
      {"door, record changed", JournalProgram::kDoor, false, 5, "Record 1 of "},
      {"farlink, damaged journal", JournalProgram::kFarlink, true, 0, "is damaged"},
      {"farlink, record changed", JournalProgram::kFarlink, false, 0, "Record 1 of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    said_.clear();
    for (const std::string& name : DirectoryNames(dir_.path()))
      if (name != "Tolvane.Dat") std::remove((dir_ / name).c_str());
    if (c.damaged) WriteBytes(journal(), Hex("54 4f 4c 56"));
    int code = -1;
    try {
      BankUnit unit(&*file_, journal(), Answer(c.program));
      unit.work().SetRecord(users(), 1, Hex("99 99"), Hex("33 33"), FileLocking::NoLock);
      unit.Commit();
    } catch (const host::ProgramExit& exit) {
      code = exit.code();
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(code, records::JournalFailureExitCode(c.program));
    if (!c.said) {
      EXPECT_TRUE(said_.empty());
    } else {
      ASSERT_EQ(said_.size(), 1u);
      EXPECT_NE(said_[0].find(c.said), std::string::npos) << said_[0];
    }
    // Nothing of the unit landed, and the lock is let go on the way out.
    EXPECT_EQ(ReadBytes(users()), Hex("11 11 22 22 44 44"));
    EXPECT_TRUE(LockFree());
  }
}

}  // namespace
