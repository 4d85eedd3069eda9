#pragma once
// DOOR.SYS as the door reads it: pure rules, no I/O.
//
// 52 lines (31 in the older form), ended by LF (Synchronet) or CR LF
// (ENiGMA½). The lines the door reads:
//
//   LINE  FIELD                        RANGE
//      1  port, "COM1:"; "COM0:" local  the digit after "COM"
//      2  connection speed              0 to 2^31-1
//     10  the caller's name             (cut to 35)
//     11  where the caller calls from   (text, cut to 40)
//     15  security level                0 to 65535
//     19  minutes left in the call      0 to 2^31-1, cut to 65535
//
// Line 14 is the caller's password: it is never kept, shown or logged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace door {

inline constexpr std::string_view kDoorSysName = "Door.Sys";
// Lines of the short form; the long form has 52.
inline constexpr size_t kDoorSysShortLines = 31;
inline constexpr size_t kDoorSysLongLines = 52;
inline constexpr size_t kDoorSysPasswordLine = 14;

struct DoorSysInfo {
  int16_t port_number = 0;
  // Line 1 without a digit after "COM": a remote caller on the standard
  // streams, as a damaged DORINFO1.DEF port line is taken.
  bool port_line_damaged = false;
  uint32_t speed = 0;
  std::string caller_name;
  std::string city;  // in proper case
  uint16_t security_level = 0;
  uint16_t minutes_left = 0;
};

// ParseDoorSys: nothing when the file is damaged: fewer than 31 lines, a
// number out of its range on a line that is read, or no name on line 10.
std::optional<DoorSysInfo> ParseDoorSys(std::string_view file_text);

}  // namespace door
