#pragma once
// What every program's main() shares: the standard options --help and
// --version, and the last-resort handler around the program's work.

#include <functional>
#include <string>
#include <string_view>

namespace host {

enum class StandardOption { kNone, kHelp, kVersion };

// StandardOptionOf: --help or -h, --version or -V, taken only when it is the
// sole argument, so that no program's own arguments change meaning. With
// in_capitals the argument is compared after converting it to capitals (the
// door reads its switches that way: -h and -H are one switch).
StandardOption StandardOptionOf(int argc, char** argv, bool in_capitals = false);

// VersionLine: the program's name, a blank and the version without its
// trailing blanks ("farlink 0.50"), with a line end.
std::string VersionLine(std::string_view program, std::string_view version);

// Where to report bugs and the project's home page, as the build was given
// them (TOLVANE_MAINTAINER's address, TOLVANE_HOMEPAGE); empty when not set.
struct ProjectContacts {
  std::string_view bug_address;
  std::string_view home_page;
};
ProjectContacts BuildContacts();

// HelpText: the usage, then (after an empty line) "Report bugs to: " and
// "Tolvane home page: " with their values; a line whose value is empty is
// left out, and so is the empty line when both are.
std::string HelpText(std::string_view usage, const ProjectContacts& contacts);

// VersionText: the version line, the copyright, the licence and the
// warranty lines.
std::string VersionText(std::string_view program, std::string_view version);

// AnswersStandardOption: when the sole argument is a standard option,
// prints the usage or the version line of the program on standard output
// and returns true (the program then ends with 0, having touched nothing).
struct ProgramIdentity {
  std::string_view name;
  std::string_view usage;
  std::string_view version;
};
bool AnswersStandardOption(int argc, char** argv, const ProgramIdentity& program, bool in_capitals = false);

// Exit code of a program stopped by the last-resort handler.
inline constexpr int kUnexpectedFaultExit = 70;

// RunMain: runs body and returns its exit code. host::ProgramExit gives its
// code. Any other exception is a fault of the program: by the time it is
// caught every object of body has been destroyed, which gives the
// terminals their normal mode back; RunMain makes sure of that for any
// terminal still raw, prints one line naming the program and the fault on
// standard error, and returns kUnexpectedFaultExit.
int RunMain(std::string_view program, const std::function<int()>& body);

}  // namespace host
