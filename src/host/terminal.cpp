#include "host/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace host {

namespace {

constexpr char kEnterAlternate[] = "\x1b[?1049h";
// Colours back to normal and the cursor shown before the shell's screen
// returns: setdesk may have left both changed.
constexpr char kLeaveAlternate[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

void WriteAll(int fd, const char* text, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

// The terminals in raw mode, reachable from a signal handler. A slot is
// filled before its state becomes Raw and cleared after it becomes Free, so
// the handler only ever reads a complete slot.
enum SlotState : int { kFree = 0, kClaimed = 1, kRaw = 2, kNormal = 3 };
struct Slot {
  std::atomic<int> state{kFree};
  int fd = -1;
  bool alternate_screen = false;
  termios normal{};
};
constexpr int kSlots = 8;
Slot g_slots[kSlots];

// SIGHUP comes last: it is ours only in a program that asked for it with
// EndOnHangUp (the door takes a hang-up as a lost carrier instead).
constexpr int kFatalSignals[] = {SIGTERM, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGHUP};
constexpr int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
struct sigaction g_previous[kSignalCount];

void RestoreAllFromSignal() {
  for (Slot& s : g_slots) {
    if (s.state.load() != kRaw) continue;
    tcsetattr(s.fd, TCSANOW, &s.normal);
    if (s.alternate_screen) WriteAll(s.fd, kLeaveAlternate, sizeof kLeaveAlternate - 1);
    s.state.store(kNormal);
  }
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  int saved_errno = errno;
  RestoreAllFromSignal();
  for (int i = 0; i < kSignalCount; ++i) {
    if (kFatalSignals[i] != sig) continue;
    sigaction(sig, &g_previous[i], nullptr);
  }
  // A fault raised by the processor happens again when the handler
  // returns and then reaches the previous handler with its true context;
  // a signal sent by someone is sent again.
  bool sent = info == nullptr || info->si_code <= 0 || sig == SIGTERM || sig == SIGINT || sig == SIGQUIT ||
              sig == SIGABRT || sig == SIGHUP;
  if (sent) raise(sig);
  errno = saved_errno;
}

// InstallHandlers: ours in front of whatever handles each fatal signal now.
// Checked at every new guard, so a handler set up after an earlier guard
// (a crash reporter's) is chained to as well.
void RestoreAllAtExit() { RestoreAllFromSignal(); }

std::atomic<bool> g_end_on_hang_up{false};

void InstallHandlers() {
  // exit() called with a guard still alive skips its destructor.
  static const bool at_exit = std::atexit(RestoreAllAtExit) == 0;
  (void)at_exit;
  for (int i = 0; i < kSignalCount; ++i) {
    if (kFatalSignals[i] == SIGHUP && !g_end_on_hang_up.load()) continue;
    struct sigaction current {};
    sigaction(kFatalSignals[i], nullptr, &current);
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnFatalSignal) continue;
    // An ignored signal stays ignored: it ends nothing.
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
    g_previous[i] = current;
    struct sigaction ours {};
    ours.sa_sigaction = OnFatalSignal;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    sigaction(kFatalSignals[i], &ours, nullptr);
  }
}

// The window-size watch: the handler notes the change and wakes a poll()
// through a pipe, so a program blocked waiting for a key redraws at once.
std::atomic<bool> g_window_changed{false};
int g_window_pipe[2] = {-1, -1};

void OnWindowChange(int) {
  int saved_errno = errno;
  g_window_changed.store(true);
  if (g_window_pipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(g_window_pipe[1], &byte, 1);  // a full pipe already wakes the reader
    (void)ignored;
  }
  errno = saved_errno;
}

}  // namespace

void EndOnHangUp() {
  g_end_on_hang_up.store(true);
  InstallHandlers();
}

int WatchWindowSize() {
  static const bool installed = [] {
    if (pipe2(g_window_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_window_pipe[0] = g_window_pipe[1] = -1;
    struct sigaction ours {};
    ours.sa_handler = OnWindowChange;
    ours.sa_flags = SA_RESTART;
    sigemptyset(&ours.sa_mask);
    sigaction(SIGWINCH, &ours, nullptr);
    return true;
  }();
  (void)installed;
  return g_window_pipe[0];
}

bool TakeWindowSizeChange() {
  if (!g_window_changed.exchange(false)) return false;
  // Called right after a failed wait: its errno is the caller's to read.
  const int saved_errno = errno;
  if (g_window_pipe[0] >= 0) {
    char buffer[64];
    while (read(g_window_pipe[0], buffer, sizeof buffer) > 0) {
    }
  }
  errno = saved_errno;
  return true;
}

bool BelowScreenSize(const WindowSize& size) { return size.rows < kScreenRows || size.columns < kScreenColumns; }

std::string SmallTerminalNotice(const WindowSize& size) {
  std::string text = "Please enlarge this terminal to 80x25; it is " + std::to_string(size.columns) + "x" +
                     std::to_string(size.rows) + ".";
  if (size.columns > 0 && text.size() > size.columns) text.resize(size.columns);
  return "\x1b[0m\x1b[2J\x1b[H" + text;
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

FileResult WriteAllTo(int fd, std::string_view bytes, int stalled_ms) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      const int ready = poll(&p, 1, stalled_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (stalled_ms >= 0 && (ready <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))))
        return FileResult::Failure(ready < 0 ? errno : EIO, "write", "the terminal");
      continue;
    }
    return FileResult::Failure(n < 0 ? errno : EIO, "write", "the terminal");
  }
  return FileResult::Done();
}

