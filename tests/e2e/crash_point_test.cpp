// The crash-point library itself: it must count every file-changing step of
// a real program and of the programs it starts, and stop exactly before the
// step asked for, or the crash tests built on it prove nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/crash_point.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"

namespace {

using testing_support::CrashPoint;
using testing_support::ReadText;
using testing_support::RunProgram;
using testing_support::TempDir;

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Four steps, in order: create f, write "a" to it, rename it to g (in a
// child shell, so the counter must be shared), remove g.
const std::string kScript = "echo a > f; sh -c 'mv f g'; cat g > /dev/null; rm g";

TEST(CrashPoint, CountsEveryStepOfTheProgramAndItsChildren) {
  TempDir scratch, work;
  CrashPoint cp(scratch.path());
  cp.Trace(scratch.path() + "/trace");
  auto run = RunProgram(
      {.argv = {"/bin/sh", "-c", kScript}, .env = cp.Env(0, {work.path()}), .working_directory = work.path()});
  ASSERT_TRUE(run.exited) << run.output;
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_FALSE(cp.Stopped());
  EXPECT_EQ(cp.Steps(), 4) << ReadText(scratch.path() + "/trace");
  std::string trace = ReadText(scratch.path() + "/trace");
  EXPECT_NE(trace.find("1 "), std::string::npos);
  EXPECT_NE(trace.find(" open " + work.path() + "/f"), std::string::npos) << trace;
  EXPECT_NE(trace.find(" rename " + work.path() + "/g"), std::string::npos) << trace;
  EXPECT_NE(trace.find(" unlink " + work.path() + "/g"), std::string::npos) << trace;
}

TEST(CrashPoint, StopsJustBeforeTheStepAskedFor) {
  // What each stop leaves behind: f missing, f empty, f whole, g whole.
  struct Case {
    long n;
    bool f;
    std::string f_text;
    bool g;
  } cases[] = {{1, false, "", false}, {2, true, "", false}, {3, true, "a\n", false}, {4, false, "", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("stop at " + std::to_string(c.n));
    TempDir scratch, work;
    CrashPoint cp(scratch.path());
    auto run = RunProgram(
        {.argv = {"/bin/sh", "-c", kScript}, .env = cp.Env(c.n, {work.path()}), .working_directory = work.path()});
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.signal, SIGKILL);
    EXPECT_TRUE(cp.Stopped());
    EXPECT_EQ(cp.Steps(), c.n);
    EXPECT_EQ(Exists(work.path() + "/f"), c.f);
    if (c.f) {
      EXPECT_EQ(ReadText(work.path() + "/f"), c.f_text);
    }
    EXPECT_EQ(Exists(work.path() + "/g"), c.g);
  }
}

TEST(CrashPoint, StepsOutsideTheWatchedDirectoriesAreNotCounted) {
  TempDir scratch, work, elsewhere;
  CrashPoint cp(scratch.path());
  std::string script = "echo b > " + elsewhere.path() + "/x; " + kScript;
  auto run = RunProgram(
      {.argv = {"/bin/sh", "-c", script}, .env = cp.Env(0, {work.path()}), .working_directory = work.path()});
  ASSERT_TRUE(run.exited) << run.output;
  EXPECT_EQ(cp.Steps(), 4);
  EXPECT_EQ(ReadText(elsewhere.path() + "/x"), "b\n");
}

// A sync of a whole file system is a step of its own, traced with the path
// its descriptor was opened on, and a stop point like any other.
TEST(CrashPoint, CountsAndStopsAtAFileSystemSync) {
  TempDir scratch, work;
  CrashPoint cp(scratch.path());
  cp.Trace(scratch.path() + "/trace");
  const std::string script = "sync -f .; echo a > f";
  auto run = RunProgram(
      {.argv = {"/bin/sh", "-c", script}, .env = cp.Env(0, {work.path()}), .working_directory = work.path()});
  ASSERT_TRUE(run.exited && run.code == 0) << run.output;
  EXPECT_EQ(cp.Steps(), 3);
  const std::string trace = ReadText(scratch.path() + "/trace");
  EXPECT_EQ(trace.find("1 "), 0u) << trace;
  EXPECT_NE(trace.find(" syncfs " + work.path() + "\n"), std::string::npos) << trace;

  std::filesystem::remove(work.path() + "/f");
  auto stopped = RunProgram(
      {.argv = {"/bin/sh", "-c", script}, .env = cp.Env(1, {work.path()}), .working_directory = work.path()});
  EXPECT_EQ(stopped.signal, SIGKILL) << stopped.output;
  EXPECT_TRUE(cp.Stopped());
  EXPECT_FALSE(Exists(work.path() + "/f"));
}

// Our own programs are built with the sanitizers, which must tolerate the
// preload; a stop in the middle of one must leave a prefix of its steps.
TEST(CrashPoint, StopsOneOfOurOwnPrograms) {
  TempDir scratch, board;
  CrashPoint cp(scratch.path());
  std::string dir = board.path() + "/demo";
  auto full =
      RunProgram({.argv = {std::string(TOLVANE_BIN_DIR) + "/demoboard", dir}, .env = cp.Env(0, {board.path()})});
  ASSERT_TRUE(full.exited) << full.output;
  ASSERT_EQ(full.code, 0) << full.output;
  long steps = cp.Steps();
  ASSERT_GT(steps, 3);
  std::filesystem::remove_all(dir);
  auto stopped =
      RunProgram({.argv = {std::string(TOLVANE_BIN_DIR) + "/demoboard", dir}, .env = cp.Env(steps, {board.path()})});
  EXPECT_EQ(stopped.signal, SIGKILL) << stopped.output;
  EXPECT_TRUE(cp.Stopped());
}

}  // namespace
