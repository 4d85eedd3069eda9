#include "support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

extern "C" char** environ;

namespace testing_support {

std::vector<std::string> EnvironmentWith(const EnvList& set, const std::vector<std::string>& unset) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool drop = std::find(unset.begin(), unset.end(), name) != unset.end();
    for (const auto& kv : set) drop = drop || kv.first == name;
    if (!drop) out.push_back(entry);
  }
  for (const auto& [name, value] : set) out.push_back(name + "=" + value);
  return out;
}

std::string ProgramResult::Ending() const {
  if (timed_out) return "killed after its time ran out";
  if (exited) return "exit code " + std::to_string(code);
  return "signal " + std::to_string(signal);
}

namespace {

uint64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

std::runtime_error Failure(const std::string& what, int error) {
  return std::runtime_error(what + ": " + std::strerror(error));
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The parts of posix_spawn that must be released on every way out.
struct Spawn {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  std::vector<int> parent_ends;  // closed here once the program has its copies
  Spawn() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~Spawn() {
    for (int fd : parent_ends) close(fd);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  Spawn(const Spawn&) = delete;
  Spawn& operator=(const Spawn&) = delete;

  // Pipe: a pipe whose program end goes to the program's descriptor `to`
  // (both, when also_to is given); the caller's end is returned.
  int Pipe(bool program_reads, int to, int also_to = -1) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw Failure("pipe", errno);
    const int program_end = program_reads ? fds[0] : fds[1];
    parent_ends.push_back(program_end);
    posix_spawn_file_actions_adddup2(&actions, program_end, to);
    if (also_to >= 0) posix_spawn_file_actions_adddup2(&actions, program_end, also_to);
    return program_reads ? fds[1] : fds[0];
  }
};

// Writing to a program that has stopped reading must fail with EPIPE, not
// end the caller by SIGPIPE.
ssize_t WriteWithoutSigpipe(int fd, const char* bytes, size_t size) {
  sigset_t pipe_signal, old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  const ssize_t n = write(fd, bytes, size);
  const int error = errno;
  if (n < 0 && error == EPIPE) {
    const timespec none{};
    sigtimedwait(&pipe_signal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return n;
}

}  // namespace

RunningProgram::RunningProgram(const ProgramOptions& options) : input_(options.input) {
  try {
    Start(options);
  } catch (...) {
    CloseFd(input_fd_);
    CloseFd(output_fd_);
    CloseFd(error_fd_);
    throw;
  }
}

void RunningProgram::Start(const ProgramOptions& options) {
  if (options.argv.empty()) throw std::runtime_error("RunProgram: no program given");
  Spawn spawn;

  // The test's ignored signals and blocked mask must not reach the program
  // (an ignored SIGTERM or SIGPIPE would change how it ends).
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGALRM}) sigaddset(&defaults, s);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);
  posix_spawnattr_setsigmask(&spawn.attributes, &none);
  posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  if (input_.empty()) {
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  } else {
    input_fd_ = spawn.Pipe(true, STDIN_FILENO);
    fcntl(input_fd_, F_SETFL, fcntl(input_fd_, F_GETFL) | O_NONBLOCK);
  }
  if (!options.log_file.empty()) {
    const int log = open(options.log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) throw Failure(options.log_file, errno);
    spawn.parent_ends.push_back(log);
    posix_spawn_file_actions_adddup2(&spawn.actions, log, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&spawn.actions, log, STDERR_FILENO);
  } else if (options.streams == Streams::Discard) {
    posix_spawn_file_actions_addopen(&spawn.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&spawn.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  } else if (options.streams == Streams::Together) {
    output_fd_ = spawn.Pipe(false, STDOUT_FILENO, STDERR_FILENO);
  } else {
    output_fd_ = spawn.Pipe(false, STDOUT_FILENO);
    error_fd_ = spawn.Pipe(false, STDERR_FILENO);
  }
  // The caller's descriptors last, so that they win over the standard
  // streams; each is first copied above every number the program gets, so
  // that no copy overwrites another's source.
  int lowest_free = 3;
  for (const auto& [to, from] : options.descriptors) lowest_free = std::max(lowest_free, to + 1);
  for (const auto& [to, from] : options.descriptors) {
    const int copy = fcntl(from, F_DUPFD_CLOEXEC, lowest_free);
    if (copy < 0) throw Failure("descriptor " + std::to_string(from), errno);
    spawn.parent_ends.push_back(copy);
    posix_spawn_file_actions_adddup2(&spawn.actions, copy, to);
  }

  if (!options.working_directory.empty())
    posix_spawn_file_actions_addchdir_np(&spawn.actions, options.working_directory.c_str());

  std::vector<std::string> env_strings = EnvironmentWith(options.env, options.unset_env);
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const int error = posix_spawnp(&pid_, argv[0], &spawn.actions, &spawn.attributes, argv.data(), envp.data());
  if (error != 0) {
    pid_ = -1;
    const std::string where = options.working_directory.empty() ? "" : " in " + options.working_directory;
    throw Failure("cannot run " + options.argv[0] + where, error);
  }
  deadline_ms_ = NowMs() + static_cast<uint64_t>(std::max(0, options.timeout_ms));
  // The program is ours until it is reaped, so the descriptor names it and
  // no other process that might take its number later.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0u));
  if (pidfd_ < 0) {
    const int e = errno;
    Kill();
    waitpid(pid_, nullptr, 0);
    finished_ = true;
    throw Failure("pidfd_open", e);
  }
}

RunningProgram::~RunningProgram() {
  if (!finished_ && pid_ > 0) {
    Kill();
    Finish();
  }
  CloseFd(pidfd_);
  CloseFd(input_fd_);
  CloseFd(output_fd_);
  CloseFd(error_fd_);
}

void RunningProgram::Kill() {
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
}

void RunningProgram::Signal(int signal_number) {
  if (!finished_ && pidfd_ >= 0) syscall(SYS_pidfd_send_signal, pidfd_, signal_number, nullptr, 0u);
}

bool RunningProgram::Collect(int timeout_ms) {
  pollfd fds[4];
  nfds_t count = 0;
  fds[count++] = {pidfd_, POLLIN, 0};
  if (output_fd_ >= 0) fds[count++] = {output_fd_, POLLIN, 0};
  if (error_fd_ >= 0) fds[count++] = {error_fd_, POLLIN, 0};
  if (input_fd_ >= 0) fds[count++] = {input_fd_, POLLOUT, 0};
  const int ready = poll(fds, count, timeout_ms);
  if (ready < 0 && errno != EINTR) throw Failure("poll", errno);
  if (ready <= 0) return false;
  bool ended = false;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    const int fd = fds[i].fd;
    if (fd == pidfd_) {
      ended = true;
    } else if (fd == input_fd_) {
      const ssize_t n = WriteWithoutSigpipe(fd, input_.data() + input_sent_, input_.size() - input_sent_);
      if (n > 0) input_sent_ += static_cast<size_t>(n);
      // All of it sent, or the program stopped reading: end of file.
      if (input_sent_ == input_.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) CloseFd(input_fd_);
    } else {
      char buffer[65536];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      std::string& to = fd == output_fd_ ? result_.output : result_.error_output;
      if (n > 0)
        to.append(buffer, static_cast<size_t>(n));
      else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        CloseFd(fd == output_fd_ ? output_fd_ : error_fd_);
    }
  }
  return ended;
}

