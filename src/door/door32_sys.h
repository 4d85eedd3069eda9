#pragma once
// DOOR32.SYS as the door reads it: pure rules, no I/O.
//
// Eleven lines, ended by LF (Synchronet) or CR LF (ENiGMA½, which also
// spells the name in small letters). The lines the door reads:
//
//   LINE  FIELD                                    RANGE
//      1  comm type: 0 standard streams, 1 serial,  0 to 2
//         2 telnet
//      2  comm handle: the telnet descriptor         -1 to 2^31-1
//      3  connection speed                           0 to 2^31-1
//      7  the name the board knows the caller by     (cut to 35)
//      8  security level                             0 to 65535
//      9  minutes left in the call                   0 to 2^31-1, cut to 65535
//
// Lines 4 to 6, 10 and 11 are the host's own and are skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace door {

inline constexpr std::string_view kDoor32Name = "Door32.Sys";
inline constexpr size_t kDoor32Lines = 11;

enum class CommType { StandardStreams = 0, Serial = 1, Telnet = 2 };

struct Door32Info {
  CommType comm_type = CommType::StandardStreams;
  int32_t comm_handle = -1;
  uint32_t speed = 0;
  std::string caller_name;
  uint16_t security_level = 0;
  uint16_t minutes_left = 0;
};

// ParseDoor32: the file's text (DropFileLines keeps what is needed);
// nothing when it is damaged: fewer than eleven lines, a number out of its
// range on a line that is read, or no name on line 7.
std::optional<Door32Info> ParseDoor32(std::string_view file_text);

}  // namespace door
