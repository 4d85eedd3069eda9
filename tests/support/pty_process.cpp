#include "support/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/program_runner.h"

namespace testing_support {

namespace {

uint64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// CharsRead: the program's rchar, every byte its reads have returned.
std::optional<uint64_t> CharsRead(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  uint64_t value = 0;
  while (in >> name >> value)
    if (name == "rchar:") return value;
  return std::nullopt;
}

// Settled: the program is stopped, or blocked anywhere but in a poll() for
// output or one whose deadline is held_poll_ms (a key decoder holding the
// start of a sequence). A program waiting there is not done with its keys.
bool Settled(pid_t pid, int held_poll_ms) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream stat(proc + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t name_end = line.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= line.size()) return false;
  const char state = line[name_end + 2];
  if (state == 'T' || state == 't') return true;
  if (state != 'S') return false;
  std::ifstream in(proc + "/syscall");
  long number = 0;
  std::string fds, count, timeout;
  if (!(in >> number >> fds >> count >> timeout)) return false;  // "running"
  bool is_poll = false;
#ifdef SYS_poll
  is_poll = number == SYS_poll;
#endif
  if (!is_poll) return number != SYS_ppoll;
  if (static_cast<int32_t>(std::stoull(timeout, nullptr, 16) & 0xffffffffu) == held_poll_ms) return false;
  const uint64_t address = std::stoull(fds, nullptr, 16);
  const uint64_t n = std::stoull(count, nullptr, 16);
  const int mem = open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return false;
  bool output = false;
  for (uint64_t i = 0; i < n && i < 16; ++i) {
    pollfd entry{};
    if (pread(mem, &entry, sizeof entry, static_cast<off_t>(address + i * sizeof entry)) != sizeof entry) output = true;
    if (entry.events & POLLOUT) output = true;
  }
  close(mem);
  return !output;
}

int RemainingMs(uint64_t deadline) {
  uint64_t now = NowMs();
  return now >= deadline ? 0 : static_cast<int>(deadline - now);
}

// In the child, between fork and exec: report errno through the pipe and
// leave without running the parent's exit handlers.
[[noreturn]] void ChildFail(int report_fd) {
  int e = errno;
  ssize_t ignored = write(report_fd, &e, sizeof e);
  (void)ignored;
  _exit(127);
}

}  // namespace

