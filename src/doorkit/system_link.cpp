// The real caller channel: a local session on the sysop's terminal, a remote
// session on standard input and output, or a serial device.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>

#include "doorkit/link.h"
#include "doorkit/telnet.h"
#include "host/env.h"
#include "host/terminal.h"

namespace doorkit {
namespace {

volatile sig_atomic_t hang_up_signalled = 0;

void OnHangUp(int) { hang_up_signalled = 1; }

// Serial lines without a modem status (a pseudo-terminal standing in for
// one) are watched as streams; real ones are looked at this often for DCD,
// since poll() does not wake when the carrier drops.
constexpr int kCarrierPollMs = 250;
// A caller's connection that takes no output for this long is taken as gone.
constexpr int kStalledWriteMs = 60000;
constexpr size_t kReadChunk = 4096;
// A carrier check this soon after a wait that watched the caller's line
// trusts what that wait's poll saw, rather than polling again: the wait
// for a key and the minute tick's check follow each other at every
// spinner step. A hang-up after it shows at the next wait, at once.
constexpr std::chrono::milliseconds kWaitReportFresh{20};

speed_t SpeedConstant(uint32_t speed) {
  switch (speed) {
    case 300: return B300;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
  }
}

enum class ReadResult { Data, Nothing, Ended };

// ReadSome: one read of what is there (poll said the descriptor is ready).
ReadResult ReadSome(int fd, std::string& into) {
  char buffer[kReadChunk];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      return ReadResult::Data;
    }
    if (n == 0) return ReadResult::Ended;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadResult::Nothing;
    return ReadResult::Ended;  // EIO: the terminal's other side has hung up
  }
}

