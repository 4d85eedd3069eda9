/*
 * Keeps the whole exit record as raw bytes and reads or changes single fields in place, so bytes
 * that no setter touches stay as they were decoded.
 */
#include "door/exit_info.h"

#include <algorithm>
#include <cstring>

namespace door {

ExitInformation ExitInformation::Decode(std::span<const uint8_t, kExitInfoSize> bytes) {
  ExitInformation info;
  std::memcpy(info.raw_.data(), bytes.data(), kExitInfoSize);
  return info;
}

std::string ExitInformation::ExitUserName() const {
  // The first byte is the name's length; capping it keeps a damaged one from reading past the
  // field.
  size_t n = std::min<size_t>(raw_[kUserNameOffset], kUserNameCapacity);
  return std::string(reinterpret_cast<const char*>(raw_.data() + kUserNameOffset + 1), n);
}

int32_t ExitInformation::ExitKbytesToday() const {
  const uint8_t* b = raw_.data() + kKbytesTodayOffset;
  // Lowest byte first: 00 04 00 00 is 1024, and four FF bytes are -1.
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

void ExitInformation::SetExitKbytesToday(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (size_t i = 0; i < 4; ++i) raw_[kKbytesTodayOffset + i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace door
