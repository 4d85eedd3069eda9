/*
 * Builds the environment that preloads the crash point library into a program, and reads back the
 * counter file named there. Env zeroes that file, so it belongs before each run, and Steps and
 * Stopped after it.
 */
#include "support/crash_point.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testing_support {

namespace {

// The file holds these 16 bytes raw, so order and sizes are its format. A stopped_at of 0 means no
// stop.
struct Counter {
  int64_t steps = 0;
  int64_t stopped_at = 0;
};

// Throws when the file is missing or shorter than a Counter, as it is before the first Env.
Counter ReadCounter(const std::string& path) {
  Counter c;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("crash point counter: " + path + ": " + std::strerror(errno));
  ssize_t n = pread(fd, &c, sizeof c, 0);
  close(fd);
  if (n != static_cast<ssize_t>(sizeof c)) throw std::runtime_error("crash point counter: short read");
  return c;
}

// "/a" and "/b" become "/a:/b", so a part must not hold a colon itself.
std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ':';
    out += p;
  }
  return out;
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
  // Options already set are kept, with ours last so that it wins: "detect_leaks=0" becomes
  // "detect_leaks=0:verify_asan_link_order=0".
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

// Goes through Env, so it resets the counter as well.
EnvList CrashPoint::Pause(long n, const std::vector<std::string>& under_dirs) const {
  EnvList env = Env(n, under_dirs);
  env.emplace_back("TOLVN_CRASH_KILL", "pause");
  return env;
}

long CrashPoint::Steps() const { return static_cast<long>(ReadCounter(counter_).steps); }

bool CrashPoint::Stopped() const { return ReadCounter(counter_).stopped_at != 0; }

}  // namespace testing_support
