#pragma once
// PtyProcess: runs a real program on a pseudo-terminal, as a caller's or a
// sysop's terminal would, for end-to-end tests.
//
// Every wait takes a timeout and is bounded: a test that goes wrong fails,
// it never hangs. The destructor kills the program (SIGKILL) and reaps it,
// so nothing is left running.
//
// The runner knows nothing of screens: Output() and TakeOutput() hand out
// the raw bytes the program wrote, to be fed to a terminal emulator, e.g.
//
//   PtyProcess door({.argv = {bin + "/tolvane", "/D:" + dir}, .working_directory = home});
//   ASSERT_TRUE(door.WaitForOutput("Rob the Bank", 5000));
//   screen.Feed(door.TakeOutput());
//   door.Write("y");
//   door.HangUp();                      // the caller drops the line
//   auto status = door.WaitForExit(5000);
//   ASSERT_TRUE(status && status->exited);
//   EXPECT_EQ(status->code, 0);

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

struct PtyOptions {
  // argv[0] is the program's path; it is executed as given (no PATH search).
  std::vector<std::string> argv{};
  // Environment: the test's own, with these set (or replaced) ...
  std::vector<std::pair<std::string, std::string>> env{};
  // ... and these removed.
  std::vector<std::string> unset_env{};
  // Working directory of the program; empty keeps the test's.
  std::string working_directory{};
  int rows = 25;
  int columns = 80;
  // Put the terminal into raw mode before the program starts, so bytes pass
  // both ways unchanged as on a network connection (no echo, no CR/LF
  // mapping, no signal keys). Off: the terminal starts in its normal
  // (cooked) mode, as a login terminal does, and the program sets it up.
  bool raw = false;
  // Where the program's standard error goes: false puts it on the terminal
  // with stdin and stdout; true keeps it apart, readable with ErrorOutput().
  bool separate_stderr = false;
};

struct ExitStatus {
  bool exited = false;  // ended through exit(); code holds its exit code
  int code = 0;
  int signal = 0;       // when killed by a signal, its number
};

class PtyProcess {
 public:
  // Starts the program. Throws std::runtime_error when the terminal cannot
  // be opened or the program cannot be executed (the exec error included).
  explicit PtyProcess(const PtyOptions& options);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Write: sends the bytes as keys typed on the terminal. Returns false when
  // the terminal is closed or the bytes could not all be written in time
  // (the program stopped reading).
  bool Write(std::string_view bytes, int timeout_ms = 5000);

  // ReadFor: collects output for up to milliseconds (less when the program
  // closes the terminal). Returns the number of bytes that arrived.
  size_t ReadFor(int milliseconds);

  // WaitForOutput: true as soon as the bytes not yet taken by TakeOutput()
  // contain text; false after timeout. WaitForOutputSince searches from a
  // mark, an offset into Output() (Output().size() taken before a key is
  // sent waits for what the key brings).
  bool WaitForOutput(std::string_view text, int timeout_ms);
  bool WaitForOutputSince(size_t mark, std::string_view text, int timeout_ms);

  // Output: every byte the program has written to the terminal so far.
  const std::string& Output() const { return output_; }
  // TakeOutput: the bytes that arrived since the last call (for feeding a
  // terminal emulator piece by piece).
  std::string TakeOutput();
  // ErrorOutput: standard error, when separate_stderr was asked for.
  const std::string& ErrorOutput() const { return error_output_; }

  // WaitForExit: waits until the program has ended, reading its output
  // meanwhile so it never blocks on a full terminal. Nothing after timeout.
  std::optional<ExitStatus> WaitForExit(int timeout_ms);
  bool Running();

  // HangUp: closes the terminal's master side, as a dropped line does. The
  // program's session gets SIGHUP and reads end of file or EIO.
  void HangUp();
  // Signal: sends a signal to the program.
  void Signal(int signal_number);

 private:
  void Drain(int timeout_ms);  // one poll of the terminal (and stderr)
  bool Reap(bool block);

  pid_t pid_ = -1;
  int master_ = -1;
  int error_fd_ = -1;
  std::string output_;
  std::string error_output_;
  size_t taken_ = 0;
  std::optional<ExitStatus> status_;
};

}  // namespace testing_support
