#include "records/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "records/fixture.h"
#include "records/text.h"
#include "support/temp_dir.h"

namespace {

using records::FileLocking;
using records::JournalStatus;
using records::WorkUnit;
using records_test::Fixture;
using testing_support::Hex;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// A board of three files and the unit that changes all of them: record 1
// of "accounts" from 22 22 to 33 33, a record appended to "notices", a new
// "receipt" file and the "packet" deleted.
class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir_ / "accounts", Hex("11 11 22 22 44 44"));
    WriteBytes(dir_ / "notices", Hex("aa aa aa"));
    WriteBytes(dir_ / "packet", Hex("01 02 03"));
  }

  WorkUnit Unit() const {
    WorkUnit unit;
    unit.SetRecord(dir_ / "accounts", 1, Hex("22 22"), Hex("33 33"), FileLocking::NoLock)
        .AppendRecord(dir_ / "notices", Hex("bb bb bb"), FileLocking::Lock)
        .CreateFile(dir_ / "receipt", Hex("52 45 54"))
        .DeleteFile(dir_ / "packet");
    return unit;
  }

  void ExpectUnitDone() const {
    EXPECT_EQ(ReadBytes(dir_ / "accounts"), Hex("11 11 33 33 44 44"));
    EXPECT_EQ(ReadBytes(dir_ / "notices"), Hex("aa aa aa bb bb bb"));
    EXPECT_EQ(ReadBytes(dir_ / "receipt"), Hex("52 45 54"));
    EXPECT_FALSE(Exists(dir_ / "packet"));
    EXPECT_FALSE(Exists(journal()));
    // No temporary file is left beside the files.
    EXPECT_EQ(testing_support::DirectoryNames(dir_.path()),
              (std::vector<std::string>{"accounts", "notices", "receipt"}));
  }

  std::string journal() const { return dir_ / "Tolvane.Jnl"; }

  // ExpectRollForwardsTo: the unit's journal rolled forward over each state
  // a crash may have left the file in, always to the one result.
  void ExpectRollForwardsTo(const std::string& file, const WorkUnit& unit, std::initializer_list<const char*> found,
                            const char* result) {
    for (const char* state : found) {
      SCOPED_TRACE(state);
      WriteBytes(dir_ / file, Hex(state));
      WriteBytes(journal(), unit.Encode());
      ASSERT_TRUE(records::RollForwardJournal(journal()));
      EXPECT_EQ(ReadBytes(dir_ / file), Hex(result));
    }
  }

  TempDir dir_;
};

TEST_F(JournalTest, CommitAppliesEveryStepAndRemovesTheJournal) {
  records::JournalOutcome outcome = records::CommitWorkUnit(journal(), Unit());
  ASSERT_EQ(outcome.status, JournalStatus::kDone) << records::JournalFailureText(outcome);
  EXPECT_FALSE(outcome.rolled_forward);
  ExpectUnitDone();
}

// A crash after the journal was written and after any number of its steps,
// and a second crash in the middle of the roll-forward: the roll-forward
// always ends with every step done exactly once.
TEST_F(JournalTest, RollForwardFinishesAfterAnyPrefixOfSteps) {
  const size_t steps = Unit().steps().size();
  for (size_t done = 0; done <= steps; ++done) {
    for (size_t again = 0; again <= steps; ++again) {
      SCOPED_TRACE("steps done " + std::to_string(done) + ", then roll-forward stopped after " +
                   std::to_string(again));
      SetUp();
      WriteBytes(dir_ / "receipt.~jn", Hex("52"));  // a temporary file half written
      std::remove((dir_ / "receipt").c_str());
      WriteBytes(journal(), Unit().Encode());
      // Steps applied by the run that then died, and by a roll-forward that
      // died too, each through a journal of their own.
      WorkUnit first, second;
      for (size_t i = 0; i < done; ++i) first.steps().push_back(Unit().steps()[i]);
      for (size_t i = 0; i < again; ++i) second.steps().push_back(Unit().steps()[i]);
      ASSERT_TRUE(records::CommitWorkUnit(dir_ / "prefix.jnl", first));
      WriteBytes(dir_ / "prefix.jnl", second.Encode());
      ASSERT_TRUE(records::RollForwardJournal(dir_ / "prefix.jnl"));
      records::JournalOutcome outcome = records::RollForwardJournal(journal());
      ASSERT_EQ(outcome.status, JournalStatus::kDone) << records::JournalFailureText(outcome);
      EXPECT_TRUE(outcome.rolled_forward);
      ExpectUnitDone();
    }
  }
}

