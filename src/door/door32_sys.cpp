/*
 * Checks every number it needs before filling the result, so a caller gets either a complete
 * record or nothing, and the narrowing casts cannot change a value.
 */
#include "door/door32_sys.h"

#include <algorithm>
#include <vector>

#include "door/command_line.h"
#include "door/drop_files.h"

namespace door {

std::optional<Door32Info> ParseDoor32(std::string_view file_text) {
  const std::vector<std::string_view> lines = SplitLines(file_text, kDoor32Lines);
  if (lines.size() < kDoor32Lines) return std::nullopt;
  const auto comm_type = NumberWithin(lines[0], 0, 2);
  const auto handle = NumberWithin(lines[1], -1, INT32_MAX);
  const auto speed = NumberWithin(lines[2], 0, INT32_MAX);
  const auto level = NumberWithin(lines[7], 0, 65535);
  const auto minutes = NumberWithin(lines[8], 0, INT32_MAX);
  // Tests presence, not value: a handle or level of 0 passes.
  if (!comm_type || !handle || !speed || !level || !minutes) return std::nullopt;
  Door32Info info;
  info.comm_type = static_cast<CommType>(*comm_type);
  info.comm_handle = static_cast<int32_t>(*handle);
  info.speed = static_cast<uint32_t>(*speed);
  info.caller_name = CallerNameFrom(lines[6]);
  if (info.caller_name.empty()) return std::nullopt;
  info.security_level = static_cast<uint16_t>(*level);
  // 70000 minutes become 65535; a bare cast would give 4464.
  info.minutes_left = static_cast<uint16_t>(std::min<int64_t>(*minutes, 65535));
  return info;
}

}  // namespace door
