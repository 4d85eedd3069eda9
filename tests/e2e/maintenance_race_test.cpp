// The day's maintenance when several nodes start at once on a new day: the
// first node is stopped (SIGSTOP) inside its pass, after its first account,
// while two more nodes start and a sysop's /M is run. The other nodes find
// the day's pass taken and come up to their menus without waiting and
// without a pass of their own; the /M waits for the held pass to end and
// only then runs its own. So the interest is paid exactly twice (the day's
// pass and the /M), never three or four times, and never by two passes at
// once.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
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
using testing_support::TempDir;
using testing_support::WriteBytes;

constexpr char kUpdating[] = "Updating User Account";

bool WaitForErrorText(PtyProcess& program, const std::string& text, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    if (program.ErrorOutput().find(text) != std::string::npos) return true;
    program.ReadSome(50);
  }
  return program.ErrorOutput().find(text) != std::string::npos;
}

TEST(MaintenanceRaceEndToEnd, OneNodeRunsTheDaysPassAndSlashMWaitsForIt) {
  TempDir board;
  const std::string home = board.path() + "/";
  // The stored date is long past, so the day's pass is due.
  WriteBytes(home + "Tolvane.Cfg", ConfigurationBytes("01-05-2026", 10, 0));
  WriteBytes(home + "Limits.Cfg", LimitsBytes({{10, 5000, 5000, 100, 1000, 1000, 100, 10}}));
  const std::vector<std::string> names = {"Ann Smith", "Bob Jones", "Cy Young", "Di Prince", "Ed Norton", "Flo Rida"};
  std::vector<testing_support::Account> accounts;
  for (const std::string& name : names) accounts.push_back({name, 0, 100, 10, 5});
  WriteBytes(home + "Tolvane.Dat", AccountBytes(accounts));

  std::vector<std::string> drops;
  for (size_t node = 1; node <= 3; ++node) {
    drops.push_back(board / ("node" + std::to_string(node)));
    std::filesystem::create_directories(drops.back());
    ASSERT_TRUE(door_e2e::WriteDropFiles(drops.back(), {"--name", names[node - 1], "--minutes", "40"}));
  }
  auto node_options = [&](size_t node) {
    testing_support::PtyOptions options = door_e2e::DoorOptions(home, drops[node - 1]);
    options.argv.back() = "/N:" + std::to_string(node);
    return options;
  };

  // Node 1 takes the day's pass and is held inside it.
  PtyProcess first(node_options(1));
  ASSERT_TRUE(WaitForErrorText(first, kUpdating, door_e2e::kWait)) << first.ErrorOutput();
  first.Signal(SIGSTOP);

  PtyProcess slash_m({.argv = {door_e2e::kBin + "/tolvane", "/M"},
                      .env = {{"TOLVN", home}},
                      .working_directory = home,
                      .raw = true,
                      .separate_stderr = true});

  // Nodes 2 and 3 go on to their menus while node 1 is still held.
  for (size_t node = 2; node <= 3; ++node) {
    SCOPED_TRACE(node);
    PtyProcess later(node_options(node));
    testing_support::VtermScreen screen;
    ASSERT_TRUE(door_e2e::AtMainMenu(later, screen));
    ASSERT_TRUE(later.Write("q"));
    auto status = later.WaitForExit(20000);
    ASSERT_TRUE(status && status->exited) << later.ErrorOutput();
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(later.ErrorOutput().find(kUpdating), std::string::npos) << later.ErrorOutput();
  }

  // The /M has not begun its pass: the held one still runs.
  slash_m.ReadSome(0);
  EXPECT_TRUE(slash_m.Running());
  EXPECT_EQ(slash_m.ErrorOutput().find(kUpdating), std::string::npos) << slash_m.ErrorOutput();

  first.Signal(SIGCONT);
  testing_support::VtermScreen screen;
  ASSERT_TRUE(door_e2e::AtMainMenu(first, screen));
  ASSERT_TRUE(first.Write("q"));
  auto first_status = first.WaitForExit(20000);
  ASSERT_TRUE(first_status && first_status->exited) << first.ErrorOutput();
  auto slash_m_status = slash_m.WaitForExit(30000);
  ASSERT_TRUE(slash_m_status && slash_m_status->exited) << slash_m.ErrorOutput();
  EXPECT_EQ(slash_m_status->code, 0);
  // Node 1's pass ran once, over every account.
  size_t updates = 0;
  for (size_t at = first.ErrorOutput().find(kUpdating); at != std::string::npos;
       at = first.ErrorOutput().find(kUpdating, at + 1))
    ++updates;
  EXPECT_EQ(updates, names.size()) << first.ErrorOutput();

  // Two passes in all: 100, then 110, then 121, for every account.
  const std::vector<uint8_t> users = ReadBytes(home + "Tolvane.Dat");
  ASSERT_EQ(users.size(), names.size() * 356);
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(U16(users, i * 356 + 339), 121);
    EXPECT_EQ(U16(users, i * 356 + 345), 0);  // the day's counters cleared
  }
}

}  // namespace
}  // namespace bank_business_e2e
