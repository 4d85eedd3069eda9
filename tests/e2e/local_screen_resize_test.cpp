// The door's local screen on the sysop's terminal, resized: the notice
// while it is smaller than 80x25, and the whole screen again once it is
// large enough.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "bank_business_fixture.h"
#include "door_start.h"
#include "support/pty_process.h"
#include "support/record_bytes.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace {

using testing_support::PtyProcess;
using testing_support::TempDir;
using testing_support::VtermScreen;
using testing_support::WriteBytes;

// Board: a home directory with its files and a drop directory below it.
struct Board {
  TempDir dir;
  // Declared after dir because members are initialised in order and both paths are built from it.
  // The trailing slash matters: file names are appended directly, as in home + "Tolvane.Cfg".
  std::string home = dir.path() + "/";
  std::string drop = dir.path() + "/node1/";
  Board() {
    // A check that returns early cannot be used in a constructor, so a failure here is recorded
    // and the set-up goes on.
    EXPECT_EQ(mkdir(drop.c_str(), 0755), 0);
    WriteBytes(home + "Tolvane.Cfg", bank_business_e2e::ConfigurationBytes(door_e2e::TodayText(), 0, 0));
    WriteBytes(home + "Limits.Cfg", bank_business_e2e::LimitsBytes({{10, 500, 5000, 100, 1000, 1000, 100, 10}}));
    WriteBytes(home + "Tolvane.Dat", testing_support::AccountBytes({{"John Doe", 5, 7, 10, 0}}));
  }
};

// Console: the sysop's terminal of a remote session (TOLVN_LOCAL), a
// pseudo-terminal read on a thread of its own so the door never blocks on
// it; what arrived is fed to a libvterm screen on demand.
class Console {
 public:
  // If no pseudo-terminal can be opened, name_ stays empty and no thread starts; the test checks
  // the name before it uses the console.
  Console() {
    char name[128];
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    // Programs started later do not inherit either end; the door is given the terminal by name
    // instead.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    name_ = name;
    // The size is set before the door can open the terminal, so its first screen is drawn at
    // 80x25.
    Resize(25, 80);
    thread_ = std::thread([this] { Read(); });
  }
  ~Console() {
    // The order matters: the reader uses master_ until it has ended, so the descriptors are closed
    // only after the join. The poll timeout in Read bounds the wait.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  const std::string& name() const { return name_; }
  // Rows come first here, while the door's notice names the columns first: Resize(20, 70) is
  // reported as 70x20.
  void Resize(int rows, int columns) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  // Shows: true once the screen shows text (bounded wait).
  bool Shows(VtermScreen& screen, const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(door_e2e::kWait);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        // The lock covers only the hand-over, not the sleep, so the reader can go on draining.
        // Each byte is fed once and then dropped, so successive calls need the same screen object
        // to keep what was drawn earlier.
        std::lock_guard<std::mutex> hold(mutex_);
        screen.FeedUtf8(bytes_);
        bytes_.clear();
      }
      if (testing_support::ScreenContains(screen, text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  void Read() {
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      // The 50 ms timeout brings the loop back to stop_ even when the terminal is silent.
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        std::lock_guard<std::mutex> hold(mutex_);
        bytes_.append(buffer, static_cast<size_t>(n));
      }
    }
  }
  int master_ = -1;
  // Held open though nothing here reads it: with no slave end open, the master reports a hang-up
  // and Read would spin without waiting.
  int slave_ = -1;
  std::string name_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string bytes_;
  std::thread thread_;
};

TEST(DoorLocalScreen, TheSysopsConsoleOfARemoteSessionIsWatchedToo) {
  Board board;
  Console console;
  ASSERT_FALSE(console.name().empty());
  ASSERT_TRUE(door_e2e::WriteDropFiles(board.drop, {"--name", "John Doe", "--port", "1"}));
  testing_support::PtyOptions options = door_e2e::DoorOptions(board.home, board.drop);
  options.env.push_back({"TOLVN_LOCAL", console.name()});
  PtyProcess door(options);
  // caller follows the door's own pseudo-terminal and local follows the console; only the console
  // is resized below.
  VtermScreen caller, local;
  ASSERT_TRUE(door_e2e::AtMainMenu(door, caller));
  ASSERT_TRUE(console.Shows(local, "Make A Transaction")) << local.Dump();

  console.Resize(20, 70);
  ASSERT_TRUE(console.Shows(local, "Please enlarge this terminal to 80x25; it is 70x20.")) << local.Dump();
  EXPECT_FALSE(testing_support::ScreenContains(local, "Make A Transaction")) << local.Dump();
  console.Resize(25, 80);
  ASSERT_TRUE(console.Shows(local, "Make A Transaction")) << local.Dump();
  EXPECT_FALSE(testing_support::ScreenContains(local, "Please enlarge")) << local.Dump();
  ASSERT_TRUE(door.Write("q"));
  auto status = door.WaitForExit(door_e2e::kWait);
  ASSERT_TRUE(status && status->exited) << door.ErrorOutput();
}

TEST(DoorLocalScreen, ASmallTerminalGetsTheNoticeAndTheWholeScreenReturns) {
  Board board;
  // A local session: the sysop's terminal is the door's screen.
  ASSERT_TRUE(door_e2e::WriteDropFiles(board.drop, {"--name", "John Doe", "--port", "0"}));
  PtyProcess door(door_e2e::DoorOptions(board.home, board.drop));
  VtermScreen screen;
  ASSERT_TRUE(door_e2e::AtMainMenu(door, screen));

  // One column short with the full 25 rows, so the width alone must bring the notice.
  door.Resize(25, 79);
  ASSERT_TRUE(testing_support::WaitForScreenText(door, screen, "Please enlarge this terminal to 80x25; it is 79x25.",
                                                 door_e2e::kWait))
      << screen.Dump();
  EXPECT_FALSE(testing_support::ScreenContains(screen, "Make A Transaction")) << screen.Dump();

  // Exactly 80x25 is already large enough; the limit itself is included.
  door.Resize(25, 80);
  ASSERT_TRUE(door_e2e::AtMainMenu(door, screen));
  EXPECT_FALSE(testing_support::ScreenContains(screen, "Please enlarge")) << screen.Dump();
  ASSERT_TRUE(door.Write("q"));
  auto status = door.WaitForExit(door_e2e::kWait);
  ASSERT_TRUE(status && status->exited) << door.ErrorOutput();
  EXPECT_EQ(status->code, 0);
}

}  // namespace
