// A damaged DORINFO1.DEF through the real door: a file of 0 bytes, one of
// three lines, a port line of just "COM", and a first line so long that a
// reader of a fixed number of bytes would never reach the port line. None
// of them may give a local session: the caller on the line gets code page
// 437, and his arrow keys stay his own bytes, never the sysop's keys that
// add minutes. faketime holds the clock in one minute, so the first tick's
// minute is the only one charged.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bank_business_fixture.h"
#include "door_start.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"

namespace bank_business_e2e {
namespace {

using testing_support::PtyProcess;
using testing_support::ReadBytes;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteBytes;

using door_e2e::DropFilePath;

TEST(DamagedDropFileEndToEnd, NoShapeGivesTheCallerALocalSessionOrTheSysopsKeys) {
  const std::string rest_of_file = "Sysop\r\nAnn\r\nCOM1\r\n19200 BAUD,N,8,1\r\n0\r\nANN\r\nSMITH\r\nOSLO\r\n1\r\n10\r\n40\r\n-1\r\n";
  struct Shape {
    const char* what;
    std::string dorinfo;
    bool noted;  // the log notes a damaged port line
  } shapes[] = {
      {"0 bytes", "", true},
      {"three lines", "Test Board\r\nSysop\r\nAnn\r\n", true},
      {"a port line of just COM", "Test Board\r\nSysop\r\nAnn\r\nCOM\r\n19200\r\n", true},
      {"a first line past any fixed read", std::string(70000, 'B') + "\r\n" + rest_of_file, false},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    TempDir board;
    const std::string home = board.path() + "/";
    const std::string drop = board / "node1";
    std::filesystem::create_directories(drop);
    WriteBytes(home + "Tolvane.Cfg", ConfigurationBytes("01-05-2026", 0, 0));
    WriteBytes(home + "Limits.Cfg", LimitsBytes({{10, 500, 5000, 100, 1000, 1000, 100, 10}}));
    WriteBytes(home + "Tolvane.Dat", AccountBytes({{"Ann Smith", 100, 50, 10, 0}}));
    ASSERT_TRUE(door_e2e::WriteDropFiles(drop, {"--name", "Ann Smith", "--minutes", "40", "--port", "1"}));
    const std::string dorinfo = DropFilePath(drop, "DORINFO1.DEF");
    WriteBytes(dorinfo, std::vector<uint8_t>(shape.dorinfo.begin(), shape.dorinfo.end()));

    PtyProcess door(door_e2e::FrozenClockDoorOptions(home, drop));
    ASSERT_TRUE(door.WaitForOutput("ransaction ", door_e2e::kWait)) << door.ErrorOutput();
    // Five Up arrows from the caller's side: a local session would take
    // them as the sysop's key that gives a minute each.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(door.Write("\x1b[A"));
    ASSERT_TRUE(door.Write("q"));
    auto status = door.WaitForExit(20000);
    ASSERT_TRUE(status && status->exited) << door.ErrorOutput();
    EXPECT_EQ(status->code, 0);

    // Code page 437 on the line: the rule lines' character 196 as one byte,
    // never as UTF-8.
    const std::string& sent = door.Output();
    EXPECT_NE(sent.find("\xC4\xC4\xC4"), std::string::npos);
    EXPECT_EQ(sent.find("\xE2\x94\x80"), std::string::npos);

    // Only the first tick's minute is gone; no Up arrow gave one back.
    const std::vector<uint8_t> exit_info = ReadBytes(DropFilePath(drop, "EXITINFO.BBS"));
    ASSERT_GE(exit_info.size(), 2363u);
    EXPECT_EQ(U16(exit_info, 1293), 39);

    const std::string log = ReadText(home + "TOLVANE.LOG");
    EXPECT_EQ(log.find(" - DORINFO1.DEF port line damaged, remote session on the standard streams.\r\n") !=
                  std::string::npos,
              shape.noted)
        << log;
    EXPECT_NE(log.find(" - Ann Smith exited Tolvane.\r\n"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace bank_business_e2e