TEST_F(JournalTest, NoJournalIsNothingToDo) {
  records::JournalOutcome outcome = records::RollForwardJournal(journal());
  EXPECT_EQ(outcome.status, JournalStatus::kDone);
  EXPECT_FALSE(outcome.rolled_forward);
}

// The journal is written first: a commit rolls an earlier run's journal
// forward before its own unit, whose after-images assume it.
TEST_F(JournalTest, CommitFinishesAnEarlierJournalFirst) {
  WriteBytes(journal(), Unit().Encode());
  WorkUnit next;
  next.SetRecord(dir_ / "accounts", 1, Hex("33 33"), Hex("55 55"), FileLocking::NoLock);
  records::JournalOutcome outcome = records::CommitWorkUnit(journal(), next);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome.rolled_forward);
  EXPECT_EQ(ReadBytes(dir_ / "accounts"), Hex("11 11 55 55 44 44"));
  EXPECT_EQ(ReadBytes(dir_ / "notices"), Hex("aa aa aa bb bb bb"));
}

// Roll-forward of one "set record" step, whatever became of the record.
TEST_F(JournalTest, SetRecordFindsItsRecordAndNeverOverwritesAnother) {
  struct Case {
    const char* name;
    const char* file_before;
    const char* file_after;
    bool conflict_when_first_applied;
  };
  const Case cases[] = {
      {"still the before-image", "11 11 22 22 44 44", "11 11 33 33 44 44", false},
      {"already the after-image", "11 11 33 33 44 44", "11 11 33 33 44 44", false},
      // A pack moved it down by one place.
      {"moved", "22 22 44 44", "33 33 44 44", false},
      // Neither image anywhere: in a roll-forward the change landed and was
      // changed again; when first applied, it changed under the unit.
      {"changed since", "11 11 66 66 44 44", "11 11 66 66 44 44", true},
      {"file shorter than the record's place", "11 11", "11 11", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkUnit unit;
    unit.SetRecord(dir_ / "accounts", 1, Hex("22 22"), Hex("33 33"), FileLocking::Lock);
    // Found again by a roll-forward, and by the first application too: the
    // file's own lock was free between the unit's making and its commit.
    WriteBytes(dir_ / "accounts", Hex(c.file_before));
    WriteBytes(journal(), unit.Encode());
    ASSERT_TRUE(records::RollForwardJournal(journal()));
    EXPECT_EQ(ReadBytes(dir_ / "accounts"), Hex(c.file_after));
    EXPECT_FALSE(Exists(journal()));
    WriteBytes(dir_ / "accounts", Hex(c.file_before));
    const records::JournalOutcome outcome = records::CommitWorkUnit(journal(), unit);
    EXPECT_EQ(outcome.status, c.conflict_when_first_applied ? JournalStatus::kConflict : JournalStatus::kDone);
    EXPECT_EQ(ReadBytes(dir_ / "accounts"), Hex(c.file_after));
    EXPECT_FALSE(Exists(journal()));
    std::remove((dir_ / "Tolvane.J01").c_str());
  }
}

// The first application of a unit whose record changed under it (the user
// file read was not the file at the path, say): nothing of the unit lands,
// the record stays as it is, and the unit is kept for the sysop under the
// next free name, never counted as done.
TEST_F(JournalTest, AUnitWhoseRecordChangedUnderItStopsWholeAndIsKept) {
  WriteBytes(dir_ / "accounts", Hex("11 11 66 66 44 44"));
  const WorkUnit unit = Unit();
  for (const char* kept : {"Tolvane.J01", "Tolvane.J02"}) {
    SCOPED_TRACE(kept);
    const records::JournalOutcome outcome = records::CommitWorkUnit(journal(), unit);
    ASSERT_EQ(outcome.status, JournalStatus::kConflict);
    EXPECT_FALSE(outcome);
    EXPECT_EQ(outcome.path(), dir_ / "accounts");
    EXPECT_EQ(outcome.record, 1u);
    EXPECT_EQ(outcome.kept, dir_ / kept);
    EXPECT_EQ(records::JournalFailureText(outcome),
              "\xFA Record 1 of " + (dir_ / "accounts") +
                  " changed under a unit; it was stopped and not counted as done, nothing of it was applied, it is "
                  "kept in " +
                  (dir_ / kept) + " \xFA");
    EXPECT_EQ(ReadBytes(dir_ / "accounts"), Hex("11 11 66 66 44 44"));
    EXPECT_EQ(ReadBytes(dir_ / "notices"), Hex("aa aa aa"));
    EXPECT_EQ(ReadBytes(dir_ / "packet"), Hex("01 02 03"));
    EXPECT_FALSE(Exists(dir_ / "receipt"));
    EXPECT_FALSE(Exists(journal()));
    const std::optional<WorkUnit> decoded = WorkUnit::Decode(ReadBytes(dir_ / kept));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->steps(), unit.steps());
  }
  // A roll-forward never takes the kept units up.
  ASSERT_TRUE(records::RollForwardJournal(journal()));
  EXPECT_EQ(ReadBytes(dir_ / "notices"), Hex("aa aa aa"));
}

