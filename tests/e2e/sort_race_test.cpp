// setdesk's account sort against the programs that keep the user file open,
// made deterministic with the crash-point library's pause: farlink INBOUND
// held between two of its units, the maintenance pass held in the middle of
// its run, a door in the bank, and a door started while the sort is held.
// The sort goes into the same file under the bank's locks, so every
// accepted receipt is credited, every account has its pass, and a door's
// record numbers never change under it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "door_start.h"
#include "interbbs_boards.h"
#include "setdesk_session.h"
#include "support/crash_point.h"
#include "support/program_runner.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace {

using door_e2e::kBin;
using interbbs_e2e::Board;
using setdesk_test::Account;
using setdesk_test::Cat;
using setdesk_test::kLive;
using setdesk_test::kMarked;
using setdesk_test::SetdeskSession;
using testing_support::CrashPoint;
using testing_support::PtyOptions;
using testing_support::PtyProcess;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

namespace fs = std::filesystem;

// FirstStep: the number of the first counted step of a traced run whose
// operation is op and whose path ends in suffix; 0 when there is none.
long FirstStep(const std::string& trace, const std::string& op, const std::string& suffix) {
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    long n = 0;
    std::string pid, step_op, path;
    if (!(words >> n >> pid >> step_op >> path)) continue;
    if (step_op == op && path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
      return n;
  }
  return 0;
}

// PausedAtStep: the program reached the pause and the kernel shows it
// stopped. Its output is read meanwhile, so it never waits on a full pty.
bool PausedAtStep(PtyProcess& program, const CrashPoint& cp) {
  for (int waited = 0; waited < door_e2e::kWait * 2; waited += 20) {
    program.ReadSome(20);
    if (!cp.Stopped()) continue;
    std::ifstream stat("/proc/" + std::to_string(program.pid()) + "/stat");
    std::string pid, name, state;
    if (stat >> pid >> name >> state && (state == "T" || state == "t")) return true;
  }
  return false;
}

// HeldElsewhere: another process holds a lock on the file that an
// exclusive one would meet.
bool HeldElsewhere(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  close(fd);
  return held;
}

// BlockedOnLock: the process sits in a blocking lock request (fcntl
// F_OFD_SETLKW), as /proc shows it.
bool BlockedOnLock(pid_t pid, PtyProcess& program) {
  for (int waited = 0; waited < door_e2e::kWait; waited += 20) {
    program.ReadSome(20);
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string fd, command;
    if (in >> number >> fd >> command && number == SYS_fcntl && std::stol(command, nullptr, 16) == F_OFD_SETLKW)
      return true;
  }
  return false;
}

std::vector<std::string> Names(const std::vector<uint8_t>& users) {
  std::vector<std::string> names;
  for (size_t at = 0; at + 356 <= users.size(); at += 356)
    names.push_back(std::string(users.begin() + static_cast<long>(at) + 82,
                                users.begin() + static_cast<long>(at) + 82 + users[at + 81]));
  return names;
}

// StartSort: setdesk up in the home, the account manager's Sort Accounts
// chosen.
void StartSort(SetdeskSession& s) {
  setdesk_test::OpenAccountManager(s);
  setdesk_test::Pick(s, 1, 5);
  ASSERT_TRUE(s.WaitFor("Please Wait")) << s.Dump();
}

void EndSort(SetdeskSession& s) {
  ASSERT_TRUE(s.WaitFor("Press A Key ..", door_e2e::kWait)) << s.Dump();
  s.Keys("x");
  setdesk_test::ExitWithoutSave(s);
}

PtyOptions Raw(std::vector<std::string> argv, testing_support::EnvList env, const std::string& cwd) {
  return {.argv = std::move(argv), .env = std::move(env), .working_directory = cwd, .raw = true, .separate_stderr = true};
}

// Five accounts out of order, one marked for deletion: the sort moves
// Zed Adams from record 0 to record 1.
std::vector<uint8_t> UnsortedUsers() {
  return Cat({Account("Zed Adams", kLive, 0, 0), Account("Gone Now", kMarked, 5, 5), Account("Amy Brown", kLive, 7, 7),
              Account("Bob Adams", kLive, 3, 3), Account("Cy Young", kLive, 9, 9)});
}
const std::vector<std::string> kSorted = {"Bob Adams", "Zed Adams", "Amy Brown", "Cy Young"};

