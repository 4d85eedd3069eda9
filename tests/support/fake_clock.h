#pragma once
// The fast or frozen clock for end-to-end runs: libfaketime preloaded
// straight into the program. The faketime wrapper is not used: it makes a
// named semaphore from its own pid, and one left behind by a run that was
// killed makes a later wrapper with the same pid fail ("sem_open").

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

inline const char* const kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// AsanOptionsWithPreload: ASan must not insist on coming first when the
// clock library is preloaded.
inline std::string AsanOptionsWithPreload() {
  const char* given = std::getenv("ASAN_OPTIONS");
  std::string options = given ? std::string(given) + ":" : std::string();
  return options + "verify_asan_link_order=0";
}

// FakeClockEnvironment: what runs a program, and the children it starts,
// on the clock faketime describes ("2026-01-05 14:20:07" held still,
// "@2026-01-05 10:00:00 x60" starting there and running fast).
inline std::vector<std::pair<std::string, std::string>> FakeClockEnvironment(const std::string& faketime) {
  return {{"LD_PRELOAD", kFakeTimeLibrary}, {"FAKETIME", faketime}, {"ASAN_OPTIONS", AsanOptionsWithPreload()}};
}

}  // namespace testing_support
