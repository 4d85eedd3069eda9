#pragma once
// How GoogleTest prints a launch's result in a failed expectation.

#include <ostream>

#include "host/launch.h"

namespace host {

inline void PrintTo(const LaunchResult& result, std::ostream* out) {
  switch (result.Kind()) {
    case LaunchKind::Exited: *out << "exited with " << result.ExitCode(); return;
    case LaunchKind::Killed: *out << "killed by signal " << result.SignalNumber(); return;
    case LaunchKind::NotFound: *out << "program not found"; return;
    case LaunchKind::CouldNotStart: *out << "could not start, errno " << result.ErrorNumber(); return;
  }
}

}  // namespace host
