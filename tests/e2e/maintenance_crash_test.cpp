// The daily maintenance stopped at each of its file-changing steps in turn
// (the stored date, every account, the packs of the messages and of the
// pending transfers), then run again to its end with /M: no account and no
// unread message or unacknowledged transfer is lost or found twice, every
// read message and acknowledged transfer is gone, and no file is left that
// the board did not have, apart from the pass's lock file.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "bank_business_fixture.h"
#include "support/crash_point.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"

namespace bank_business_e2e {
namespace {

using testing_support::CrashPoint;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteBytes;

const std::string kBin = TOLVANE_BIN_DIR;

using testing_support::FilledRecords;
const std::vector<bool> kMessagesRead = {true, false, true, false, false, true, false};
const std::vector<bool> kTransfersDone = {false, true, true, false, true};

std::vector<uint8_t> Messages() {
  return FilledRecords(370, kMessagesRead, [](std::vector<uint8_t>& r, bool done) { r[81] = done ? 1 : 0; });
}
std::vector<uint8_t> Transfers() {
  return FilledRecords(678, kTransfersDone,
                 [](std::vector<uint8_t>& r, bool done) { Put32(r, 674, done ? 0xFFFFFFFFu : 0x12345678u); });
}

// Kept: the fill bytes (0x40 + i) of the records left, in file order.
std::vector<int> Kept(const std::vector<uint8_t>& file, size_t size) {
  std::vector<int> kept;
  for (size_t at = 0; at + size <= file.size(); at += size) kept.push_back(file[at + 1] - 0x40);
  return kept;
}
std::vector<int> NotDone(const std::vector<bool>& done) {
  std::vector<int> left;
  for (size_t i = 0; i < done.size(); ++i)
    if (!done[i]) left.push_back(static_cast<int>(i));
  return left;
}

const std::vector<std::string> kNames = {"Ann Smith", "Bob Jones", "Cy Young"};

void SetUpBoard(const std::string& home) {
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  WriteBytes(home + "Tolvane.Cfg", ConfigurationBytes("01-05-2026", 10, 0));
  WriteBytes(home + "Limits.Cfg", LimitsBytes({{10, 5000, 5000, 100, 1000, 1000, 100, 10}}));
  WriteBytes(home + "Tolvane.Dat", AccountBytes({{kNames[0], 7, 100, 10, 5},
                                                 {kNames[1], 8, 200, 10, 5},
                                                 {kNames[2], 9, 300, 10, 5}}));
  WriteBytes(home + "BankMsg.Dat", Messages());
  WriteBytes(home + "Farlink.Dat", Transfers());
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(MaintenanceCrashEndToEnd, EveryStopOfThePassAndItsPacksLeavesABoardARunFinishes) {
  TempDir scratch, board;
  const std::string home = board / "home/";
  CrashPoint cp(scratch.path());
  long stops = 0;
  for (long n = 1;; ++n) {
    SCOPED_TRACE("stopped before step " + std::to_string(n));
    SetUpBoard(home);
    testing_support::EnvList env = cp.Env(n, {home});
    env.emplace_back("TOLVN", home);
    auto stopped = RunProgram({.argv = {kBin + "/tolvane", "/M"}, .env = env, .working_directory = home});
    if (!cp.Stopped()) {
      ASSERT_TRUE(stopped.exited) << stopped.output;
      break;
    }
    ++stops;
    auto rerun = RunProgram({.argv = {kBin + "/tolvane", "/M"}, .env = {{"TOLVN", home}}, .working_directory = home});
    ASSERT_TRUE(rerun.exited && rerun.code == 0) << rerun.output;

    const std::vector<uint8_t> users = ReadBytes(home + "Tolvane.Dat");
    ASSERT_EQ(users.size(), kNames.size() * 356);
    for (size_t i = 0; i < kNames.size(); ++i) {
      EXPECT_EQ(Counted(users, i * 356 + 81), kNames[i]);
      EXPECT_EQ(U16(users, i * 356 + 337), 7 + i);  // kbytes: no interest on them
      EXPECT_EQ(U16(users, i * 356 + 345), 0);      // the day's counters cleared
    }
    EXPECT_EQ(Kept(ReadBytes(home + "BankMsg.Dat"), 370), NotDone(kMessagesRead));
    EXPECT_EQ(Kept(ReadBytes(home + "Farlink.Dat"), 678), NotDone(kTransfersDone));
    EXPECT_EQ(Names(home), (std::set<std::string>{"BankMsg.Dat", "Farlink.Dat", "Limits.Cfg", "TOLVANE.LOG",
                                                  "Tolvane.Cfg", "Tolvane.Dat", "Tolvane.Lck"}));
  }
  EXPECT_GT(stops, 5);
  std::cout << "maintenance crash points tried: " << stops << "\n";
}

}  // namespace
}  // namespace bank_business_e2e
