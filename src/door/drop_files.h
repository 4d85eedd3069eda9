#pragma once
// DORINFO1.DEF as the door reads it: pure rules, no I/O.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The longest caller's name the door keeps from any drop file: as long as
// the name EXITINFO.BBS holds.
inline constexpr size_t kCallerNameLength = 35;

// CallerNameFrom: a drop file's name line cut to that length, without the
// blanks a host may pad it with.
std::string CallerNameFrom(std::string_view line);

// The lines the door reads; nothing after line 12 is looked at.
inline constexpr size_t kDorInfoLinesRead = 12;

// DropFileLines: a drop file taken by lines, as such files are defined, not
// by a number of bytes: fed the file in pieces of any size, it keeps the
// first `lines` lines, each cut to at most `longest` characters as it comes,
// so a line of any length never moves the lines after it. The line numbered
// `never_kept` (a password) is kept empty: its text never enters the door.
class DropFileLines {
 public:
  DropFileLines(size_t lines, size_t longest, size_t never_kept = 0)
      : lines_(lines), longest_(longest), never_kept_(never_kept) {}
  // Feed: the next piece of the file.
  void Feed(std::string_view piece);
  // complete: all the lines wanted have ended; nothing more is needed.
  bool complete() const { return ended_ >= lines_; }
  // Text: the lines kept, each ended by LF (the last as it was).
  const std::string& Text() const { return text_; }

 private:
  size_t lines_;
  size_t longest_;
  size_t never_kept_;
  std::string text_;
  size_t ended_ = 0;        // lines ended so far
  size_t line_length_ = 0;  // characters of the current line so far
};

// The longest DORINFO1.DEF line kept: the security level's 60 and its CR.
inline constexpr size_t kLongestDorInfoLine = 61;

// DorInfoLines: DORINFO1.DEF's first twelve lines, each cut that long.
class DorInfoLines : public DropFileLines {
 public:
  DorInfoLines() : DropFileLines(kDorInfoLinesRead, kLongestDorInfoLine) {}
};

// SplitLines: the text's lines, without their LF or CR LF; at most `count`.
std::vector<std::string_view> SplitLines(std::string_view text, size_t count);

// ParseDorInfo: lines end in CR LF or LF; each is cut to its field's length
// (40 characters, 60 for the security level). A file with fewer lines gives
// empty texts; a damaged port line gives port 1 with port_line_damaged.
DorInfo ParseDorInfo(std::string_view file_text);

// ProperCase: every letter A to Z made small, then the first character and
// every character after a blank made capital.
std::string ProperCase(std::string_view text);

}  // namespace door
