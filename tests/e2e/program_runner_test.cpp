// The program runner itself, with small standard programs.

#include "support/program_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.h"

namespace {

using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::ReadText;
using testing_support::RunningProgram;
using testing_support::RunProgram;
using testing_support::Streams;
using testing_support::TempDir;

TEST(ProgramRunnerTest, ExitCodeEnvironmentWorkingDirectoryAndInput) {
  TempDir dir;
  setenv("TOLVANE_RUNNER_DROPPED", "still here", 1);
  const ProgramResult run = RunProgram({.argv = {"/bin/sh", "-c",
                                                 "printf '[%s][%s][%s]' \"$GREETING\" "
                                                 "\"${TOLVANE_RUNNER_DROPPED-unset}\" \"$(pwd)\"; cat; exit 7"},
                                        .env = {{"GREETING", "hello there"}},
                                        .unset_env = {"TOLVANE_RUNNER_DROPPED"},
                                        .working_directory = dir.path(),
                                        .input = "typed\n"});
  unsetenv("TOLVANE_RUNNER_DROPPED");
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.code, 7);
  EXPECT_EQ(run.signal, 0);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.output, "[hello there][unset][" + dir.path() + "]typed\n");
  EXPECT_EQ(run.Ending(), "exit code 7");
}

// Input and output both larger than a pipe holds: the runner must write and
// read at once, or the two would wait for each other for ever.
TEST(ProgramRunnerTest, InputAndOutputLargerThanAPipeFlowTogether) {
  std::string input;
  for (int i = 0; input.size() < 1000000; ++i) input += std::to_string(i) + "\n";
  const ProgramResult run = RunProgram({.argv = {"/bin/cat"}, .input = input, .timeout_ms = 20000});
  EXPECT_TRUE(run.exited && run.code == 0) << run.Ending();
  EXPECT_EQ(run.output.size(), input.size());
  EXPECT_TRUE(run.output == input);
}

// A program that ends without reading its input leaves the rest unsent; the
// caller is not ended by SIGPIPE for it.
TEST(ProgramRunnerTest, InputToAProgramThatDoesNotReadIsDropped) {
  const ProgramResult run = RunProgram({.argv = {"/bin/sh", "-c", "exit 0"}, .input = std::string(1 << 20, 'x')});
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.code, 0);
}

TEST(ProgramRunnerTest, StreamsTogetherSeparateOrDiscarded) {
  struct Case {
    Streams streams;
    const char* output;
    const char* error_output;
  } const cases[] = {
      {Streams::Together, "a\nb\nc\n", ""},
      {Streams::Separate, "a\nc\n", "b\n"},
      {Streams::Discard, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.streams));
    const ProgramResult run =
        RunProgram({.argv = {"/bin/sh", "-c", "echo a; echo b >&2; echo c"}, .streams = c.streams});
    EXPECT_TRUE(run.exited && run.code == 0) << run.Ending();
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.error_output, c.error_output);
  }
}

TEST(ProgramRunnerTest, ALogFileIsAppendedTo) {
  TempDir dir;
  const std::string log = dir / "run.log";
  for (const char* word : {"one", "two"}) {
    const ProgramResult run = RunProgram(
        {.argv = {"/bin/sh", "-c", std::string("echo ") + word + "; echo " + word + "! >&2"}, .log_file = log});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.output, "");
  }
  EXPECT_EQ(ReadText(log), "one\none!\ntwo\ntwo!\n");
}

TEST(ProgramRunnerTest, ANameWithoutSlashIsLookedUpInPath) {
  EXPECT_EQ(RunProgram({.argv = {"sh", "-c", "exit 3"}}).code, 3);
}

TEST(ProgramRunnerTest, WhatCannotBeStartedThrows) {
  TempDir dir;
  const ProgramOptions cases[] = {
      {.argv = {}},
      {.argv = {dir / "no-such-program"}},
      {.argv = {"/bin/true"}, .working_directory = dir / "no-such-directory"},
      {.argv = {"/bin/true"}, .log_file = dir / "no-such-directory/log"},
  };
  for (const ProgramOptions& c : cases) EXPECT_THROW(RunProgram(c), std::runtime_error);
}

// A signal the caller ignores is the program's default again: an ignored
// SIGTERM would otherwise stay ignored through the shell's exec.
TEST(ProgramRunnerTest, EndedByASignalTheCallerIgnores) {
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, &old);
  const ProgramResult run = RunProgram({.argv = {"/bin/sh", "-c", "kill -TERM $$; exit 0"}});
  sigaction(SIGTERM, &old, nullptr);
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.code, -1);
  EXPECT_EQ(run.signal, SIGTERM);
  EXPECT_EQ(run.Ending(), "signal 15");
}

// Gone: the process has ended (and been reaped, or is waiting to be).
bool Gone(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t name_end = line.rfind(')');
    if (name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Nothing of a run outlives it: a process the program left behind, still
// holding its output open, goes with it, whether the program ended by
// itself or its time ran out.
TEST(ProgramRunnerTest, WhatTheProgramLeftBehindEndsWithIt) {
  struct Case {
    const char* what;
    const char* script;
    int timeout_ms;
    bool timed_out;
    int signal;  // what ended the program itself
  } const cases[] = {
      {"ended by itself", "sleep 100 & echo $!; exit 0", 20000, false, 0},
      {"out of time", "sleep 100 & echo $!; exec sleep 100", 300, true, SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult run = RunProgram({.argv = {"/bin/sh", "-c", c.script}, .timeout_ms = c.timeout_ms});
    EXPECT_EQ(run.timed_out, c.timed_out);
    EXPECT_EQ(run.exited, !c.timed_out);
    EXPECT_EQ(run.signal, c.signal);
    ASSERT_FALSE(run.output.empty());
    EXPECT_TRUE(Gone(static_cast<pid_t>(std::stol(run.output))));
  }
}

TEST(ProgramRunnerTest, ARunningProgramIsWaitedForAndSignalled) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  RunningProgram program({.argv = {"/bin/sh", "-c", "echo ready >&3; exec sleep 100"},
                          .streams = Streams::Separate,
                          .descriptors = {{3, fds[1]}}});
  close(fds[1]);
  char said[6] = {};
  ASSERT_EQ(read(fds[0], said, 6), 6);
  EXPECT_EQ(std::string(said, 6), "ready\n");
  EXPECT_TRUE(program.Running());
  EXPECT_FALSE(program.WaitFor(50));
  program.Signal(SIGTERM);
  const std::optional<ProgramResult> end = program.WaitFor(10000);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->signal, SIGTERM);
  EXPECT_FALSE(program.Running());
  // The descriptor was the program's only other copy: its end is seen.
  EXPECT_EQ(read(fds[0], said, 1), 0);
  close(fds[0]);
}

}  // namespace
