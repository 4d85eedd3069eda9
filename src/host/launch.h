#pragma once
// Running another program and waiting for it, in place of DOS program
// execution: fork and exec, the parent waiting for the child.
//
// The lookup keeps the DOS rules (extensions, the current directory first,
// then PATH) with every name matched without regard to letter case, plus
// the Linux additions: "Farlink.Exe" also finds a binary named "farlink",
// and a name without an extension is tried as it stands first.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// LaunchKind: how a launch ended.
enum class LaunchKind {
  Exited,         // the program ran and exited with an exit code (0..255)
  Killed,         // a signal ended the program
  NotFound,       // no program file was found; nothing ran
  CouldNotStart,  // the program was found but could not be started (an errno value)
};

// LaunchResult: a launch's kind and what goes with it.
class [[nodiscard]] LaunchResult {
 public:
  static constexpr LaunchResult Exited(int exit_code) { return {LaunchKind::Exited, exit_code}; }
  static constexpr LaunchResult Killed(int signal_number) { return {LaunchKind::Killed, signal_number}; }
  static constexpr LaunchResult NotFound() { return {LaunchKind::NotFound, 0}; }
  static constexpr LaunchResult CouldNotStart(int error_number) { return {LaunchKind::CouldNotStart, error_number}; }

  constexpr LaunchKind Kind() const { return kind_; }
  // Each 0 for another kind.
  constexpr int ExitCode() const { return kind_ == LaunchKind::Exited ? value_ : 0; }
  constexpr int SignalNumber() const { return kind_ == LaunchKind::Killed ? value_ : 0; }
  constexpr int ErrorNumber() const { return kind_ == LaunchKind::CouldNotStart ? value_ : 0; }

  // DosCode: the result as DOS program execution gave it: the exit code in
  // the low byte, 256 + the signal number (DOS's "ended by break" in the high
  // byte), 512 when no program was found, 768 + the error number when it
  // could not be started.
  constexpr int DosCode() const {
    switch (kind_) {
      case LaunchKind::Exited: return value_;
      case LaunchKind::Killed: return 256 + value_;
      case LaunchKind::NotFound: return 512;
      case LaunchKind::CouldNotStart: return 768 + value_;
    }
    return 512;
  }

  friend bool operator==(const LaunchResult&, const LaunchResult&) = default;

 private:
  constexpr LaunchResult(LaunchKind kind, int value) : kind_(kind), value_(value) {}
  LaunchKind kind_;
  int value_;
};

// What a child's standard stream can be besides a descriptor of ours.
constexpr int kInheritStream = -1;  // this process's own stream, as it stands
constexpr int kNullStream = -2;     // /dev/null

// LaunchHooks: called just before the child starts and just after it has
// ended, so the caller can give the terminal its normal mode for the child
// and take raw mode back afterwards (host::RawTerminal's Suspend/Resume).
// Not called when no program was found.
//
// child_stdin, child_stdout and child_stderr: what the child gets as its
// standard input, output and error: a descriptor of this process (put there
// with dup2 in the child; ours stays as it is), kInheritStream or
// kNullStream. A remote caller's connection is this process's standard
// input and output, so a program whose output is not for the caller must
// be given another stream.
struct LaunchHooks {
  std::function<void()> before_child;
  std::function<void()> after_child;
  int child_stdin = kInheritStream;
  int child_stdout = kInheritStream;
  int child_stderr = kInheritStream;
};

// ProcessId: this process's number, as the system counts it.
long ProcessId();

// ShellProgram: what stands for the command interpreter: COMSPEC, else
// SHELL, else /bin/sh (an empty variable counts as unset).
std::string ShellProgram();

// FindProgram: the Linux path of the program a DOS-style name stands for,
// or nothing.
//   - an empty name stands for ShellProgram();
//   - a name ending in "." loses the dot;
//   - a name with an extension must exist under that name; when the
//     extension is ".COM" or ".EXE" (any case) it is also tried without it;
//   - a name without an extension is tried as it stands, then with ".COM",
//     then with ".EXE" added;
//   - when not found and the name holds no "\" or "/", each directory of
//     path_variable (split at ":"; empty entries skipped, the current
//     directory has been tried already) is tried in order by the same rule.
// Every name is matched ignoring the case of a to z (host::HostPath); only
// regular files count.
std::optional<std::string> FindProgram(std::string_view name, std::string_view path_variable);
// The same with the process's PATH.
std::optional<std::string> FindProgram(std::string_view name);

// SplitParameters: the parameters text split into arguments at blanks;
// runs of blanks make no empty arguments.
std::vector<std::string> SplitParameters(std::string_view parameters);

// RunProgram: runs the program file (a Linux path, no lookup) with these
// arguments (argv[0] is the program), in the current directory and with
// this process's environment, and waits for it. Result: Exited with the
// child's exit code, Killed with the signal that ended it, or CouldNotStart
// with the error number (also when a stream given in the hooks cannot be put
// in place: /dev/null cannot be opened, or a descriptor is not open). While
// it runs, SIGINT and SIGQUIT are ignored here (a Ctrl-C on the shared
// terminal is meant for the child), and the child starts with default
// signal handling and an empty mask.
LaunchResult RunProgram(const std::string& program_file, const std::vector<std::string>& arguments,
                        const LaunchHooks& hooks = {});

// LaunchProgram: FindProgram, then RunProgram with the parameters split at
// blanks. NotFound when no program was found.
LaunchResult LaunchProgram(std::string_view program_name, std::string_view parameters, const LaunchHooks& hooks = {});

}  // namespace host
