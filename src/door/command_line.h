#pragma once
// The door's command line and home directory: pure rules, no I/O.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace door {

// HomeDirectoryFrom: the value of TOLVN in capitals, cut to 255 characters,
// with a separator appended when it has none; empty (the current directory)
// when the variable is not set or empty.
std::string HomeDirectoryFrom(const std::optional<std::string>& tolvn);

struct CommandLine {
  std::string drop_file_directory;  // "" is the current directory
  bool maintenance = false;         // /M: run the daily maintenance and end
  int16_t node_number = 1;
  // /HOST:<profile>, /BANK:<minutes> and /CREDITS:<bytes>, as given (in
  // capitals); the start-up checks them, since what is wrong with them is
  // refused with the log open.
  std::optional<std::string> host;
  std::optional<std::string> bank;
  std::optional<std::string> credits;
};

// ParseCommandLine: each parameter in capitals and cut to 60 characters;
// those starting with "/" or "-" are switches, the others are ignored.
// "D:<path>" sets the drop-file directory (text from the fourth character,
// separator appended); otherwise a switch whose first "M" is its second
// character is /M, which ends the walk (the run ends there); otherwise
// "N:<number>" sets the node number; "HOST:", "BANK:" and "CREDITS:" keep
// their texts. Switches are taken in order; a later one of a name wins. No
// switch name has M as its second character, so none is ever taken for /M.
CommandLine ParseCommandLine(const std::vector<std::string>& parameters);

// NumberWithin: a decimal number with optional blanks around it and a sign,
// as a BBS writes it in its drop files; nothing for any other text or for a
// value outside [low, high].
std::optional<int64_t> NumberWithin(std::string_view text, int64_t low, int64_t high);

// WholeNumber: NumberWithin, with 0 for nothing.
int32_t WholeNumber(std::string_view text, int32_t low, int32_t high);

// CountFrom: a count of decimal digits only, as a BBS fills in its command
// codes (no blanks, no sign), up to 2^63 - 1; nothing for any other text.
std::optional<int64_t> CountFrom(std::string_view text);

}  // namespace door
