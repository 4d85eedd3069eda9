#pragma once
// Crash points for tests: run a real program under the crash-point library
// (tests/support/crash_point/crash_point.c), which kills it just before its
// Nth file-changing step. A crash test walks n = 1, 2, ... :
//
//   CrashPoint cp(scratch.path());
//   for (long n = 1;; ++n) {
//     SetUpBoard();
//     auto run = RunProgram({.argv = {bin + "/farlink", "INBOUND"}, .env = cp.Env(n, {home}),
//                            .working_directory = home});
//     if (!cp.Stopped()) break;          // the run completed before step n
//     RunProgram({.argv = {bin + "/farlink", "INBOUND"}, .working_directory = home});  // the re-run
//     CheckInvariants();
//   }
//
// The counter is shared by the program and every program it starts, so the
// door and the farlink it runs form one sequence of steps; by default the
// whole process group is killed at the step, as in a power loss.

#include <string>
#include <vector>

#include "support/program_runner.h"

namespace testing_support {

class CrashPoint {
 public:
  // The counter file is made in scratch_dir, which must exist.
  explicit CrashPoint(const std::string& scratch_dir);

  // Env: the environment additions that stop a program before its step n
  // (0: count only). Only steps on paths under under_dirs count (none
  // given: every path). Resets the counter.
  EnvList Env(long n, const std::vector<std::string>& under_dirs = {}) const;
  // Pause: as Env, but the process that reaches step n is only stopped
  // (SIGSTOP) before it; SIGCONT lets it take the step and go on.
  EnvList Pause(long n, const std::vector<std::string>& under_dirs = {}) const;
  // Trace: also list every counted step ("N pid op path") in this file.
  void Trace(const std::string& path) { trace_ = path; }

  // Steps: the steps counted since the last Env(), including the one
  // stopped at.
  long Steps() const;
  // Stopped: the run reached its step n and was killed there.
  bool Stopped() const;

 private:
  std::string counter_;
  std::string trace_;
};

}  // namespace testing_support
