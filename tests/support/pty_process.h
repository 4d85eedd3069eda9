#pragma once
// PtyProcess: runs a real program on a pseudo-terminal, as a caller's or a
// sysop's terminal would, for end-to-end tests.
//
// Every wait takes a timeout and is bounded: a test that goes wrong fails,
// it never hangs. The destructor kills the program and the processes of its
// group (SIGKILL) and reaps it, so nothing is left running.
//
// The runner knows nothing of screens: Output() and TakeOutput() hand out
// the raw bytes the program wrote, to be fed to a terminal emulator, e.g.
//
//   PtyProcess door({.argv = {bin + "/tolvane", "/D:" + dir}, .working_directory = home});
//   VtermScreen screen;
//   ASSERT_TRUE(WaitForScreenText(door, screen, "Rob the Bank", 5000));
//   EXPECT_EQ(screen.ColourAt(3, 1).foreground, 11);
//   door.Write("y");
//   door.HangUp();                      // the caller drops the line
//   auto status = door.WaitForExit(5000);
//   ASSERT_TRUE(status && status->exited);
//   EXPECT_EQ(status->code, 0);

#include <sys/types.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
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
  // ReadSome: waits up to timeout_ms for output and returns as soon as some
  // has arrived. Returns the number of bytes that arrived.
  size_t ReadSome(int timeout_ms);

  // BytesRead: how many bytes the program's reads have returned so far, from
  // any file; taken before keys are sent, for WaitUntilSettled.
  uint64_t BytesRead() const;
  // WaitUntilSettled: true once the program has read `sent` bytes more than
  // `read_before`, then stopped or blocked (waiting for input, a lock or a
  // signal, but not for room to write nor in a poll() of held_poll_ms, its
  // key decoder's wait for the rest of a sequence), and all it wrote has
  // been collected; true as well once it has ended. False after timeout.
  bool WaitUntilSettled(uint64_t read_before, size_t sent, int held_poll_ms, int timeout_ms);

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
  // Resize: gives the terminal a new size, as a sysop dragging the window
  // does (the program gets SIGWINCH).
  void Resize(int rows, int columns);
  // TerminalSettings: the terminal's current modes (a pseudo-terminal's
  // two sides share them), to see what the program left behind.
  std::optional<termios> TerminalSettings() const;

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

// Feeding a terminal emulator. Any screen type works that has
// Feed(std::string_view) (VtermScreen in tests/support/vterm_screen.h);
// WaitForScreenText also needs rows() and RowText(row).

// FeedScreen: gives the screen every byte not yet taken.
template <class Screen>
void FeedScreen(PtyProcess& program, Screen& screen) {
  screen.Feed(program.TakeOutput());
}

// WaitForScreen: feeds the screen as output arrives until done(screen) is
// true (true) or timeout_ms has passed (false). It gives up early once the
// program has ended and done is still false.
template <class Screen, class Done>
bool WaitForScreen(PtyProcess& program, Screen& screen, Done done, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    FeedScreen(program, screen);
    if (done(screen)) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (program.ReadSome(static_cast<int>(std::min<long long>(left.count(), 50))) == 0 && !program.Running()) {
      program.ReadSome(0);
      FeedScreen(program, screen);
      return done(screen);
    }
  }
}

// ScreenContains: some row of the screen shows text.
template <class Screen>
bool ScreenContains(const Screen& screen, std::string_view text) {
  for (int row = 1; row <= screen.rows(); ++row)
    if (screen.RowText(row).find(text) != std::string::npos) return true;
  return false;
}

// WaitForScreenText: WaitForScreen until some row shows text.
template <class Screen>
bool WaitForScreenText(PtyProcess& program, Screen& screen, std::string_view text, int timeout_ms) {
  return WaitForScreen(program, screen, [&](const Screen& s) { return ScreenContains(s, text); }, timeout_ms);
}

}  // namespace testing_support