// Roll-forward of one "append" step: the record is looked for from the
// place it was to take; an equal record before that place is another one.
TEST_F(JournalTest, AppendRecordIsNeverAppendedTwice) {
  struct Case {
    const char* name;
    const char* file_before;
    const char* file_after;
  };
  const Case cases[] = {
      {"not yet appended", "aa aa aa", "aa aa aa bb bb bb"},
      {"appended", "aa aa aa bb bb bb", "aa aa aa bb bb bb"},
      {"appended, then another after it", "aa aa aa bb bb bb cc cc cc", "aa aa aa bb bb bb cc cc cc"},
      {"a partial record at the end", "aa aa aa bb", "aa aa aa bb bb bb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir_ / "notices", Hex("aa aa aa"));
    WorkUnit unit;
    unit.AppendRecord(dir_ / "notices", Hex("bb bb bb"), FileLocking::Lock);
    WriteBytes(dir_ / "notices", Hex(c.file_before));
    WriteBytes(journal(), unit.Encode());
    ASSERT_TRUE(records::RollForwardJournal(journal()));
    EXPECT_EQ(ReadBytes(dir_ / "notices"), Hex(c.file_after));
  }
  // The same bytes standing before the place the record was to take are an
  // earlier record of their own: the new one is still appended.
  WriteBytes(dir_ / "notices", Hex("bb bb bb"));
  WorkUnit unit;
  unit.AppendRecord(dir_ / "notices", Hex("bb bb bb"), FileLocking::Lock);
  WriteBytes(journal(), unit.Encode());
  ASSERT_TRUE(records::RollForwardJournal(journal()));
  EXPECT_EQ(ReadBytes(dir_ / "notices"), Hex("bb bb bb bb bb bb"));
}

// A record a unit changes twice is one step, from the first before-image
// to the last after-image, so a roll-forward that finds either the record
// as it was or as it ends up does the right thing.
TEST_F(JournalTest, TwoChangesToOneRecordAreOneStep) {
  WorkUnit unit;
  unit.SetRecord(dir_ / "accounts", 1, Hex("22 22"), Hex("33 33"), FileLocking::NoLock)
      .SetRecord(dir_ / "accounts", 2, Hex("44 44"), Hex("45 45"), FileLocking::NoLock)
      .SetRecord(dir_ / "accounts", 1, Hex("33 33"), Hex("35 35"), FileLocking::NoLock);
  ASSERT_EQ(unit.steps().size(), 2u);
  EXPECT_EQ(unit.steps()[0].before, Hex("22 22"));
  EXPECT_EQ(unit.steps()[0].bytes, Hex("35 35"));
  ExpectRollForwardsTo("accounts", unit, {"11 11 22 22 44 44", "11 11 35 35 45 45"}, "11 11 35 35 45 45");
}

// Appends of one unit to one file take the numbers after each other, so two
// equal records (two equal notices) are both kept, also when a crash
// stopped the unit after the first.
TEST_F(JournalTest, AppendsOfOneUnitToOneFileTakeTheirNumbersInTurn) {
  WorkUnit unit;
  unit.AppendRecord(dir_ / "notices", Hex("bb bb bb"), FileLocking::Lock)
      .AppendRecord(dir_ / "notices", Hex("bb bb bb"), FileLocking::Lock);
  ASSERT_EQ(unit.steps().size(), 2u);
  EXPECT_EQ(unit.steps()[0].position, 1u);
  EXPECT_EQ(unit.steps()[1].position, 2u);
  ExpectRollForwardsTo("notices", unit, {"aa aa aa", "aa aa aa bb bb bb", "aa aa aa bb bb bb bb bb bb"},
                       "aa aa aa bb bb bb bb bb bb");
}

// A staged unit: the journal first; the records changed and the new file
// written beside its name; the name only when placed; the journal removed
// last. A stop after any stage is finished by a roll-forward.
TEST_F(JournalTest, AStagedUnitNamesItsNewFilesOnlyWhenPlaced) {
  const WorkUnit unit = Unit();
  ASSERT_TRUE(records::BeginStagedUnitAt(journal(), unit));
  EXPECT_TRUE(Exists(journal()));
  EXPECT_EQ(ReadBytes(dir_ / "accounts"), Hex("11 11 33 33 44 44"));
  EXPECT_EQ(ReadBytes(dir_ / "notices"), Hex("aa aa aa bb bb bb"));
  EXPECT_FALSE(Exists(dir_ / "packet"));
  EXPECT_FALSE(Exists(dir_ / "receipt"));
  EXPECT_EQ(ReadBytes(dir_ / "receipt.~jn"), Hex("52 45 54"));
  EXPECT_EQ(records::UnitDirectories(journal(), unit), std::vector<std::string>{dir_.path()});
  ASSERT_TRUE(records::PlaceStagedFiles(unit));
  EXPECT_EQ(ReadBytes(dir_ / "receipt"), Hex("52 45 54"));
  EXPECT_FALSE(Exists(dir_ / "receipt.~jn"));
  ASSERT_TRUE(records::EndStagedUnitAt(journal()));
  ExpectUnitDone();

  for (int placed = 0; placed < 2; ++placed) {
    SCOPED_TRACE(placed ? "stopped after the files were placed" : "stopped before the files were placed");
    std::remove((dir_ / "receipt").c_str());
    SetUp();
    ASSERT_TRUE(records::BeginStagedUnitAt(journal(), unit));
    if (placed) {
      ASSERT_TRUE(records::PlaceStagedFiles(unit));
    }
    records::JournalOutcome outcome = records::RollForwardJournal(journal());
    ASSERT_EQ(outcome.status, JournalStatus::kDone) << records::JournalFailureText(outcome);
    ExpectUnitDone();
  }
}

TEST_F(JournalTest, CreateFileNeverReplacesAFile) {
  WriteBytes(dir_ / "receipt", Hex("99"));
  WorkUnit unit;
  unit.CreateFile(dir_ / "receipt", Hex("52 45 54"));
  ASSERT_TRUE(records::CommitWorkUnit(journal(), unit));
  EXPECT_EQ(ReadBytes(dir_ / "receipt"), Hex("99"));
}

// The files a unit makes, in the journal's directory and in another, are
// made with the unit, whichever order its steps come in, and a file that
// another program made under the name meanwhile is left alone while the
// rest of the unit is done.
TEST_F(JournalTest, CommitMakesItsFilesInEveryDirectory) {
  TempDir other;
  WriteBytes(other / "taken", Hex("99"));
  WorkUnit unit = Unit();
  unit.CreateFileAt(other / "made", Hex("4d 41 44 45"));
  unit.CreateFileAt(other / "taken", Hex("52"));
  records::JournalOutcome outcome = records::CommitWorkUnitAt(journal(), unit);
  ASSERT_EQ(outcome.status, JournalStatus::kDone) << records::JournalFailureText(outcome);
  ExpectUnitDone();
  EXPECT_EQ(ReadBytes(other / "made"), Hex("4d 41 44 45"));
  EXPECT_EQ(ReadBytes(other / "taken"), Hex("99"));
  EXPECT_EQ(testing_support::DirectoryNames(other.path()), (std::vector<std::string>{"made", "taken"}));
}

// A journal written out by hand: a "delete" step and a "set record" step.
TEST_F(JournalTest, DecodesAHandWrittenJournal) {
  const std::string gone = dir_ / "packet";
  const std::string accounts = dir_ / "accounts";
  Fixture f;
  f.text("TOLVJNL1").hex("02 00 00 00");
  f.hex("04 00");  // delete, no lock
  std::vector<uint8_t> bytes = f.bytes();
  auto u16 = [&bytes](size_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto text = [&bytes](const std::string& t) { bytes.insert(bytes.end(), t.begin(), t.end()); };
  auto hex = [&bytes](const std::string& h) {
    auto b = Hex(h);
    bytes.insert(bytes.end(), b.begin(), b.end());
  };
  u16(gone.size());
  text(gone);
  hex("00 00 00 00 00 00 00 00  00 00 00 00  00 00 00 00");
  hex("01 00");  // set, no lock
  u16(accounts.size());
  text(accounts);
  hex("02 00 00 00 00 00 00 00  02 00 00 00 22 22  02 00 00 00 77 77");
  const uint32_t sum =
      records::NameHash(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(sum >> (8 * i)));

  WriteBytes(journal(), bytes);
  ASSERT_TRUE(records::RollForwardJournal(journal()));
  EXPECT_FALSE(Exists(gone));
  EXPECT_EQ(ReadBytes(accounts), Hex("11 11 77 77 44 44"));

  // Every single byte changed, and every cut, is damage: nothing applied.
  WriteBytes(dir_ / "packet", Hex("01 02 03"));
  WriteBytes(accounts, Hex("11 11 22 22 44 44"));
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::vector<uint8_t> damaged = bytes;
    damaged[i] ^= 0x40;
    EXPECT_FALSE(WorkUnit::Decode(damaged)) << "byte " << i;
    EXPECT_FALSE(WorkUnit::Decode(std::span<const uint8_t>(bytes).first(i))) << "cut at " << i;
  }
  std::vector<uint8_t> damaged = bytes;
  damaged[20] ^= 0x01;
  WriteBytes(journal(), damaged);
  records::JournalOutcome outcome = records::RollForwardJournal(journal());
  EXPECT_EQ(outcome.status, JournalStatus::kDamaged);
  EXPECT_TRUE(Exists(journal()));
  EXPECT_TRUE(Exists(gone));
  EXPECT_EQ(ReadBytes(accounts), Hex("11 11 22 22 44 44"));
  EXPECT_NE(records::JournalFailureText(outcome).find("damaged"), std::string::npos);
}

// The board's directory as the door has it, in capitals, is looked up once
// a run; the journal itself never is. Whenever another process leaves one,
// the next check sees it, and one made here is under the very name every
// other program looks for.
TEST_F(JournalTest, AJournalIsSeenWheneverItAppearsThroughADirectoryInCapitals) {
  const std::string capitals = records::Capitals(dir_.path()) + "/Tolvane.Jnl";
  ASSERT_NE(capitals, journal());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    SetUp();
    records::JournalOutcome none = records::RollForwardJournal(capitals);
    EXPECT_EQ(none.status, JournalStatus::kDone);
    EXPECT_FALSE(none.rolled_forward);
    // Left by a process that stopped after writing it.
    WriteBytes(journal(), Unit().Encode());
    records::JournalOutcome found = records::RollForwardJournal(capitals);
    ASSERT_EQ(found.status, JournalStatus::kDone) << records::JournalFailureText(found);
    EXPECT_TRUE(found.rolled_forward);
    ExpectUnitDone();
  }
  // A unit whose step fails leaves its journal under the exact name, where
  // a program in the board's directory finds it.
  WorkUnit failing;
  failing.SetRecord(dir_ / "missing", 0, Hex("00"), Hex("01"), FileLocking::NoLock);
  EXPECT_EQ(records::CommitWorkUnit(capitals, failing).status, JournalStatus::kFailed);
  EXPECT_TRUE(Exists(journal()));
  WriteBytes(dir_ / "missing", Hex("00"));
  {
    testing_support::CurrentDirectoryGuard in_board(dir_.path());
    ASSERT_TRUE(records::RollForwardJournal("Tolvane.Jnl"));
  }
  EXPECT_EQ(ReadBytes(dir_ / "missing"), Hex("01"));
  EXPECT_FALSE(Exists(journal()));
}

