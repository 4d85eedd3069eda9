/*
 * Turns a command text with star codes into a program launch. Codes are expanded before the text
 * is split, so an inserted value can itself become the program name or a parameter. The helpers
 * keep no state; only the last function reaches the host.
 */
#include "door/external_program.h"

namespace door {

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Changes ASCII letters only and keeps the length, so a position found in the result also fits the
// original text.
std::string Capitals(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

}  // namespace

std::string ExpandCommandCodes(std::string_view command, const ExternalCommandValues& values,
                               std::string_view comspec) {
  std::string out;
  out.reserve(command.size() + 32);
  for (size_t i = 0; i < command.size(); ++i) {
    // A star that ends the text or precedes an unlisted character is copied as it stands. In "**N"
    // on node 3 the first star is copied and the next pass expands the rest, giving "*3".
    if (command[i] == '*' && i + 1 < command.size()) {
      switch (command[i + 1]) {
        case 'C': out += comspec; ++i; continue;
        case 'N': out += std::to_string(values.node_number); ++i; continue;
        case 'B': out += std::to_string(values.exit_baud_rate); ++i; continue;
        case 'P': out += std::to_string(values.port_number); ++i; continue;
        case 'T': out += std::to_string(values.session_time_left); ++i; continue;
        case 'M': case 'S': case 'A': case 'V': ++i; continue;
        default: break;
      }
    }
    out += command[i];
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

ProgramAndParameters SplitCommand(std::string_view expanded) {
  std::string capitals = Capitals(expanded);
  size_t end = capitals.find(".COM");
  if (end == std::string::npos) end = capitals.find(".EXE");
  if (end != std::string::npos) {
    // Step past the four characters of the extension. No blank need follow: "chat.exe/x" gives
    // "chat.exe" and "/x".
    end += 4;
  } else {
    // No ".COM" or ".EXE": the first word is the program.
    size_t start = expanded.find_first_not_of(' ');
    // A text of blanks has no first word, so both parts come out empty.
    end = start == std::string_view::npos ? expanded.size() : expanded.find(' ', start);
    if (end == std::string_view::npos) end = expanded.size();
  }
  return {std::string(TrimBlanks(expanded.substr(0, end))), std::string(TrimBlanks(expanded.substr(end)))};
}

host::LaunchResult RunExternalCommand(std::string_view command, const ExternalCommandValues& values,
                                      const host::LaunchHooks& hooks) {
  ProgramAndParameters split = SplitCommand(ExpandCommandCodes(command, values, host::ShellProgram()));
  return host::LaunchProgram(split.program, split.parameters, hooks);
}

}  // namespace door