PtyProcess::PtyProcess(const PtyOptions& options) {
  if (options.argv.empty()) throw std::runtime_error("PtyProcess: no program given");

  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    int e = errno;
    close(master);
    throw std::runtime_error(std::string("grantpt/unlockpt: ") + std::strerror(e));
  }
  char slave_name[128];
  if (ptsname_r(master, slave_name, sizeof slave_name) != 0) {
    int e = errno;
    close(master);
    throw std::runtime_error(std::string("ptsname: ") + std::strerror(e));
  }
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(options.rows);
  ws.ws_col = static_cast<unsigned short>(options.columns);
  ioctl(master, TIOCSWINSZ, &ws);

  int error_pipe[2] = {-1, -1};
  if (options.separate_stderr && pipe2(error_pipe, O_CLOEXEC) != 0) {
    close(master);
    throw std::runtime_error("pipe for stderr failed");
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    close(master);
    throw std::runtime_error("pipe failed");
  }

  // Everything the child needs is prepared before fork: after it, only
  // async-signal-safe calls.
  std::vector<std::string> env_strings = EnvironmentWith(options.env, options.unset_env);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const char* cwd = options.working_directory.empty() ? nullptr : options.working_directory.c_str();

  pid_t pid = fork();
  if (pid < 0) {
    int e = errno;
    close(master);
    close(report[0]);
    close(report[1]);
    throw std::runtime_error(std::string("fork: ") + std::strerror(e));
  }
  if (pid == 0) {
    // A new session whose controlling terminal is the pseudo-terminal, so a
    // hang-up of the master reaches the program as it would on a real line.
    if (setsid() < 0) ChildFail(report[1]);
    int slave = open(slave_name, O_RDWR);
    if (slave < 0) ChildFail(report[1]);
    if (ioctl(slave, TIOCSCTTY, 0) != 0) ChildFail(report[1]);
    if (options.raw) {
      termios t{};
      if (tcgetattr(slave, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
      }
    }
    if (dup2(slave, 0) < 0 || dup2(slave, 1) < 0) ChildFail(report[1]);
    if (options.separate_stderr) {
      if (dup2(error_pipe[1], 2) < 0) ChildFail(report[1]);
    } else if (dup2(slave, 2) < 0) {
      ChildFail(report[1]);
    }
    if (slave > 2) close(slave);
    // The test's ignored signals and blocked mask must not leak into the
    // program (an ignored SIGHUP would hide a hang-up).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD}) sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (cwd && chdir(cwd) != 0) ChildFail(report[1]);
    execve(argv[0], argv.data(), envp.data());
    ChildFail(report[1]);
  }

  close(report[1]);
  if (error_pipe[1] >= 0) close(error_pipe[1]);
  int child_errno = 0;
  ssize_t n;
  do {
    n = read(report[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  pid_ = pid;
  // Non-blocking, so a program that stops reading can never block Write.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  master_ = master;
  error_fd_ = error_pipe[0];
  if (n > 0) {
    Reap(true);
    close(master_);
    master_ = -1;
    if (error_fd_ >= 0) close(error_fd_);
    error_fd_ = -1;
    pid_ = -1;
    throw std::runtime_error("cannot run " + options.argv[0] + ": " + std::strerror(child_errno));
  }
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0 && !status_) {
    // The program leads its own session and process group: whatever it
    // started goes with it.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (master_ >= 0) close(master_);
  if (error_fd_ >= 0) close(error_fd_);
}

bool PtyProcess::Write(std::string_view bytes, int timeout_ms) {
  uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
  while (!bytes.empty()) {
    if (master_ < 0) return false;
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    // The terminal's input queue is full: let the program read.
    if (RemainingMs(deadline) == 0) return false;
    Drain(10);
  }
  return true;
}

void PtyProcess::Drain(int timeout_ms) {
  pollfd fds[2];
  nfds_t count = 0;
  if (master_ >= 0) fds[count++] = {master_, POLLIN, 0};
  if (error_fd_ >= 0) fds[count++] = {error_fd_, POLLIN, 0};
  if (count == 0) {
    if (timeout_ms > 0) poll(nullptr, 0, timeout_ms);
    return;
  }
  int r = poll(fds, count, timeout_ms);
  if (r <= 0) return;
  char buffer[4096];
  for (nfds_t i = 0; i < count; ++i) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    bool is_master = fds[i].fd == master_;
    ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (n > 0) {
      (is_master ? output_ : error_output_).append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // EIO on the master: every slave descriptor is closed. Keep the master
      // open (closing it is HangUp's job) but stop polling a dead stream
      // only for stderr; the master keeps reporting POLLHUP, so wait a
      // little instead of spinning on it.
      if (is_master) {
        poll(nullptr, 0, std::min(timeout_ms, 5));
      } else {
        close(error_fd_);
        error_fd_ = -1;
      }
    }
  }
}

size_t PtyProcess::ReadFor(int milliseconds) {
  size_t before = output_.size();
  uint64_t deadline = NowMs() + static_cast<uint64_t>(milliseconds);
  while (RemainingMs(deadline) > 0) {
    Drain(RemainingMs(deadline));
    if (status_ && master_ < 0) break;
  }
  return output_.size() - before;
}

uint64_t PtyProcess::BytesRead() const { return CharsRead(pid_).value_or(0); }

bool PtyProcess::WaitUntilSettled(uint64_t read_before, size_t sent, int held_poll_ms, int timeout_ms) {
  uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
  for (;;) {
    if (Reap(false)) {
      Drain(0);
      return true;
    }
    // The read must come first: the wait seen after it is the one after the keys.
    const std::optional<uint64_t> chars = CharsRead(pid_);
    if (chars && *chars >= read_before + sent && Settled(pid_, held_poll_ms)) {
      // A read on the master, unlike poll(), first flushes what the kernel
      // still holds on its way from the program.
      char buffer[4096];
      ssize_t n;
      while (master_ >= 0 && (n = read(master_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<size_t>(n));
      Drain(0);
      return true;
    }
    if (RemainingMs(deadline) <= 0) return false;
    Drain(std::min(5, RemainingMs(deadline)));
  }
}

size_t PtyProcess::ReadSome(int timeout_ms) {
  size_t before = output_.size();
  uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
  do {
    Drain(RemainingMs(deadline));
    if (output_.size() != before) break;
  } while (RemainingMs(deadline) > 0 && !(status_ && master_ < 0));
  return output_.size() - before;
}

bool PtyProcess::WaitForOutput(std::string_view text, int timeout_ms) {
  return WaitForOutputSince(taken_, text, timeout_ms);
}

bool PtyProcess::WaitForOutputSince(size_t mark, std::string_view text, int timeout_ms) {
  uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
  size_t from = std::min(mark, output_.size());
  for (;;) {
    if (output_.find(text, from) != std::string::npos) return true;
    int left = RemainingMs(deadline);
    if (left == 0) return false;
    size_t before = output_.size();
    Drain(std::min(left, 50));
    // Once the program has ended and nothing more arrives, stop early.
    if (output_.size() == before && Reap(false)) {
      Drain(0);
      return output_.find(text, from) != std::string::npos;
    }
  }
}

std::string PtyProcess::TakeOutput() {
  std::string piece = output_.substr(taken_);
  taken_ = output_.size();
  return piece;
}

bool PtyProcess::Reap(bool block) {
  if (status_) return true;
  if (pid_ <= 0) return false;
  int st = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &st, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return false;
  ExitStatus s;
  if (WIFEXITED(st)) {
    s.exited = true;
    s.code = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    s.signal = WTERMSIG(st);
  }
  status_ = s;
  return true;
}

std::optional<ExitStatus> PtyProcess::WaitForExit(int timeout_ms) {
  uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
  for (;;) {
    if (Reap(false)) {
      Drain(0);  // what the program wrote last
      return status_;
    }
    int left = RemainingMs(deadline);
    if (left == 0) return std::nullopt;
    Drain(std::min(left, 20));
  }
}

bool PtyProcess::Running() { return pid_ > 0 && !Reap(false); }

void PtyProcess::HangUp() {
  if (master_ >= 0) {
    close(master_);
    master_ = -1;
  }
}

void PtyProcess::Signal(int signal_number) {
  if (pid_ > 0 && !status_) kill(pid_, signal_number);
}

void PtyProcess::Resize(int rows, int columns) {
  if (master_ < 0) return;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  // The kernel sends SIGWINCH to the terminal's foreground process group.
  ioctl(master_, TIOCSWINSZ, &ws);
}

std::optional<termios> PtyProcess::TerminalSettings() const {
  termios t{};
  if (master_ < 0 || tcgetattr(master_, &t) != 0) return std::nullopt;
  return t;
}

}  // namespace testing_support
