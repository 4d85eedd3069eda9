// The last-resort handler of main(): an exception that is not the program's
// own way to end (forced here through the TOLVANE_TEST_FAULT hook at the
// first key read from the sysop's terminal) leaves the terminal in its
// normal mode, says so in one line on standard error, and ends with a
// non-zero exit code. Checked for the two programs that put the sysop's
// terminal into raw mode: the door in a local session, and setdesk.

#include <termios.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/pty_process.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace {

using testing_support::PtyProcess;
using testing_support::TempDir;
using testing_support::VtermScreen;

const std::string kBin = TOLVANE_BIN_DIR;
constexpr int kWait = 15000;
constexpr int kUnexpectedFaultExit = 70;

bool Cooked(const termios& t) {
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG) && (t.c_oflag & OPOST) &&
         (t.c_iflag & ICRNL);
}

int RunToEnd(const std::vector<std::string>& argv) {
  PtyProcess p({.argv = argv, .raw = true});
  auto status = p.WaitForExit(kWait);
  return status && status->exited ? status->code : -1;
}

// FaultAtFirstKey: the program is up and has its terminal raw; a key brings
// the fault; afterwards the terminal is cooked again and stderr holds one
// line. screen_text is what shows that the program waits for a key.
void FaultAtFirstKey(PtyProcess& program, const std::string& name, const std::string& screen_text) {
  VtermScreen screen;
  ASSERT_TRUE(testing_support::WaitForScreenText(program, screen, screen_text, kWait))
      << screen.Dump() << program.ErrorOutput();
  std::optional<termios> during = program.TerminalSettings();
  ASSERT_TRUE(during);
  ASSERT_FALSE(Cooked(*during)) << "the program never put its terminal into raw mode";
  const size_t mark = program.Output().size();
  ASSERT_TRUE(program.Write("\x1b[B"));
  auto status = program.WaitForExit(kWait);
  ASSERT_TRUE(status);
  ASSERT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, kUnexpectedFaultExit);
  std::optional<termios> after = program.TerminalSettings();
  ASSERT_TRUE(after);
  EXPECT_TRUE(Cooked(*after));
  // One line: the fault's. (The door may have ended an empty line of its
  // own before.)
  std::vector<std::string> lines;
  std::stringstream err(program.ErrorOutput());
  for (std::string line; std::getline(err, line);)
    if (!line.empty()) lines.push_back(line);
  EXPECT_EQ(lines, std::vector<std::string>{name + ": stopped by an unexpected fault: test fault at key"});
  EXPECT_EQ(program.ErrorOutput().back(), '\n');
  // The cursor is shown again (the door hides it at its prompts, setdesk on
  // its screens).
  EXPECT_NE(program.Output().find("\x1b[?25h", mark), std::string::npos);
}

TEST(LastResort, DoorInALocalSessionGivesTheTerminalBack) {
  TempDir dir;
  const std::string board = dir.path() + "/board/";
  ASSERT_EQ(RunToEnd({kBin + "/demoboard", board}), 0);
  ASSERT_EQ(RunToEnd({kBin + "/hostsim", "write", board + "node1", "--name", "New Caller", "--security", "100",
                      "--port", "0"}),
            0);
  // A local session: the terminal starts cooked, as the sysop's does, and
  // the door makes it raw for the sysop's keys.
  PtyProcess door({.argv = {kBin + "/tolvane", "/D:" + board + "node1", "/N:1"},
                   .env = {{"TOLVN", board}, {"TOLVANE_TEST_FAULT", "key"}},
                   .working_directory = board,
                   .separate_stderr = true});
  FaultAtFirstKey(door, "tolvane", "Do you wish to use the \"Rob the Bank\" feature?");
}

TEST(LastResort, SetdeskLeavesTheAlternateScreenAndRawMode) {
  TempDir dir;
  PtyProcess setdesk({.argv = {kBin + "/setdesk"},
                      .env = {{"TOLVANE_TEST_FAULT", "key"}},
                      .unset_env = {"RA"},
                      .working_directory = dir.path(),
                      .separate_stderr = true});
  FaultAtFirstKey(setdesk, "setdesk", "Save & Exit");
  EXPECT_NE(setdesk.Output().rfind("\x1b[?1049l"), std::string::npos);
  EXPECT_GT(setdesk.Output().rfind("\x1b[?1049l"), setdesk.Output().rfind("\x1b[?1049h"));
}

}  // namespace
