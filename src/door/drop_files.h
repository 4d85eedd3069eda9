#pragma once
// DORINFO1.DEF as the door reads it: pure rules, no I/O.

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

// The lines the door takes from DORINFO1.DEF; the others are skipped.
struct DorInfo {
  std::string port_name;       // line 4, e.g. "COM1"; "COM0" is a local session
  int16_t port_number = 0;     // the digit in its fourth character
  std::string speed_line;      // line 5
  std::string city;            // line 9, in proper case
  std::string security_level;  // line 11, as text
  std::string minutes_left;    // line 12 (EXITINFO.BBS's figure replaces it)
};

// ParseDorInfo: lines end in CR LF or LF; each is cut to its field's length
// (40 characters, 60 for the security level). A file with fewer lines gives
// empty texts. A fourth character that is not a digit gives port 0.
DorInfo ParseDorInfo(std::string_view file_text);

// ProperCase: every letter A to Z made small, then the first character and
// every character after a blank made capital.
std::string ProperCase(std::string_view text);

}  // namespace door