void RunningProgram::Finish() {
  // The program itself has ended but is not reaped yet, so its group's
  // number is still its own: the rest of the group goes with it.
  kill(-pid_, SIGKILL);
  CloseFd(input_fd_);
  // What it wrote before it ended is still in the pipes. A process that
  // left the group could hold them open, so the reading is bounded.
  const uint64_t until = NowMs() + 5000;
  while (output_fd_ >= 0 || error_fd_ >= 0) {
    const uint64_t now = NowMs();
    if (now >= until) break;
    Collect(static_cast<int>(until - now));
  }
  CloseFd(output_fd_);
  CloseFd(error_fd_);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  result_.exited = WIFEXITED(status);
  result_.code = result_.exited ? WEXITSTATUS(status) : -1;
  result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  finished_ = true;
}

bool RunningProgram::Running() {
  if (finished_) return false;
  bool ended = false;
  // Everything already there, without waiting.
  for (int round = 0; round < 64 && !ended; ++round) {
    const size_t before = result_.output.size() + result_.error_output.size() + input_sent_;
    ended = Collect(0);
    if (result_.output.size() + result_.error_output.size() + input_sent_ == before) break;
  }
  if (!ended && NowMs() >= deadline_ms_) {
    result_.timed_out = true;
    Kill();
    ended = true;
  }
  if (!ended) return true;
  Finish();
  return false;
}

bool RunningProgram::WaitUntil(uint64_t until_ms) {
  while (!finished_) {
    const uint64_t now = NowMs();
    if (now >= deadline_ms_) {
      result_.timed_out = true;
      Kill();
      Finish();
      break;
    }
    if (now >= until_ms) return false;
    const uint64_t end = std::min(until_ms, deadline_ms_);
    if (Collect(static_cast<int>(std::min<uint64_t>(end - now, 1000)))) Finish();
  }
  return true;
}

const ProgramResult& RunningProgram::Wait() {
  WaitUntil(deadline_ms_);
  return result_;
}

std::optional<ProgramResult> RunningProgram::WaitFor(int timeout_ms) {
  if (!WaitUntil(NowMs() + static_cast<uint64_t>(std::max(0, timeout_ms)))) return std::nullopt;
  return result_;
}

std::optional<std::string> FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

ProgramResult RunProgram(const ProgramOptions& options) {
  RunningProgram program(options);
  return program.Wait();
}

}  // namespace testing_support
