#pragma once
// Running a real program without a terminal, for tests and benchmarks
// (PtyProcess is the runner with one): its arguments, changes to its
// environment, its working directory, the bytes of its standard input and a
// time limit; how it ended and what it wrote.
//
//   auto run = RunProgram({.argv = {bin + "/farlink", "INBOUND"}, .working_directory = home});
//   ASSERT_TRUE(run.exited && run.code == 0) << run.Ending() << "\n" << run.output;
//
// The program leads a session and process group of its own, with no
// controlling terminal and default signal handling. Once it has ended, or
// its time is up, whatever is left of its group is killed, so nothing of a
// run outlives it.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// EnvList: environment variables to set, as name and value.
using EnvList = std::vector<std::pair<std::string, std::string>>;

// EnvironmentWith: this process's environment with the variables in `set`
// set (or replaced) and those named in `unset` removed, as "NAME=value".
std::vector<std::string> EnvironmentWith(const EnvList& set, const std::vector<std::string>& unset);

// Where the program's standard output and standard error go.
enum class Streams {
  Together,  // both into output, in the order written
  Separate,  // standard output into output, standard error into error_output
  Discard,   // both to /dev/null: a benchmark's runs, where reading them is no part of what is timed
};

struct ProgramOptions {
  // argv[0] is a path, or a name without "/" looked up in PATH.
  std::vector<std::string> argv{};
  // The caller's environment with these set (or replaced) ...
  EnvList env{};
  // ... and these removed.
  std::vector<std::string> unset_env{};
  // Empty: the caller's working directory.
  std::string working_directory{};
  // The bytes of its standard input, then end of file; empty: /dev/null.
  std::string input{};
  Streams streams = Streams::Together;
  // When set, standard output and standard error are appended to this file
  // instead (created when missing): a program left running while the caller
  // does other work must never wait for room in a pipe nobody reads.
  std::string log_file{};
  // Descriptors of the caller's that the program gets open, as {number in
  // the program, the caller's descriptor} (a connection a host hands on).
  std::vector<std::pair<int, int>> descriptors{};
  // Then the whole group is killed (SIGKILL) and the result says timed_out.
  int timeout_ms = 60000;
};

struct ProgramResult {
  bool exited = false;  // ended through exit(); code holds its exit code
  int code = -1;        // its exit code; -1 when it did not exit
  int signal = 0;       // the signal that ended it (SIGKILL when its time ran out)
  bool timed_out = false;
  std::string output;        // standard output (and standard error, Together)
  std::string error_output;  // standard error, Separate

  // Ending: how it ended, for a failure message: "exit code 3", "signal 9",
  // "killed after 60000 ms".
  std::string Ending() const;
};

// RunningProgram: a program started and not yet waited for, e.g. a server
// the test talks to. The destructor kills the group of one still running
// and reaps it.
class RunningProgram {
 public:
  // Starts it. Throws std::runtime_error when it cannot be started (no such
  // program, a working directory or log file that cannot be used).
  explicit RunningProgram(const ProgramOptions& options);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return pid_; }
  // Running: collects what has arrived and says whether the program is still
  // running; never blocks. A program past its time is killed here.
  bool Running();
  // Wait: until the program has ended, or its time is up and it has been
  // killed; what it wrote is collected meanwhile.
  const ProgramResult& Wait();
  // WaitFor: as Wait, for at most timeout_ms; nothing when it is still
  // running then.
  std::optional<ProgramResult> WaitFor(int timeout_ms);
  // Signal: sends a signal to the program (not its group).
  void Signal(int signal_number);
  // What it has written so far (all of it once it has ended).
  const std::string& Output() const { return result_.output; }
  const std::string& ErrorOutput() const { return result_.error_output; }

 private:
  void Start(const ProgramOptions& options);
  // Collect: one wait of up to timeout_ms for output, room for its input or
  // its end; true once it has ended.
  bool Collect(int timeout_ms);
  // WaitUntil: Wait until the monotonic time until_ms; false when the
  // program is still running then.
  bool WaitUntil(uint64_t until_ms);
  void Finish();
  void Kill();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int input_fd_ = -1;
  int output_fd_ = -1;
  int error_fd_ = -1;
  std::string input_;
  size_t input_sent_ = 0;
  uint64_t deadline_ms_ = 0;
  bool finished_ = false;
  ProgramResult result_;
};

// FindTool: a program of the system by name, in PATH or the sbin folders
// (binkd lives in /usr/sbin, outside an ordinary user's PATH).
std::optional<std::string> FindTool(const std::string& name);

// RunProgram: starts the program and waits for it.
ProgramResult RunProgram(const ProgramOptions& options);

}  // namespace testing_support
