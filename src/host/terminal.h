#pragma once
// The terminal the programs run on: raw mode, the alternate screen and the
// window size. The door's local session and setdesk put the sysop's terminal
// into raw mode and must give it back in its normal mode on every way out:
// a normal end, host::ProgramExit unwinding to main(), and a fatal signal.

#include <termios.h>

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/file_result.h"

namespace host {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

bool IsTerminal(int fd);

// WriteAllTo: every byte to a terminal, pipe or socket, waiting while it is
// full (EAGAIN). With stalled_ms of 0 or more, a descriptor that has taken
// nothing for that long, or whose other side has gone, fails ("write",
// "the terminal"); with -1 the wait has no end.
FileResult WriteAllTo(int fd, std::string_view bytes, int stalled_ms);

// InputWait: how a wait for input ended.
struct InputWait {
  int error = 0;  // the wait failed (EINTR: a signal came first)
  bool timed_out = false;
  bool input = false;  // fd has bytes, or its other side hung up or failed
};
// WaitForInput: waits up to timeout_ms (-1: without end) for input at fd,
// or for wake_fd (-1: none) to become readable.
InputWait WaitForInput(int fd, int wake_fd, int timeout_ms);
// ReadSomeInput: one read of what is there: the count of bytes, 0 at the
// end of the input, or the error number negated.
long ReadSomeInput(int fd, std::span<char> into);

// StderrHold: while the full screen is up, standard error goes to a
// temporary file instead of the terminal (where leaving the alternate
// screen would wipe an error report); Release, or the end of its life,
// puts the terminal back and shows what was held. Nothing is held when
// standard error is no terminal.
class StderrHold {
 public:
  StderrHold();
  ~StderrHold() { Release(); }
  StderrHold(const StderrHold&) = delete;
  StderrHold& operator=(const StderrHold&) = delete;
  void Release();

 private:
  std::FILE* held_ = nullptr;
  int saved_ = -1;
};

struct WindowSize {
  unsigned rows = 0;
  unsigned columns = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};
// TerminalWindowSize: the terminal's rows and columns, or nothing when fd
// is not a terminal or the size is unknown (0 by 0).
std::optional<WindowSize> TerminalWindowSize(int fd);

// The screen the programs draw: 80 columns by 25 rows.
inline constexpr unsigned kScreenRows = 25;
inline constexpr unsigned kScreenColumns = 80;
bool BelowScreenSize(const WindowSize& size);
// SmallTerminalNotice: the bytes that clear a terminal too small for the
// screen and ask, on one line cut to its width, for 80x25.
std::string SmallTerminalNotice(const WindowSize& size);

// WatchWindowSize: from now on a change of the terminal's size (SIGWINCH)
// is noted. Returns a descriptor that becomes readable at each change (for
// a poll() that waits for a key), or -1.
int WatchWindowSize();
// TakeWindowSizeChange: true once after each change (clears the note).
bool TakeWindowSizeChange();

// EndOnHangUp: SIGHUP too restores the terminals and then ends the program
// by that signal, as the other fatal signals do. For setdesk; the door
// takes a hang-up as a lost carrier.
void EndOnHangUp();

// RawModeSettings: the settings for raw mode made from normal ones: bytes
// pass unchanged (no echo, no line editing, no CR/LF mapping, no signal or
// flow-control keys), 8 bits, reads return as soon as one byte is there.
termios RawModeSettings(const termios& normal);

// Alternate screen (xterm's private mode 1049): setdesk draws there so the
// sysop's shell screen comes back untouched.
void EnterAlternateScreen(int fd);
void LeaveAlternateScreen(int fd);

// RestoreAllTerminals: every terminal still in raw mode gets its normal
// settings back (and leaves the alternate screen); for the last-resort
// handler of main(), which cannot know which guards are still alive.
void RestoreAllTerminals();

// RawTerminal: puts a terminal into raw mode for its lifetime and always
// restores the settings it found: in its destructor (also while
// ProgramExit unwinds), and from a handler of the fatal signals (SIGTERM,
// SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, and SIGHUP
// after EndOnHangUp), which then
// passes the signal on to whatever handled it before (the default action
// ends the program as it would have). With alternate_screen it also enters
// the alternate screen, shows the cursor and leaves the screen on restore.
//
// On an fd that is not a terminal it does nothing (active() is false), so a
// program reading a pipe or file works unchanged.
//
// Suspend() gives the terminal its normal mode back for a while (an
// external program runs in it); Resume() sets raw mode again. Both are the
// hooks the launcher calls around a child.
class RawTerminal {
 public:
  explicit RawTerminal(int fd, bool alternate_screen = false);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  bool active() const { return slot_ >= 0; }
  int fd() const { return fd_; }
  void Suspend();
  void Resume();
  // Restore: normal mode for good (the destructor then does nothing).
  void Restore();

 private:
  int fd_;
  int slot_ = -1;
  bool alternate_screen_;
  bool raw_ = false;
};

}  // namespace host
