// The pseudo-terminal runner itself, with small standard programs.

#include "support/pty_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <stdexcept>

#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyProcess;
using testing_support::TempDir;

TEST(PtyProcessTest, RawTerminalPassesBytesBothWaysUnchanged) {
  PtyProcess cat({.argv = {"/bin/cat"}, .raw = true});
  ASSERT_TRUE(cat.Write("one\r\ntwo\x1b[A\n"));
  ASSERT_TRUE(cat.WaitForOutput("two\x1b[A\n", 5000)) << cat.Output();
  // No echo and no CR/LF mapping: exactly what was sent, once.
  EXPECT_EQ(cat.Output(), "one\r\ntwo\x1b[A\n");
  EXPECT_EQ(cat.TakeOutput(), "one\r\ntwo\x1b[A\n");
  EXPECT_EQ(cat.TakeOutput(), "");
  size_t mark = cat.Output().size();
  ASSERT_TRUE(cat.Write("three\n"));
  EXPECT_TRUE(cat.WaitForOutputSince(mark, "three", 5000));
  EXPECT_FALSE(cat.WaitForOutputSince(mark, "one", 50));
}

TEST(PtyProcessTest, CookedTerminalEchoesAndMapsLineEnds) {
  PtyProcess cat({.argv = {"/bin/cat"}});
  ASSERT_TRUE(cat.Write("hi\r"));
  // The echo of "hi" and CR as CR LF, then cat's copy of the line.
  ASSERT_TRUE(cat.WaitForOutput("hi\r\nhi\r\n", 5000)) << cat.Output();
}

TEST(PtyProcessTest, ExitCodeEnvironmentAndWorkingDirectory) {
  TempDir dir;
  setenv("TOLVANE_PTY_DROPPED", "still here", 1);
  PtyProcess sh({.argv = {"/bin/sh", "-c",
                          "printf '[%s][%s][%s]' \"$GREETING\" \"${TOLVANE_PTY_DROPPED-unset}\" \"$(pwd)\"; "
                          "test -t 0 && test -t 1 && stty size; exit 7"},
                 .env = {{"GREETING", "hello there"}},
                 .unset_env = {"TOLVANE_PTY_DROPPED"},
                 .working_directory = dir.path(),
                 .rows = 25,
                 .columns = 80});
  auto status = sh.WaitForExit(5000);
  unsetenv("TOLVANE_PTY_DROPPED");
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 7);
  EXPECT_NE(sh.Output().find("[hello there][unset][" + dir.path() + "]"), std::string::npos) << sh.Output();
  EXPECT_NE(sh.Output().find("25 80"), std::string::npos) << sh.Output();
  EXPECT_FALSE(sh.Running());
}

TEST(PtyProcessTest, SeparateStandardError) {
  PtyProcess sh({.argv = {"/bin/sh", "-c", "echo out; echo err >&2"}, .raw = true, .separate_stderr = true});
  auto status = sh.WaitForExit(5000);
  ASSERT_TRUE(status);
  EXPECT_EQ(sh.Output(), "out\n");
  EXPECT_EQ(sh.ErrorOutput(), "err\n");
}

TEST(PtyProcessTest, HangUpReachesTheProgramAsSighup) {
  PtyProcess sh({.argv = {"/bin/sh", "-c", "echo ready; while :; do sleep 1; done"}});
  ASSERT_TRUE(sh.WaitForOutput("ready", 5000));
  sh.HangUp();
  auto status = sh.WaitForExit(5000);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(status->signal, SIGHUP);
  EXPECT_FALSE(sh.Write("x"));
}

TEST(PtyProcessTest, EveryWaitIsBounded) {
  PtyProcess sleeper({.argv = {"/bin/sleep", "30"}});
  EXPECT_FALSE(sleeper.WaitForOutput("never", 100));
  EXPECT_FALSE(sleeper.WaitForExit(100).has_value());
  EXPECT_TRUE(sleeper.Running());
  EXPECT_EQ(sleeper.ReadFor(50), 0u);
  // The destructor kills and reaps it; a program that has ended stops a
  // wait for output early instead of running out the timeout.
  PtyProcess quick({.argv = {"/bin/true"}});
  EXPECT_FALSE(quick.WaitForOutput("never", 60000));
  EXPECT_FALSE(quick.Running());
}

TEST(PtyProcessTest, ProgramThatCannotRunIsReported) {
  TempDir dir;
  EXPECT_THROW(PtyProcess({.argv = {dir / "no-such-program"}}), std::runtime_error);
  EXPECT_THROW(PtyProcess({.argv = {"/bin/true"}, .working_directory = dir / "missing"}), std::runtime_error);
  EXPECT_THROW(PtyProcess(PtyOptions{}), std::runtime_error);
}

TEST(PtyProcessTest, WriteDoesNotBlockWhenTheProgramStopsReading) {
  PtyProcess sleeper({.argv = {"/bin/sleep", "30"}, .raw = true});
  // Far more than a terminal's input queue holds: Write gives up after its
  // bound instead of hanging the test.
  EXPECT_FALSE(sleeper.Write(std::string(1 << 20, 'x'), 200));
}

TEST(PtyProcessTest, FeedsATerminalEmulatorAndWaitsForWhatItShows) {
  // Code page 437 with ANSI, as the door sends it; the text arrives in two
  // pieces, so the wait has to feed the screen more than once.
  PtyProcess sh({.argv = {"/bin/sh", "-c",
                          "printf '\\033[2J\\033[H\\033[5;10H\\033[1;33mHel'; sleep 0.2; printf 'lo \\372'; "
                          "sleep 30"},
                 .raw = true});
  testing_support::VtermScreen screen;
  ASSERT_TRUE(testing_support::WaitForScreenText(sh, screen, "Hello \u00b7", 5000)) << sh.Output();
  EXPECT_EQ(screen.RowText(5), "         Hello \u00b7");
  EXPECT_EQ(screen.ColourAt(5, 10).foreground, 14);
  EXPECT_EQ(screen.Cursor(), (testing_support::VtermPosition{5, 17}));
  EXPECT_FALSE(testing_support::WaitForScreenText(sh, screen, "never", 100));
  // A program that has ended stops the wait at once.
  PtyProcess quick({.argv = {"/bin/true"}});
  testing_support::VtermScreen other;
  EXPECT_FALSE(testing_support::WaitForScreenText(quick, other, "never", 60000));
}

}  // namespace