constexpr int kPackets = 300;

Board InboundBoard(const std::string& dir) {
  fs::remove_all(dir);
  Board b = interbbs_e2e::MakeBoard(dir, "Beta BBS", 20, {});
  WriteBytes(b.home + "Tolvane.Dat", UnsortedUsers());
  for (int i = 0; i < kPackets; ++i) {
    const int32_t id = 0x1000 + i;
    WriteBytes(b.inbound + "/" + interbbs_e2e::PacketNameOf(id) + ".XFR",
               interbbs_e2e::TransferBytes("JOHN DOE", "ZED ADAMS", 1, 0, id));
  }
  return b;
}

// farlink is held just after its first unit has ended (its journal
// removed) and the sort is started. When farlink held the user file's lock
// there, the sort waits for it; else it runs at once while farlink still
// has the file open. Either way, once farlink has gone on to its end,
// every receipt it sent back accepted has been credited to Zed Adams,
// wherever the sort put him.
TEST(SortRace, FarlinkHeldBetweenTwoUnitsLosesNoCredit) {
  TempDir root, scratch;
  CrashPoint cp(scratch.path());
  const std::string trace = scratch / "trace";
  cp.Trace(trace);
  {
    const Board t = InboundBoard(root / "trace");
    auto run = testing_support::RunProgram({.argv = {kBin + "/farlink", "INBOUND"},
                                            .env = cp.Env(0, {t.home, t.inbound, t.netmail}),
                                            .working_directory = t.home,
                                            .timeout_ms = 120000});
    ASSERT_TRUE(run.exited && run.code == 0) << run.output;
  }
  const long unit_done = FirstStep(trace, "unlink", "/Tolvane.Jnl");
  ASSERT_GT(unit_done, 0);

  const Board b = InboundBoard(root / "b");
  PtyProcess farlink(Raw({kBin + "/farlink", "INBOUND"}, cp.Pause(unit_done + 1, {b.home, b.inbound, b.netmail}), b.home));
  ASSERT_TRUE(PausedAtStep(farlink, cp)) << farlink.Output();
  const bool farlink_holds_the_user_file = HeldElsewhere(b.home + "Tolvane.Dat");

  SetdeskSession s(b.home);
  StartSort(s);
  if (!farlink_holds_the_user_file) {
    ASSERT_TRUE(s.WaitFor("Press A Key ..", door_e2e::kWait)) << s.Dump();
    EXPECT_EQ(Names(ReadBytes(b.home + "Tolvane.Dat")), kSorted);
  }
  farlink.Signal(SIGCONT);
  auto status = farlink.WaitForExit(120000);
  ASSERT_TRUE(status && status->exited) << farlink.Output();
  EXPECT_EQ(status->code, 0) << farlink.Output();
  EXPECT_EQ(farlink.Output().find("Runtime error"), std::string::npos) << farlink.Output();
  EndSort(s);

  const std::vector<uint8_t> users = ReadBytes(b.home + "Tolvane.Dat");
  ASSERT_EQ(Names(users), kSorted);
  int accepted = 0, refused = 0;
  for (const std::string& name : testing_support::DirectoryNames(b.home)) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".RET") continue;
    (ReadBytes(b.home + name).at(673) == 1 ? accepted : refused) += 1;
  }
  EXPECT_EQ(accepted + refused, kPackets);
  EXPECT_GT(accepted, 0);
  EXPECT_EQ(testing_support::U16(users, 356 + 339), accepted);  // Zed Adams's minutes
  std::printf("farlink held after step %ld (%s the user file's lock): %d accepted, %d refused\n", unit_done,
              farlink_holds_the_user_file ? "holding" : "not holding", accepted, refused);
  // The others as they were.
  EXPECT_EQ(testing_support::U16(users, 339), 3);
  EXPECT_EQ(testing_support::U16(users, 2 * 356 + 339), 7);
  EXPECT_EQ(testing_support::U16(users, 3 * 356 + 339), 9);
  EXPECT_FALSE(fs::exists(b.home + "Tolvane.Jnl"));
  EXPECT_FALSE(fs::exists(b.home + "Tolvane.Dat.pack"));
}

