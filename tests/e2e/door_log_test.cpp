// The activity log through the real door: a caller's name that holds CR LF
// writes one line per event, never a forged one of ours; and a log that
// cannot be given its header on a full disk (a small tmpfs, where the test
// may mount one) ends the door with the log error and exit code 4, leaving
// no empty log behind that would never get its header.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bank_business_fixture.h"
#include "door_start.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace bank_business_e2e {
namespace {

using testing_support::PtyProcess;
using testing_support::ReadBytes;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteBytes;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

TEST(DoorLogEndToEnd, ACallerNameWithCrLfWritesOneLinePerEvent) {
  TempDir board;
  const std::string home = board.path() + "/";
  const std::string drop = board / "node1";
  std::filesystem::create_directories(drop);
  WriteBytes(home + "Tolvane.Cfg", ConfigurationBytes("01-05-2026", 0, 0));
  WriteBytes(home + "Limits.Cfg", LimitsBytes({{10, 500, 5000, 100, 1000, 1000, 100, 10}}));
  const std::string name = "Eve\r\n> 05-Jan 14:20:07 - Bob";
  ASSERT_TRUE(door_e2e::WriteDropFiles(drop, {"--name", name, "--minutes", "40"}));

  PtyProcess door(door_e2e::FrozenClockDoorOptions(home, drop));
  testing_support::VtermScreen screen;
  screen.FeedAsUtf8();  // a local session: the sysop's terminal is the caller's
  ASSERT_TRUE(testing_support::WaitForScreenText(door, screen, "feature? ", door_e2e::kWait)) << screen.Dump();
  ASSERT_TRUE(door.Write("n"));
  ASSERT_TRUE(door_e2e::AtMainMenu(door, screen));
  ASSERT_TRUE(door.Write("q"));
  auto status = door.WaitForExit(20000);
  ASSERT_TRUE(status && status->exited) << door.ErrorOutput();
  EXPECT_EQ(status->code, 0);

  const std::vector<std::string> lines = Lines(ReadText(home + "TOLVANE.LOG"));
  const std::string shown = "Eve  > 05-Jan 14:20:07 - Bob";
  // The header's three lines, then one line for each event.
  const std::vector<std::string> events(lines.begin() + 3, lines.end());
  EXPECT_EQ(events, (std::vector<std::string>{
                        "> 05-Jan 14:20:07 - Tolvane v0.50  Executed (Node: 1)",
                        "> 05-Jan 14:20:07 - UserBase not found, creating a new one.",
                        "> 05-Jan 14:20:07 - BankBook not found, creating a new one.",
                        "> 05-Jan 14:20:07 - " + shown + " exited Tolvane.",
                        "",
                    }));
  // The name itself is stored as it is.
  const std::vector<uint8_t> users = ReadBytes(home + "Tolvane.Dat");
  ASSERT_EQ(users.size(), 356u);
  EXPECT_EQ(Counted(users, 81), name);
}

// TmpfsMount: a small tmpfs at a directory for one test, unmounted after.
class TmpfsMount {
 public:
  TmpfsMount(const std::string& at, const char* size) : at_(at) {
    std::filesystem::create_directories(at);
    const std::string options = std::string("size=") + size;
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    error_ = errno;
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  int error() const { return error_; }

 private:
  std::string at_;
  bool mounted_ = false;
  int error_ = 0;
};

TEST(DoorLogEndToEnd, ALogThatCannotGetItsHeaderOnAFullDiskIsReportedAndRemoved) {
  TempDir board;
  const std::string home = board.path() + "/";
  const std::string full = board / "full";
  TmpfsMount disk(full, "16k");
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(disk.error());
  {
    // Fill the disk to its last byte.
    std::ofstream filler(full + "/filler", std::ios::binary);
    const std::string block(4096, 'F');
    for (int i = 0; i < 64 && filler; ++i) filler.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  const std::string log_path = full + "/TOLVANE.LOG";
  std::vector<uint8_t> cfg = ConfigurationBytes("01-05-2026", 0, 0);
  ASSERT_LE(log_path.size(), 60u);
  PutCounted(cfg, 286, log_path);
  WriteBytes(home + "Tolvane.Cfg", cfg);
  WriteBytes(home + "Limits.Cfg", LimitsBytes({{10, 500, 5000, 100, 1000, 1000, 100, 10}}));

  PtyProcess door({.argv = {door_e2e::kBin + "/tolvane", "/N:1"},
                   .env = {{"TOLVN", home}},
                   .working_directory = home,
                   .raw = true,
                   .separate_stderr = true});
  auto status = door.WaitForExit(20000);
  ASSERT_TRUE(status && status->exited) << door.ErrorOutput();
  EXPECT_EQ(status->code, 4) << door.ErrorOutput();
  EXPECT_NE(door.ErrorOutput().find("Error opening LogFile [" + log_path + "]"), std::string::npos)
      << door.ErrorOutput();
  EXPECT_EQ(door.ErrorOutput().find("28"), std::string::npos) << door.ErrorOutput();
  EXPECT_FALSE(std::filesystem::exists(log_path));
}

}  // namespace
}  // namespace bank_business_e2e
