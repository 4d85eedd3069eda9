#include "setup/account_sort.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/exit.h"
#include "host/file.h"
#include "records/journal.h"
#include "support/temp_dir.h"

namespace setup {
namespace {

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// A record by hand: mark at 80, counted name at 81, a tag in KbyteBalance.
std::vector<uint8_t> Record(const std::string& name, uint8_t mark, uint8_t tag) {
  std::vector<uint8_t> b(356, 0x20);
  b[80] = mark;
  b[81] = static_cast<uint8_t>(name.size());
  for (size_t i = 0; i < name.size(); ++i) b[82 + i] = static_cast<uint8_t>(name[i]);
  b[337] = tag;
  return b;
}

std::vector<uint8_t> Cat(const std::vector<std::vector<uint8_t>>& rs) {
  std::vector<uint8_t> all;
  for (const auto& r : rs) all.insert(all.end(), r.begin(), r.end());
  return all;
}

TEST(AccountSort, OrderStabilityAndRemoval) {
  auto zed = Record("Zed Adams", 0x1A, 1), amy = Record("Amy Brown", 0x1A, 2), bob = Record("Bob Adams", 0x1A, 3);
  EXPECT_EQ(SortedAccountBytes(Cat({zed, amy, bob})), Cat({bob, zed, amy}));
  // A marked Adam Smith behind a live John Smith is removed.
  auto john = Record("John Smith", 0x1A, 4), adam = Record("Adam Smith", 0xFF, 5);
  EXPECT_EQ(SortedAccountBytes(Cat({john, adam})), Cat({john}));
  // Equal keys keep their order; a single word is both keys.
  auto a1 = Record("ann lee", 0x1A, 6), a2 = Record("ANN LEE", 0x1A, 7), solo = Record("Cher", 0x1A, 8);
  EXPECT_EQ(SortedAccountBytes(Cat({a2, solo, a1})), Cat({solo, a2, a1}));
  // All marked: nothing; a partial record at the end is not carried.
  EXPECT_TRUE(SortedAccountBytes(Cat({adam, adam})).empty());
  auto partial = Cat({amy, zed});
  partial.resize(partial.size() + 100, 0x41);
  EXPECT_EQ(SortedAccountBytes(partial), Cat({zed, amy}));
  // Any mark but 0xFF is live, as the door treats it.
  auto odd = Record("Odd Mark", 0x00, 9);
  EXPECT_EQ(SortedAccountBytes(Cat({odd})), Cat({odd}));
}

TEST(AccountSort, LongNamesAreOrderedByEveryCharacter) {
  // Names that agree beyond the first 24 characters of the surname or the
  // first 8 of the first name, in either letter case, and names that are
  // the start of another.
  struct Case {
    std::vector<std::string> names;  // in file order
    std::vector<size_t> sorted;      // indexes into names
  };
  const std::string s24 = "Abcdefghijklmnopqrstuvwx";  // 24 characters
  const std::vector<Case> cases = {
      {{"A " + s24 + "zz", "B " + s24 + "ZY", "C " + s24 + "z"}, {2, 1, 0}},
      {{"Firstname9 Lee", "FIRSTNAME1 lee", "Firstnam Lee"}, {2, 1, 0}},
      {{"Ann " + s24, "Ann " + s24.substr(0, 23), "Ann " + s24 + "a"}, {1, 0, 2}},
      {{std::string("Ann B\0", 7), "Ann B", std::string("Ann B\0x", 8)}, {1, 0, 2}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<uint8_t>> records, expected;
    for (size_t i = 0; i < c.names.size(); ++i)
      records.push_back(Record(c.names[i], 0x1A, static_cast<uint8_t>(i)));
    for (size_t i : c.sorted) expected.push_back(records[i]);
    EXPECT_EQ(SortedAccountBytes(Cat(records)), Cat(expected)) << c.names[0];
  }
}

TEST(AccountSort, ADamagedLengthByteIsClampedNotReadPastTheRecord) {
  auto damaged = Record("X", 0x1A, 1);
  damaged[81] = 255;  // 255 characters claimed: all within the record
  EXPECT_EQ(SortedAccountBytes(damaged), damaged);
}

// The sort goes back into the same file: a program holding it open reads
// the sorted records at its next lock, from the file at the path.
TEST(AccountSort, SortUserFileSortsInPlaceAndLeavesNothingElse) {
  TempDir dir;
  testing_support::CurrentDirectoryGuard here(dir.path());
  auto zed = Record("Zed Adams", 0x1A, 1), bob = Record("Bob Adams", 0x1A, 3), gone = Record("Gone Now", 0xFF, 2);
  WriteBytes(dir / "Tolvane.Dat", Cat({zed, gone, bob}));
  host::RecordFile held = host::RecordFile::Open("Tolvane.Dat", 356, host::Access::ReadWrite);
  struct stat before {};
  ASSERT_EQ(stat("Tolvane.Dat", &before), 0);
  EXPECT_EQ(SortUserFile("Tolvane.Dat", "Tolvane.Lck").status, SortStatus::kSorted);
  EXPECT_EQ(ReadBytes(dir / "Tolvane.Dat"), Cat({bob, zed}));
  struct stat after {};
  ASSERT_EQ(stat("Tolvane.Dat", &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  {
    host::SharedFileLock lock(held.file());
    EXPECT_EQ(held.Count(), 2u);
  }
  EXPECT_EQ(testing_support::DirectoryNames(dir.path()), (std::vector<std::string>{"Tolvane.Dat", "Tolvane.Lck"}));
  // A missing file is a failure that names it, not the end of setdesk.
  const SortOutcome missing = SortUserFile("Missing.Dat", "Tolvane.Lck");
  EXPECT_EQ(missing.status, SortStatus::kOpenFailed);
  EXPECT_EQ(missing.failure.ErrorNumber(), ENOENT);
  EXPECT_EQ(missing.failure.Text(), "open Missing.Dat: No such file or directory");
}

// Each lock another program holds stops the try at once, with its reason,
// and nothing is sorted; everything the try took is let go again.
TEST(AccountSort, ATryMeetingAHeldLockSortsNothingAndSaysWhy) {
  TempDir dir;
  testing_support::CurrentDirectoryGuard here(dir.path());
  auto zed = Record("Zed Adams", 0x1A, 1), bob = Record("Bob Adams", 0x1A, 3);
  const auto unsorted = Cat({zed, bob});
  WriteBytes(dir / "Tolvane.Dat", unsorted);
  WriteBytes(dir / "Tolvane.Lck", {});
  struct Case {
    const char* what;
    uint64_t byte;  // of Tolvane.Lck, or none for the user file's lock
    host::LockMode mode;
    SortStatus status;
  };
  constexpr uint64_t kUserFile = ~uint64_t{0};
  const Case cases[] = {
      {"a maintenance pass", 0, host::LockMode::Exclusive, SortStatus::kMaintenanceRunning},
      {"a door", 1, host::LockMode::Shared, SortStatus::kCallersInBank},
      {"a unit of farlink's", kUserFile, host::LockMode::Exclusive, SortStatus::kUserFileBusy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      host::BinaryFile locks = host::BinaryFile::Open("Tolvane.Lck", host::Access::ReadWrite);
      host::RecordFile users = host::RecordFile::Open("Tolvane.Dat", 356, host::Access::ReadWrite);
      host::ByteLock byte(locks, c.byte == kUserFile ? 0 : c.byte);
      if (c.byte == kUserFile) {
        users.file().LockExclusive();
      } else {
        ASSERT_TRUE(byte.Try(c.mode));
      }
      EXPECT_EQ(SortUserFile("Tolvane.Dat", "Tolvane.Lck").status, c.status);
      EXPECT_EQ(ReadBytes(dir / "Tolvane.Dat"), unsorted);
      // What the try took it let go: the other bytes are free.
      for (uint64_t other : {uint64_t{0}, uint64_t{1}}) {
        if (other == c.byte) continue;
        host::ByteLock free(locks, other);
        EXPECT_TRUE(free.Try(host::LockMode::Exclusive)) << "byte " << other;
      }
      if (c.byte == kUserFile) users.file().Unlock();
    }
    ASSERT_EQ(SortUserFile("Tolvane.Dat", "Tolvane.Lck").status, SortStatus::kSorted);
    EXPECT_EQ(ReadBytes(dir / "Tolvane.Dat"), Cat({bob, zed}));
    WriteBytes(dir / "Tolvane.Dat", unsorted);
  }
}

TEST(AccountSort, AUnitLeftHalfDoneIsFinishedBeforeTheRecordsMove) {
  // A door stopped after journalling a credit to Zed, record 0, before it
  // wrote it: the sort finishes the unit first, so the credit lands on Zed.
  TempDir dir;
  testing_support::CurrentDirectoryGuard here(dir.path());
  auto zed = Record("Zed Adams", 0x1A, 1), bob = Record("Bob Adams", 0x1A, 3);
  auto credited = Record("Zed Adams", 0x1A, 9);
  WriteBytes(dir / "Tolvane.Dat", Cat({zed, bob}));
  records::WorkUnit unit;
  unit.SetRecord("Tolvane.Dat", 0, zed, credited, records::FileLocking::NoLock);
  WriteBytes(dir / "Tolvane.Jnl", unit.Encode());
  EXPECT_EQ(SortUserFile("Tolvane.Dat", "Tolvane.Lck").status, SortStatus::kSorted);
  EXPECT_EQ(ReadBytes(dir / "Tolvane.Dat"), Cat({bob, credited}));
  EXPECT_EQ(testing_support::DirectoryNames(dir.path()), (std::vector<std::string>{"Tolvane.Dat", "Tolvane.Lck"}));
}

}  // namespace
}  // namespace setup
