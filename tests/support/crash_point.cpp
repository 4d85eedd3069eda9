#include "support/crash_point.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testing_support {

namespace {

struct Counter {
  int64_t steps = 0;
  int64_t stopped_at = 0;
};

Counter ReadCounter(const std::string& path) {
  Counter c;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("crash point counter: " + path + ": " + std::strerror(errno));
  ssize_t n = pread(fd, &c, sizeof c, 0);
  close(fd);
  if (n != static_cast<ssize_t>(sizeof c)) throw std::runtime_error("crash point counter: short read");
  return c;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ':';
    out += p;
  }
  return out;
}

uint64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace

CrashPoint::CrashPoint(const std::string& scratch_dir) : counter_(scratch_dir + "/crash-point.counter") {}

EnvList CrashPoint::Env(long n, const std::vector<std::string>& under_dirs) const {
  int fd = open(counter_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("crash point counter: " + counter_ + ": " + std::strerror(errno));
  Counter zero;
  ssize_t written = pwrite(fd, &zero, sizeof zero, 0);
  close(fd);
  if (written != static_cast<ssize_t>(sizeof zero)) throw std::runtime_error("crash point counter: short write");

  // ASan insists on coming first among the loaded libraries; the preload
  // comes before it, which is harmless here.
  std::string asan = "verify_asan_link_order=0";
  if (const char* old = std::getenv("ASAN_OPTIONS"); old && *old) asan = std::string(old) + ":" + asan;
  EnvList env = {
      {"LD_PRELOAD", TOLVANE_CRASH_POINT_LIB},
      {"TOLVN_CRASH_AT", std::to_string(n)},
      {"TOLVN_CRASH_COUNTER", counter_},
      {"ASAN_OPTIONS", asan},
  };
  if (!under_dirs.empty()) env.emplace_back("TOLVN_CRASH_UNDER", Joined(under_dirs));
  if (!trace_.empty()) env.emplace_back("TOLVN_CRASH_TRACE", trace_);
  return env;
}

EnvList CrashPoint::Pause(long n, const std::vector<std::string>& under_dirs) const {
  EnvList env = Env(n, under_dirs);
  env.emplace_back("TOLVN_CRASH_KILL", "pause");
  return env;
}

long CrashPoint::Steps() const { return static_cast<long>(ReadCounter(counter_).steps); }

bool CrashPoint::Stopped() const { return ReadCounter(counter_).stopped_at != 0; }

ProgramResult RunProgram(const std::vector<std::string>& argv, const EnvList& env, const std::string& cwd,
                         int timeout_ms) {
  if (argv.empty()) throw std::runtime_error("RunProgram: no program given");
  // Everything the child needs is built before fork.
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    setpgid(0, 0);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    for (auto& e : env_strings) putenv(e.data());
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  setpgid(pid, pid);
  close(out[1]);

  ProgramResult result;
  uint64_t deadline = NowMs() + static_cast<uint64_t>(timeout_ms);
  bool open_pipe = true;
  while (open_pipe) {
    uint64_t now = NowMs();
    if (now >= deadline) {
      kill(-pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(deadline - now));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    char buffer[4096];
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n > 0) result.output.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) open_pipe = false;
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Nothing of the group may outlive the run.
  kill(-pid, SIGKILL);
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : 0;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

}  // namespace testing_support
