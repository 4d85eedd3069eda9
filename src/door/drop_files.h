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
  // No line 4, or no digit as its fourth character: the file is damaged,
  // and the session is a remote caller's on the standard streams (port 1),
  // never a local one with the sysop's keys. Only a 0 gives a local session.
  bool port_line_damaged = false;
  std::string speed_line;      // line 5
  std::string city;            // line 9, in proper case
  std::string security_level;  // line 11, as text
  std::string minutes_left;    // line 12 (EXITINFO.BBS's figure replaces it)
};

// The lines the door reads; nothing after line 12 is looked at.
inline constexpr size_t kDorInfoLinesRead = 12;

// DorInfoLines: the file taken by lines, as the format is defined, not by a
// number of bytes: fed the file in pieces of any size, it keeps the first
// twelve lines, each cut to at most 60 characters (the longest field) as it
// comes, so a first line of any length never moves the lines after it.
class DorInfoLines {
 public:
  // Feed: the next piece of the file.
  void Feed(std::string_view piece);
  // complete: twelve lines ended; nothing more is needed.
  bool complete() const { return ended_ >= kDorInfoLinesRead; }
  // Text: the lines kept, each ended by LF (the last as it was).
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  size_t ended_ = 0;        // lines ended so far
  size_t line_length_ = 0;  // characters of the current line so far
};

// ParseDorInfo: lines end in CR LF or LF; each is cut to its field's length
// (40 characters, 60 for the security level). A file with fewer lines gives
// empty texts; a damaged port line gives port 1 with port_line_damaged.
DorInfo ParseDorInfo(std::string_view file_text);

// ProperCase: every letter A to Z made small, then the first character and
// every character after a blank made capital.
std::string ProperCase(std::string_view text);

}  // namespace door