InputWait WaitForInput(int fd, int wake_fd, int timeout_ms) {
  pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const int ready = poll(p, wake_fd >= 0 ? 2 : 1, timeout_ms);
  InputWait wait;
  if (ready < 0) wait.error = errno;
  wait.timed_out = ready == 0;
  wait.input = ready > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  return wait;
}

long ReadSomeInput(int fd, std::span<char> into) {
  const ssize_t n = read(fd, into.data(), into.size());
  return n < 0 ? -static_cast<long>(errno) : static_cast<long>(n);
}

StderrHold::StderrHold() {
  if (!IsTerminal(STDERR_FILENO)) return;
  held_ = std::tmpfile();
  saved_ = dup(STDERR_FILENO);
  if (!held_ || saved_ < 0 || dup2(fileno(held_), STDERR_FILENO) < 0) Release();
}

void StderrHold::Release() {
  if (saved_ >= 0) {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    if (held_) {
      std::rewind(held_);
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, held_)) > 0) std::fwrite(buffer, 1, n, stderr);
      std::fflush(stderr);
    }
  }
  if (held_) {
    std::fclose(held_);
    held_ = nullptr;
  }
}

void RestoreAllTerminals() { RestoreAllFromSignal(); }

std::optional<WindowSize> TerminalWindowSize(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return std::nullopt;
  return WindowSize{ws.ws_row, ws.ws_col};
}

termios RawModeSettings(const termios& normal) {
  termios t = normal;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

void EnterAlternateScreen(int fd) { WriteAll(fd, kEnterAlternate, sizeof kEnterAlternate - 1); }
void LeaveAlternateScreen(int fd) { WriteAll(fd, kLeaveAlternate, sizeof kLeaveAlternate - 1); }

RawTerminal::RawTerminal(int fd, bool alternate_screen) : fd_(fd), alternate_screen_(alternate_screen) {
  termios normal{};
  if (!IsTerminal(fd) || tcgetattr(fd, &normal) != 0) return;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (g_slots[i].state.compare_exchange_strong(expected, kClaimed)) {
      slot_ = i;
      break;
    }
  }
  if (slot_ < 0) return;  // more guards than any program needs: do nothing
  Slot& s = g_slots[slot_];
  s.fd = fd;
  s.alternate_screen = alternate_screen;
  s.normal = normal;
  s.state.store(kNormal);
  InstallHandlers();
  Resume();
}

RawTerminal::~RawTerminal() { Restore(); }

void RawTerminal::Resume() {
  if (slot_ < 0 || raw_) return;
  Slot& s = g_slots[slot_];
  termios raw = RawModeSettings(s.normal);
  // Marked raw first: a signal arriving between the two steps restores
  // settings that are already normal, which is harmless.
  s.state.store(kRaw);
  tcsetattr(fd_, TCSANOW, &raw);
  if (alternate_screen_) EnterAlternateScreen(fd_);
  raw_ = true;
}

void RawTerminal::Suspend() {
  if (slot_ < 0 || !raw_) return;
  Slot& s = g_slots[slot_];
  if (alternate_screen_) LeaveAlternateScreen(fd_);
  tcsetattr(fd_, TCSANOW, &s.normal);
  s.state.store(kNormal);
  raw_ = false;
}

void RawTerminal::Restore() {
  if (slot_ < 0) return;
  Suspend();
  g_slots[slot_].state.store(kFree);
  slot_ = -1;
}

}  // namespace host
