// The files setdesk makes are the door's: a board set up only through
// setdesk's screens is accepted by the real tolvane.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "setdesk_session.h"

namespace {

using namespace setdesk_test;
using testing_support::PtyProcess;
using testing_support::ReadBytes;
using testing_support::TempDir;

TEST(SetdeskAndDoor, AConfigurationLimitsTableAndAccountMadeBySetdeskAreAcceptedByTheDoor) {
  TempDir board;
  {
    SetdeskSession s(board.path());
    ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
    // Limits: level 10 with room for the caller.
    for (int i = 0; i < 3; ++i) s.Keys(kDown);
    s.Keys(kEnter);
    ASSERT_TRUE(s.WaitFor("Sec     MTime")) << s.Dump();
    s.Keys(kEnter);
    for (const char* value : {"10", "500", "5000", "100", "1000", "100", "1000", "10"}) {
      s.Retype(value);
    }
    ASSERT_TRUE(s.WaitFor("10      500     5000")) << s.Dump();
    s.Esc();
    ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
    // The account, through the account manager.
    s.Keys(kLeft);
    ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
    s.Keys(kEnter);
    ASSERT_TRUE(s.WaitFor("Enter UserName :")) << s.Dump();
    for (const char* value : {"Ann Smith", "100", "30", "10"}) {
      s.Keys(value);
      s.Keys(kEnter);
    }
    s.Keys("n");
    ASSERT_TRUE(s.WaitFor("Are You SURE?")) << s.Dump();
    s.Keys("y");
    ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
    s.Keys(kRight);
    ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
    s.Keys(kEnter);  // Save & Exit
    ASSERT_EQ(s.Finish(), 0);
  }
  auto users_before = ReadBytes(board / "Tolvane.Dat");
  ASSERT_EQ(users_before.size(), 356u);

  const std::string home = board.path() + "/";
  const std::string drop = board / "node1";
  ASSERT_EQ(std::system(("mkdir -p '" + drop + "'").c_str()), 0);
  PtyProcess door({.argv = {std::string(TOLVANE_BIN_DIR) + "/hostsim", "run", drop, "--name", "Ann Smith",
                            "--minutes", "40", "--kbytes", "1000", "--home", home, "--cwd", home},
                   .raw = true});
  // The main menu, read through the terminal emulator (the door colours
  // its texts character by character).
  testing_support::VtermScreen shown;
  auto menu_shown = [&] {
    for (int r = 1; r <= 25; ++r)
      if (shown.RowText(r).find("Make A Transaction") != std::string::npos) return true;
    return false;
  };
  for (int i = 0; i < 300 && !menu_shown(); ++i) {
    door.ReadFor(50);
    shown.FeedUtf8(door.TakeOutput());
  }
  std::string dump;
  for (int r = 1; r <= 25; ++r) dump += shown.RowText(r) + "\n";
  ASSERT_TRUE(menu_shown()) << dump;
  EXPECT_NE(dump.find("Max Time Balance[**500]"), std::string::npos) << dump;  // the limits of level 10
  EXPECT_NE(dump.find("Time Balance            [***30]"), std::string::npos) << dump;
  door.Write("q");
  auto status = door.WaitForExit(20000);
  ASSERT_TRUE(status && status->exited) << door.Output();
  EXPECT_EQ(status->code, 0);
  // The door found the account setdesk wrote: no new record was added.
  auto users = ReadBytes(board / "Tolvane.Dat");
  ASSERT_EQ(users.size(), 356u);
  EXPECT_EQ(users[81], 9);
  EXPECT_EQ(std::string(users.begin() + 82, users.begin() + 91), "Ann Smith");
  EXPECT_EQ(users[337], 100);  // KbyteBalance kept
  EXPECT_EQ(users[339], 30);   // TimeBalance kept
}

}  // namespace