// The maintenance held in the middle of its pass, just before its first
// write to the user file: the sort says so and sorts nothing until the pass
// has ended; then every account has had its pass (interest paid, the day's
// counters cleared) and the file is sorted.
TEST(SortRace, AMaintenanceHeldMidPassIsWaitedForAndEveryAccountHasItsPass) {
  TempDir root, scratch;
  CrashPoint cp(scratch.path());
  const std::string trace = scratch / "trace";
  cp.Trace(trace);
  auto set_up = [](const std::string& home) {
    fs::remove_all(home);
    fs::create_directories(home);
    WriteBytes(home + "/Tolvane.Cfg", bank_business_e2e::ConfigurationBytes("01-05-2026", 10, 0));
    WriteBytes(home + "/Limits.Cfg", bank_business_e2e::LimitsBytes({{10, 5000, 5000, 100, 1000, 1000, 100, 10}}));
    // 40 accounts from "User 40" down to "User 01", each 100 minutes and
    // every daily counter at 5.
    std::vector<std::vector<uint8_t>> records;
    for (int i = 40; i >= 1; --i) {
      std::vector<uint8_t> r = Account("User " + std::string(i < 10 ? "0" : "") + std::to_string(i), kLive, 0, 100);
      for (size_t at = 341; at <= 351; at += 2) testing_support::Put16(r, at, 5);
      records.push_back(r);
    }
    WriteBytes(home + "/Tolvane.Dat", Cat(records));
  };
  auto maintenance = [](const std::string& home, testing_support::EnvList env) {
    env.emplace_back("TOLVN", home + "/");
    return Raw({kBin + "/tolvane", "/M"}, std::move(env), home);
  };
  {
    const std::string home = root / "trace";
    set_up(home);
    PtyProcess counted(maintenance(home, cp.Env(0, {home})));
    auto status = counted.WaitForExit(120000);
    ASSERT_TRUE(status && status->exited && status->code == 0) << counted.ErrorOutput();
  }
  const long first_write = FirstStep(trace, "write", "/Tolvane.Dat");
  ASSERT_GT(first_write, 0);

  const std::string home = root / "b";
  set_up(home);
  const std::vector<uint8_t> before = ReadBytes(home + "/Tolvane.Dat");
  PtyProcess pass(maintenance(home, cp.Pause(first_write, {home})));
  ASSERT_TRUE(PausedAtStep(pass, cp)) << pass.ErrorOutput();

  SetdeskSession s(home);
  StartSort(s);
  ASSERT_TRUE(s.WaitFor("The maintenance is running", door_e2e::kWait)) << s.Dump();
  EXPECT_EQ(ReadBytes(home + "/Tolvane.Dat"), before);
  pass.Signal(SIGCONT);
  auto status = pass.WaitForExit(120000);
  ASSERT_TRUE(status && status->exited) << pass.ErrorOutput();
  EXPECT_EQ(status->code, 0) << pass.ErrorOutput();
  EndSort(s);

  const std::vector<uint8_t> users = ReadBytes(home + "/Tolvane.Dat");
  ASSERT_EQ(users.size(), 40 * 356u);
  for (size_t i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Names(users)[i], "User " + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1));
    EXPECT_EQ(testing_support::U16(users, i * 356 + 339), 110);
    for (size_t at = 341; at <= 351; at += 2) EXPECT_EQ(testing_support::U16(users, i * 356 + at), 0);
  }
}

class DoorBoard {
 public:
  DoorBoard() {
    WriteBytes(home() + "Tolvane.Cfg", bank_business_e2e::ConfigurationBytes(door_e2e::TodayText(), 0, 0));
    WriteBytes(home() + "Limits.Cfg", bank_business_e2e::LimitsBytes({{10, 1000, 1000, 100, 1000, 1000, 100, 10}}));
    WriteBytes(home() + "Tolvane.Dat", UnsortedUsers());
    fs::create_directories(drop());
    EXPECT_TRUE(door_e2e::WriteDropFiles(drop(), {"--name", "Zed Adams", "--minutes", "40"}));
  }
  std::string home() const { return dir_.path() + "/"; }
  std::string drop() const { return dir_ / "node1"; }

 private:
  TempDir dir_;
};

