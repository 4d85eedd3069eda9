// The door's local screen on the sysop's terminal, resized: the notice
// while it is smaller than 80x25, and the whole screen again once it is
// large enough.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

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

TEST(DoorLocalScreen, ASmallTerminalGetsTheNoticeAndTheWholeScreenReturns) {
  TempDir dir;
  const std::string home = dir.path() + "/";
  const std::string drop = dir.path() + "/node1/";
  ASSERT_EQ(mkdir(drop.c_str(), 0755), 0);
  WriteBytes(home + "Tolvane.Cfg", bank_business_e2e::ConfigurationBytes(door_e2e::TodayText(), 0, 0));
  WriteBytes(home + "Limits.Cfg", bank_business_e2e::LimitsBytes({{10, 500, 5000, 100, 1000, 1000, 100, 10}}));
  WriteBytes(home + "Tolvane.Dat", testing_support::AccountBytes({{"John Doe", 5, 7, 10, 0}}));
  // A local session: the sysop's terminal is the door's screen.
  ASSERT_TRUE(door_e2e::WriteDropFiles(drop, {"--name", "John Doe", "--port", "0"}));
  PtyProcess door(door_e2e::DoorOptions(home, drop));
  VtermScreen screen;
  ASSERT_TRUE(door_e2e::AtMainMenu(door, screen));

  door.Resize(25, 79);
  ASSERT_TRUE(testing_support::WaitForScreenText(door, screen, "Please enlarge this terminal to 80x25; it is 79x25.",
                                                 door_e2e::kWait))
      << screen.Dump();
  EXPECT_FALSE(testing_support::ScreenContains(screen, "Make A Transaction")) << screen.Dump();

  door.Resize(25, 80);
  ASSERT_TRUE(door_e2e::AtMainMenu(door, screen));
  EXPECT_FALSE(testing_support::ScreenContains(screen, "Please enlarge")) << screen.Dump();
  ASSERT_TRUE(door.Write("q"));
  auto status = door.WaitForExit(door_e2e::kWait);
  ASSERT_TRUE(status && status->exited) << door.ErrorOutput();
  EXPECT_EQ(status->code, 0);
}

}  // namespace
