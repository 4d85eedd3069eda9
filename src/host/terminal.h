#pragma once
// The terminal the programs run on: raw mode, the alternate screen and the
// window size. The door's local session and setdesk put the sysop's terminal
// into raw mode and must give it back in its normal mode on every way out:
// a normal end, host::ProgramExit unwinding to main(), and a fatal signal.

#include <termios.h>

#include <optional>
#include <string>

namespace host {

bool IsTerminal(int fd);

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
