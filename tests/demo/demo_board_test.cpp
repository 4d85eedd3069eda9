// The demo board is a board the door accepts: its files load and its
// levels have limits.

#include "demo/demo_board.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "records/configuration_file.h"
#include "records/limits_file.h"
#include "records/user_file.h"
#include "support/temp_dir.h"

namespace demo {
namespace {

TEST(DemoBoard, FilesLoadAndEveryDemoLevelHasLimits) {
  testing_support::TempDir dir;
  // The trailing slash matters, because file names are appended to home directly.
  std::string home = dir.path() + "/board/";
  ASSERT_EQ(CreateDemoBoard(home, host::DateTime{2026, 1, 5, 10, 0, 0}), "");
  records::ConfigurationLoad config = records::LoadConfiguration(home + "Tolvane.Cfg");
  // An assertion rather than an expectation: the record's fields mean nothing unless the load
  // succeeded.
  ASSERT_EQ(config.state, records::ConfigurationState::kLoaded);
  // The date handed to CreateDemoBoard comes back month first: 5 January 2026 is "01-05-2026".
  EXPECT_EQ(config.record.LastMaintenanceDate.str(), "01-05-2026");
  EXPECT_EQ(config.record.LogfilePath.str(), home + "TOLVANE.LOG");
  records::LimitsLoad limits = records::ReadLimitsFile(home + "Limits.Cfg");
  ASSERT_EQ(limits.state, records::LimitsFileState::kLoaded);
  const uint16_t levels[] = {255, 100, 75, 50, 10};
  // The level is streamed into the message, so a failure names the one without limits.
  for (uint16_t level : levels) EXPECT_TRUE(records::ChooseSessionLimits(limits.table, level)) << level;
  host::RecordFile users = records::OpenUserFile(home + "Tolvane.Dat");
  EXPECT_EQ(users.Count(), 3u);
  EXPECT_TRUE(records::FindAccount(users, "ANN SMITH"));
  // F_OK asks only whether node1 exists, not whether it is a directory or can be written.
  EXPECT_EQ(access((home + "node1").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace demo