class SystemLink final : public Link {
 public:
  explicit SystemLink(const StartParameters& parameters) : local_session_(parameters.port == 0) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &old_pipe_);
    struct sigaction hang_up {};
    hang_up.sa_handler = OnHangUp;
    sigemptyset(&hang_up.sa_mask);
    ::sigaction(SIGHUP, &hang_up, &old_hang_up_);
    // A host ending the door (Synchronet sends SIGTERM five seconds after
    // SIGHUP) lets it finish the transaction in hand, as a hang-up does.
    ::sigaction(SIGTERM, &hang_up, &old_terminate_);
    hang_up_signalled = 0;

    if (local_session_) {
      keyboard_fd_ = STDIN_FILENO;
      display_fd_ = STDOUT_FILENO;
      keyboard_raw_.emplace(STDIN_FILENO);
      return;
    }
    OpenCallerLine(parameters);
    OpenConsole();
  }

  ~SystemLink() override {
    if (serial_saved_) ::tcsetattr(caller_in_, TCSADRAIN, &serial_settings_);
    if (serial_) ::close(caller_in_);
    console_raw_.reset();
    caller_raw_.reset();
    keyboard_raw_.reset();
    if (console_fd_ >= 0) ::close(console_fd_);
    // The kernel may send the hang-up a moment after a read has already
    // found the line gone. Arriving while the program finishes, the default
    // action would kill it in the middle of its last writes, so a hang-up
    // that would have ended the program stays ignored from here on.
    if (!(old_hang_up_.sa_flags & SA_SIGINFO) && old_hang_up_.sa_handler == SIG_DFL) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      ::sigaction(SIGHUP, &ignore, nullptr);
    } else {
      ::sigaction(SIGHUP, &old_hang_up_, nullptr);
    }
    ::sigaction(SIGTERM, &old_terminate_, nullptr);
    ::sigaction(SIGPIPE, &old_pipe_, nullptr);
  }

  bool SendToCaller(std::string_view bytes) override {
    if (local_session_) return true;
    if (gone_) return false;
    if (!WriteAll(caller_out_, telnet_ ? EscapeTelnetOutput(bytes) : std::string(bytes))) gone_ = true;
    return !gone_;
  }

  bool HasLocalTerminal() const override { return display_fd_ >= 0; }
  int LocalTerminalDescriptor() const override { return display_fd_; }

  void DrawLocal(std::string_view bytes) override {
    if (display_fd_ < 0) return;
    // The sysop's terminal going away must not end the caller's session.
    if (!WriteAll(display_fd_, bytes)) display_fd_ = -1;
  }

  Arrivals Wait(int timeout_ms) override {
    Arrivals arrivals;
    if (hang_up_signalled) gone_ = true;
    if (gone_) {
      arrivals.caller_gone = true;
      return arrivals;
    }
    pollfd fds[2];
    int count = 0;
    int caller_slot = -1;
    int keyboard_slot = -1;
    if (!local_session_) {
      caller_slot = count;
      fds[count++] = pollfd{caller_in_, POLLIN, 0};
    }
    if (keyboard_fd_ >= 0) {
      keyboard_slot = count;
      fds[count++] = pollfd{keyboard_fd_, POLLIN, 0};
    }
    if (watch_dcd_ && (timeout_ms < 0 || timeout_ms > kCarrierPollMs)) timeout_ms = kCarrierPollMs;
    if (count == 0) {
      // Nothing to wait on: sleep out the timeout rather than spin.
      ::poll(nullptr, 0, timeout_ms < 0 ? kCarrierPollMs : timeout_ms);
      return arrivals;
    }
    const int r = ::poll(fds, static_cast<nfds_t>(count), timeout_ms);
    if (r < 0) {
      if (hang_up_signalled) gone_ = true;
      arrivals.caller_gone = gone_;
      return arrivals;
    }
    if (caller_slot >= 0) Take(fds[caller_slot], arrivals.caller, /*caller=*/true);
    if (keyboard_slot >= 0) Take(fds[keyboard_slot], arrivals.local, /*caller=*/false);
    if (watch_dcd_ && !DcdUp()) gone_ = true;
    if (hang_up_signalled) gone_ = true;
    // Every way the line can be seen gone was looked at just now.
    if (caller_slot >= 0 && !gone_) line_seen_at_ = std::chrono::steady_clock::now();
    arrivals.caller_gone = gone_;
    return arrivals;
  }

  bool Carrier() override {
    if (local_session_) return true;
    if (hang_up_signalled) gone_ = true;
    if (!gone_ && line_seen_at_ && std::chrono::steady_clock::now() - *line_seen_at_ < kWaitReportFresh) return true;
    line_seen_at_.reset();
    if (!gone_ && watch_dcd_ && !DcdUp()) gone_ = true;
    if (!gone_) {
      // A stream's hang-up shows only as poll's HUP or a read of nothing.
      pollfd p{caller_in_, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) gone_ = true;
    }
    return !gone_;
  }

  void DiscardOutput() override {
    if (!local_session_ && host::IsTerminal(caller_out_)) ::tcflush(caller_out_, TCOFLUSH);
  }

  void DiscardInput() override {
    if (local_session_ || gone_) return;
    if (host::IsTerminal(caller_in_)) ::tcflush(caller_in_, TCIFLUSH);
    // Whatever is still readable (a socket or pipe has no flush) is thrown
    // away, but never more than a bounded amount: a caller sending without
    // end must not keep the door here.
    for (int i = 0; i < 64; ++i) {
      pollfd p{caller_in_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return;
      std::string dropped;
      if (p.revents & POLLIN) {
        if (ReadSome(caller_in_, dropped) == ReadResult::Ended) {
          gone_ = true;
          return;
        }
        // A telnet command cut by the discard must not turn its last bytes
        // into the caller's keys.
        std::string kept;
        if (telnet_) telnet_input_.Take(dropped, kept);
      } else {
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) gone_ = true;
        return;
      }
    }
  }

  void Suspend() override {
    line_seen_at_.reset();
    if (keyboard_raw_) keyboard_raw_->Suspend();
    if (caller_raw_) caller_raw_->Suspend();
    if (console_raw_) console_raw_->Suspend();
  }

  void Resume() override {
    if (keyboard_raw_) keyboard_raw_->Resume();
    if (caller_raw_) caller_raw_->Resume();
    if (console_raw_) console_raw_->Resume();
  }

 private:
  void OpenCallerLine(const StartParameters& parameters) {
    if (IsOpenSocket(parameters.telnet_socket)) {
      telnet_ = true;
      caller_in_ = caller_out_ = parameters.telnet_socket;
      return;
    }
    caller_in_ = STDIN_FILENO;
    caller_out_ = STDOUT_FILENO;
    const std::string variable = "TOLVN_COM" + std::to_string(parameters.port);
    const std::optional<std::string> device = host::GetEnv(variable.c_str());
    if (device && !device->empty() && !parameters.standard_streams) {
      const int fd = ::open(device->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        serial_ = true;
        caller_in_ = caller_out_ = fd;
        SetUpSerial(fd, parameters.speed);
        return;
      }
      // A named device that cannot be opened leaves the session on the
      // standard streams, where the BBS may have put the caller anyway.
    }
    // The caller's line on a terminal (a BBS's pseudo-terminal) must pass
    // every byte unchanged.
    caller_raw_.emplace(STDIN_FILENO);
  }

  void SetUpSerial(int fd, uint32_t speed) {
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0) {
      // The line goes back to the BBS with the caller still on it: closing it
      // here must never drop DTR, so HUPCL stays off, also when restored.
      serial_settings_ = settings;
      serial_settings_.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
      serial_saved_ = true;
      termios raw = host::RawModeSettings(settings);
      // CLOCAL keeps reads and writes working whatever DCD says; the carrier
      // is watched through the modem status instead.
      raw.c_cflag |= CLOCAL | CREAD;
      raw.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
      const speed_t constant = SpeedConstant(speed);
      if (constant != B0) {
        ::cfsetispeed(&raw, constant);
        ::cfsetospeed(&raw, constant);
      }
      ::tcsetattr(fd, TCSANOW, &raw);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    int status = 0;
    watch_dcd_ = ::ioctl(fd, TIOCMGET, &status) == 0;
  }

  void OpenConsole() {
    const std::optional<std::string> console = host::GetEnv("TOLVN_LOCAL");
    if (!console || console->empty()) return;
    const int fd = ::open(console->c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;  // no local screen: it stays in memory
    console_fd_ = fd;
    display_fd_ = fd;
    keyboard_fd_ = fd;
    console_raw_.emplace(fd);
  }

  bool DcdUp() const {
    int status = 0;
    if (::ioctl(caller_in_, TIOCMGET, &status) != 0) return false;
    return (status & TIOCM_CAR) != 0;
  }

  void Take(const pollfd& p, std::string& into, bool caller) {
    if (p.revents & POLLIN) {
      ReadResult result;
      if (caller && telnet_) {
        std::string raw;
        result = ReadSome(p.fd, raw);
        telnet_input_.Take(raw, into);
      } else {
        result = ReadSome(p.fd, into);
      }
      if (result != ReadResult::Ended) return;
    } else if (!(p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      return;
    }
    // This side has ended.
    if (caller || local_session_) {
      gone_ = true;
    } else {
      keyboard_fd_ = -1;  // the sysop's console went away; the caller stays
    }
  }

  bool local_session_;
  int caller_in_ = -1;
  int caller_out_ = -1;
  bool serial_ = false;
  bool serial_saved_ = false;
  termios serial_settings_{};
  bool watch_dcd_ = false;
  int keyboard_fd_ = -1;
  int display_fd_ = -1;
  int console_fd_ = -1;
  bool gone_ = false;
  // When a wait last watched the caller's line and found it there.
  std::optional<std::chrono::steady_clock::time_point> line_seen_at_;
  std::optional<host::RawTerminal> keyboard_raw_;
  std::optional<host::RawTerminal> caller_raw_;
  std::optional<host::RawTerminal> console_raw_;
  struct sigaction old_pipe_ {};
  struct sigaction old_hang_up_ {};
  struct sigaction old_terminate_ {};
  // The host's telnet connection, when the caller is on one.
  bool telnet_ = false;
  TelnetInput telnet_input_;
};

}  // namespace

bool WriteAll(int fd, std::string_view bytes) { return host::WriteAllTo(fd, bytes, kStalledWriteMs).Ok(); }

std::unique_ptr<Link> OpenSystemLink(const StartParameters& parameters) {
  return std::make_unique<SystemLink>(parameters);
}

}  // namespace doorkit