// A door in the bank: the sort says so and sorts nothing, also when the
// sysop gives up with Esc; once the door has ended, it runs.
TEST(SortRace, ASortWhileADoorIsInTheBankWaitsForItsEnd) {
  DoorBoard board;
  const std::vector<uint8_t> before = ReadBytes(board.home() + "Tolvane.Dat");
  PtyProcess door(door_e2e::DoorOptions(board.home(), board.drop()));
  testing_support::VtermScreen screen;
  ASSERT_TRUE(door_e2e::AtMainMenu(door, screen));

  {
    SetdeskSession s(board.home());
    StartSort(s);
    ASSERT_TRUE(s.WaitFor("Callers are in the bank", door_e2e::kWait)) << s.Dump();
    s.Esc();
    ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
    EXPECT_FALSE(s.ScreenHas("Press A Key ..")) << s.Dump();
    EXPECT_EQ(ReadBytes(board.home() + "Tolvane.Dat"), before);
    setdesk_test::ExitWithoutSave(s);
  }
  SetdeskSession s(board.home());
  StartSort(s);
  ASSERT_TRUE(s.WaitFor("Callers are in the bank", door_e2e::kWait)) << s.Dump();
  EXPECT_EQ(ReadBytes(board.home() + "Tolvane.Dat"), before);
  ASSERT_TRUE(door.Write("q"));
  auto status = door.WaitForExit(door_e2e::kWait);
  ASSERT_TRUE(status && status->exited) << door.ErrorOutput();
  EXPECT_EQ(status->code, 0);
  EndSort(s);
  EXPECT_EQ(Names(ReadBytes(board.home() + "Tolvane.Dat")), kSorted);
}

// A door started while the sort is held in its copy-back waits for the
// doors' byte, and then finds its caller where the sort put him.
TEST(SortRace, ADoorStartedDuringASortWaitsAndFindsItsCallerSorted) {
  DoorBoard board;
  TempDir scratch;
  CrashPoint cp(scratch.path());
  SetdeskSession s(board.home(), cp.Pause(1, {board.home() + "Tolvane.Dat.pack~"}));
  StartSort(s);
  ASSERT_TRUE(PausedAtStep(s.process(), cp));

  PtyProcess door(door_e2e::DoorOptions(board.home(), board.drop()));
  ASSERT_TRUE(BlockedOnLock(door.pid(), door)) << door.ErrorOutput();
  s.process().Signal(SIGCONT);
  EndSort(s);
  testing_support::VtermScreen screen;
  ASSERT_TRUE(door_e2e::AtMainMenu(door, screen));
  ASSERT_TRUE(door.Write("q"));
  auto status = door.WaitForExit(door_e2e::kWait);
  ASSERT_TRUE(status && status->exited) << door.ErrorOutput();
  const std::vector<uint8_t> users = ReadBytes(board.home() + "Tolvane.Dat");
  EXPECT_EQ(Names(users), kSorted);
  // No account was added for a caller the door could not find.
  EXPECT_EQ(users.size(), 4 * 356u);
}

// Defence in depth: a user file put in place by a rename (as an older sort
// did) under a door in the bank. The door's record numbers would be stale,
// so its next locked change (the account's write-back at Q) stops with the
// journal's failure report and writes nothing into either file.
TEST(SortRace, ADoorWhoseUserFileWasReplacedStopsAndWritesNothing) {
  DoorBoard board;
  PtyProcess door(door_e2e::DoorOptions(board.home(), board.drop()));
  testing_support::VtermScreen screen;
  ASSERT_TRUE(door_e2e::AtMainMenu(door, screen));
  const std::vector<uint8_t> replacement = Cat({Account("Bob Adams", kLive, 3, 3), Account("Zed Adams", kLive, 0, 0)});
  WriteBytes(board.home() + "Replacement.Dat", replacement);
  ASSERT_EQ(std::rename((board.home() + "Replacement.Dat").c_str(), (board.home() + "Tolvane.Dat").c_str()), 0);
  ASSERT_TRUE(door.Write("q"));
  auto status = door.WaitForExit(door_e2e::kWait);
  ASSERT_TRUE(status && status->exited) << door.ErrorOutput();
  EXPECT_NE(status->code, 0);
  EXPECT_NE(door.ErrorOutput().find("journal"), std::string::npos) << door.ErrorOutput();
  EXPECT_NE(door.ErrorOutput().find("Tolvane.Dat"), std::string::npos) << door.ErrorOutput();
  EXPECT_EQ(ReadBytes(board.home() + "Tolvane.Dat"), replacement);
}

}  // namespace