// A directory that is not there yet is looked up again next time, so a
// journal in it, made later, is found.
TEST_F(JournalTest, ADirectoryMissingAtFirstIsLookedUpAgain) {
  const std::string later = records::Capitals(dir_.path()) + "/LATER/Tolvane.Jnl";
  EXPECT_EQ(records::RollForwardJournal(later).status, JournalStatus::kDone);
  ASSERT_EQ(mkdir((dir_ / "later").c_str(), 0755), 0);
  WriteBytes(dir_ / "later/Tolvane.Jnl", Unit().Encode());
  records::JournalOutcome found = records::RollForwardJournal(later);
  ASSERT_EQ(found.status, JournalStatus::kDone) << records::JournalFailureText(found);
  EXPECT_TRUE(found.rolled_forward);
  EXPECT_FALSE(Exists(dir_ / "later/Tolvane.Jnl"));
  EXPECT_EQ(ReadBytes(dir_ / "accounts"), Hex("11 11 33 33 44 44"));
}

TEST_F(JournalTest, AFailedStepLeavesTheJournalForTheNextRun) {
  WorkUnit unit;
  unit.AppendRecord(dir_ / "notices", Hex("bb bb bb"), FileLocking::Lock)
      .SetRecord(dir_ / "missing", 0, Hex("00"), Hex("01"), FileLocking::NoLock);
  records::JournalOutcome outcome = records::CommitWorkUnit(journal(), unit);
  EXPECT_EQ(outcome.status, JournalStatus::kFailed);
  EXPECT_EQ(outcome.path(), dir_ / "missing");
  EXPECT_TRUE(Exists(journal()));
  // Mended: the next roll-forward finishes it, the append still once.
  WriteBytes(dir_ / "missing", Hex("00"));
  ASSERT_TRUE(records::RollForwardJournal(journal()));
  EXPECT_EQ(ReadBytes(dir_ / "missing"), Hex("01"));
  EXPECT_EQ(ReadBytes(dir_ / "notices"), Hex("aa aa aa bb bb bb"));
}

}  // namespace
