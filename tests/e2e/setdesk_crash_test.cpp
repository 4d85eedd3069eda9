// setdesk stopped at each of its file-changing steps in turn while it sorts
// the user file and rewrites the limits table: the file is always the old
// one or the new one (the sort's for whoever next takes its lock), and a
// later run finishes the job and leaves nothing behind.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "bank_business_fixture.h"
#include "host/file.h"
#include "setdesk_session.h"
#include "support/crash_point.h"

namespace {

using namespace setdesk_test;
using testing_support::CrashPoint;
using testing_support::DirectoryNames;
using testing_support::EnvList;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// ShowsOrEnds: true once the screen shows text; false when setdesk ended
// (the crash point stopped it) before it did.
bool ShowsOrEnds(SetdeskSession& s, std::string_view text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    if (s.WaitFor(text, 50)) return true;
    if (!s.process().Running()) return s.WaitFor(text, 0);
  }
  return false;
}

std::vector<uint8_t> Configuration() { return bank_business_e2e::ConfigurationBytes("01-05-2026", 0, 0); }

// The user file before and after the sort: four live accounts (two with
// equal names, whose order must hold) and two marked ones.
struct Accounts {
  std::vector<uint8_t> zed = Account("Zed Adams", kLive, 1), amy = Account("Amy Brown", kLive, 2),
                       bob = Account("Bob Adams", kLive, 3), ann1 = Account("ann lee", kLive, 4),
                       ann2 = Account("ANN LEE", kLive, 5), gone1 = Account("Gone One", kMarked, 6),
                       gone2 = Account("Adam Smith", kMarked, 7);
  std::vector<uint8_t> before = Cat({zed, gone1, ann1, amy, gone2, bob, ann2});
  std::vector<uint8_t> after = Cat({bob, zed, amy, ann1, ann2});
};

// SortAccountsOnce: opens the account manager and sorts; true when the sort
// came to its end on the screen (and setdesk was left), false when setdesk
// was stopped on the way.
bool SortAccountsOnce(const std::string& dir, const EnvList& env) {
  SetdeskSession s(dir, env);
  if (!ShowsOrEnds(s, "Save Without Exit")) return false;
  s.Keys(kLeft);
  if (!ShowsOrEnds(s, "Sort Accounts")) return false;
  Pick(s, 1, 5);
  if (!ShowsOrEnds(s, "Press A Key ..")) return false;
  s.Keys("x");
  ExitWithoutSave(s);
  return true;
}

TEST(SetdeskCrash, TheSortStoppedAtEveryStepLosesAndDuplicatesNoAccount) {
  TempDir scratch;
  CrashPoint cp(scratch.path());
  const Accounts a;
  long points = 0;
  for (long n = 1;; ++n) {
    SCOPED_TRACE("stopped before step " + std::to_string(n));
    TempDir dir;
    WriteBytes(dir / "Tolvane.Cfg", Configuration());
    WriteBytes(dir / "Tolvane.Dat", a.before);
    const bool finished = SortAccountsOnce(dir.path(), cp.Env(n, {dir.path()}));
    if (!cp.Stopped()) {
      EXPECT_TRUE(finished);
      EXPECT_EQ(ReadBytes(dir / "Tolvane.Dat"), a.after);
      break;
    }
    ++points;
    // Stopped: whoever takes the file's lock next (here a program of our
    // own) finds the old file or the sorted one, whole, before it reads.
    {
      host::RecordFile next = host::RecordFile::Open(dir / "Tolvane.Dat", 356, host::Access::ReadWrite);
      host::SharedFileLock lock(next.file());
      const auto left = ReadBytes(dir / "Tolvane.Dat");
      EXPECT_TRUE(left == a.before || left == a.after) << left.size() << " bytes";
    }
    // The next sort finishes the job and cleans up.
    ASSERT_TRUE(SortAccountsOnce(dir.path(), {}));
    EXPECT_EQ(ReadBytes(dir / "Tolvane.Dat"), a.after);
    EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"Tolvane.Cfg", "Tolvane.Dat", "Tolvane.Lck"}));
    ASSERT_LT(n, 50) << "the sort never came to its end";
  }
  EXPECT_GE(points, 3);  // a new copy made, written, synced and renamed
  std::cout << "setdesk sort: " << points << " stop points tried\n";
}

// The table before: level 10 in the first row. The edit gives row 2 level
// 100, which the sort puts first.
std::vector<uint8_t> TableBefore() { return bank_business_e2e::LimitsBytes({{10, 1, 2, 3, 4, 5, 6, 7}}); }
std::vector<uint8_t> TableAfter() {
  return bank_business_e2e::LimitsBytes({{100, 0, 0, 0, 0, 0, 0, 1}, {10, 1, 2, 3, 4, 5, 6, 7}});
}

// EditLimitsOnce: row 2 given level 100 (the other columns kept), then the
// list left: true when setdesk came through, false when it was stopped.
bool EditLimitsOnce(const std::string& dir, const EnvList& env, bool edit) {
  SetdeskSession s(dir, env);
  if (!ShowsOrEnds(s, "Save Without Exit")) return false;
  for (int i = 0; i < 3; ++i) s.Keys(kDown);
  s.Keys(kEnter);
  if (!ShowsOrEnds(s, "Sec     MTime")) return false;
  if (edit) {
    s.Keys(kDown);
    s.Keys(kEnter);
    if (!ShowsOrEnds(s, "Enter User Security Level")) return false;
    s.Retype("100");
    for (int column = 2; column <= 8; ++column) s.Keys(kEnter);
    if (!ShowsOrEnds(s, "Edit User Limits Configuration")) return false;
  }
  s.Esc();
  if (!ShowsOrEnds(s, "Save Without Exit")) return false;
  s.Keys(kUp);
  s.Keys(kEnter);  // Exit Without Save
  return s.Finish() == 0;
}

TEST(SetdeskCrash, TheLimitsRewriteStoppedAtEveryStepLeavesAWholeTable) {
  TempDir scratch;
  CrashPoint cp(scratch.path());
  long points = 0;
  for (long n = 1;; ++n) {
    SCOPED_TRACE("stopped before step " + std::to_string(n));
    TempDir dir;
    WriteBytes(dir / "Tolvane.Cfg", Configuration());
    WriteBytes(dir / "Limits.Cfg", TableBefore());
    const bool finished = EditLimitsOnce(dir.path(), cp.Env(n, {dir.path()}), true);
    if (!cp.Stopped()) {
      EXPECT_TRUE(finished);
      EXPECT_EQ(ReadBytes(dir / "Limits.Cfg"), TableAfter());
      break;
    }
    ++points;
    const auto left = ReadBytes(dir / "Limits.Cfg");
    const bool old_table = left == TableBefore();
    EXPECT_TRUE(old_table || left == TableAfter()) << left.size() << " bytes";
    // The next visit of the list rewrites the table it finds, and a
    // stopped run's new copy is gone.
    ASSERT_TRUE(EditLimitsOnce(dir.path(), {}, false));
    EXPECT_EQ(ReadBytes(dir / "Limits.Cfg"), old_table ? TableBefore() : TableAfter());
    EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"Limits.Cfg", "Tolvane.Cfg"}));
    ASSERT_LT(n, 50) << "the rewrite never came to its end";
  }
  EXPECT_GE(points, 3);
  std::cout << "limits rewrite: " << points << " stop points tried\n";
}

}  // namespace
