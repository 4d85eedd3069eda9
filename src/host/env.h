#pragma once
#include <cstdlib>
#include <optional>
#include <string>

namespace host {

// GetEnv: the value of an environment variable, or nothing when unset.
inline std::optional<std::string> GetEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace host
