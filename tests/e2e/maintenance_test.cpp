// The daily maintenance through the real door: /M runs it whatever the
// configuration's date, with no drop files, and ends with exit code 0; its
// lines go to standard error, which a sysop or a scheduler sees.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank_business_fixture.h"
#include "support/fake_clock.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"

namespace bank_business_e2e {
namespace {

using testing_support::PtyProcess;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

const std::string kBin = TOLVANE_BIN_DIR;

// Messages: 370-byte records numbered in their bytes, ReadFlag at 81.
std::vector<uint8_t> Messages(const std::vector<bool>& read) {
  std::vector<uint8_t> b;
  for (size_t i = 0; i < read.size(); ++i) {
    std::vector<uint8_t> r(370, static_cast<uint8_t>(0x40 + i));
    r[81] = read[i] ? 1 : 0;
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

TEST(MaintenanceEndToEnd, SlashMClearsCountersPaysInterestAndPacksTheMessages) {
  TempDir board;
  const std::string home = board.path() + "/";
  // Maintenance already ran today by the date; /M runs it again.
  WriteBytes(home + "Tolvane.Cfg", ConfigurationBytes("01-05-2026", 10, -100));
  WriteBytes(home + "Limits.Cfg", LimitsBytes({{100, 58, 9000, 0, 0, 0, 0, 1}, {10, 1000, 9000, 0, 0, 0, 0, 1}}));
  WriteBytes(home + "Tolvane.Dat",
             AccountBytes({{"Ann Smith", 300, 55, 10, 7}, {"Bob Jones", 20, 55, 100, 65535}}));
  WriteBytes(home + "BankMsg.Dat", Messages({true, false, true}));

  std::vector<std::pair<std::string, std::string>> env = testing_support::FakeClockEnvironment("@2026-01-06 09:00:00");
  env.emplace_back("TOLVN", home);
  PtyProcess door({.argv = {kBin + "/tolvane", "/M"},
                   .env = env,
                   .working_directory = home,
                   .raw = true,
                   .separate_stderr = true});
  auto status = door.WaitForExit(20000);
  ASSERT_TRUE(status && status->exited) << door.ErrorOutput();
  EXPECT_EQ(status->code, 0);

  const std::string& said = door.ErrorOutput();
  EXPECT_NE(said.find("■ Tolvane v0.50  - RemoteAccess TimeBank System ■\n"), std::string::npos) << said;
  EXPECT_NE(said.find("· Updating User Account : Ann Smith\n· Updating User Account : Bob Jones\n"),
            std::string::npos);
  EXPECT_NE(said.find("· Packing Tolvane internal messages file, please wait · \n"
                      "· 2 message(s) deleted. ·\n"),
            std::string::npos);
  EXPECT_NE(said.find("· Maintenance Completed ·\n"), std::string::npos);

  const std::vector<uint8_t> cfg = ReadBytes(home + "Tolvane.Cfg");
  ASSERT_EQ(cfg.size(), 470u);
  EXPECT_EQ(Counted(cfg, 82), "01-06-2026");
  // Everything but the date is as it was.
  std::vector<uint8_t> expected_cfg = ConfigurationBytes("01-06-2026", 10, -100);
  EXPECT_EQ(cfg, expected_cfg);

  const std::vector<uint8_t> users = ReadBytes(home + "Tolvane.Dat");
  ASSERT_EQ(users.size(), 2 * 356u);
  EXPECT_EQ(users, AccountBytes({{"Ann Smith", 0, 60, 10, 0}, {"Bob Jones", 0, 55, 100, 0}}));

  const std::vector<uint8_t> messages = ReadBytes(home + "BankMsg.Dat");
  // The unread one alone: the second record as it was written.
  EXPECT_EQ(messages, Slice(Messages({true, false}), 370, 370));

  // /M leaves the run-start line ended, and no drop file was needed.
  const std::string log = testing_support::ReadText(home + "TOLVANE.LOG");
  EXPECT_NE(log.find(" Executed \r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace bank_business_e2e
