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
};

// ParseCommandLine: each parameter in capitals and cut to 60 characters;
// those starting with "/" or "-" are switches, the others are ignored.
// "D:<path>" sets the drop-file directory (text from the fourth character,
// separator appended); otherwise a switch whose first "M" is its second
// character is /M, which ends the walk (the run ends there); otherwise
// "N:<number>" sets the node number. Switches are taken in order.
CommandLine ParseCommandLine(const std::vector<std::string>& parameters);

// WholeNumber: a decimal number with optional blanks around it and a sign, as
// the BBS writes it; anything else, or a value outside [low, high], is 0.
int32_t WholeNumber(std::string_view text, int32_t low, int32_t high);

}  // namespace door
