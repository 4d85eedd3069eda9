/*
 * Reads both forms of the file with one set of indexes, since the highest one used, 18, lies
 * within the short form. Bad numbers or an empty name reject the whole file, while a bad port line
 * only sets a flag.
 */
#include "door/door_sys.h"

#include <algorithm>
#include <vector>

#include "door/command_line.h"
#include "door/drop_files.h"

namespace door {

std::optional<DoorSysInfo> ParseDoorSys(std::string_view file_text) {
  const std::vector<std::string_view> lines = SplitLines(file_text, kDoorSysLongLines);
  if (lines.size() < kDoorSysShortLines) return std::nullopt;
  const auto speed = NumberWithin(lines[1], 0, INT32_MAX);
  const auto level = NumberWithin(lines[14], 0, 65535);
  const auto minutes = NumberWithin(lines[18], 0, INT32_MAX);
  if (!speed || !level || !minutes) return std::nullopt;
  DoorSysInfo info;
  const std::string_view port = lines[0];
  // The length test guards port[3]: "COM1:" gives 1, while "COM" or "COM:" takes the damaged
  // branch.
  if (port.size() >= 4 && port[3] >= '0' && port[3] <= '9') {
    info.port_number = static_cast<int16_t>(port[3] - '0');
  } else {
    info.port_line_damaged = true;
    // Not 0, which would mean a local session.
    info.port_number = 1;
  }
  info.speed = static_cast<uint32_t>(*speed);
  info.caller_name = CallerNameFrom(lines[9]);
  if (info.caller_name.empty()) return std::nullopt;
  info.city = ProperCase(lines[10].substr(0, 40));
  info.security_level = static_cast<uint16_t>(*level);
  info.minutes_left = static_cast<uint16_t>(std::min<int64_t>(*minutes, 65535));
  return info;
}

}  // namespace door
