/*
 * Turns a program's start and end into text and an exit code. AnswersStandardOption classifies the
 * arguments through StandardOptionOf, builds the whole answer as one string and writes it out;
 * when it returns false nothing has been printed, and the caller goes on to its own work. RunMain
 * takes that work as a function and maps a return, a ProgramExit or another exception to a code,
 * with faults going through ReportFault.
 */
#include "host/program_main.h"

#include <cstdio>
#include <exception>

#include "host/exit.h"
#include "host/terminal.h"

namespace host {

namespace {

// Changes only the bytes a to z, whatever the locale, so other bytes pass unaltered.
std::string Capitals(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

void ReportFault(std::string_view program, std::string_view what) {
  // Must precede the print: leaving the alternate screen afterwards would take the message away
  // with it.
  RestoreAllTerminals();
  std::string line(program);
  line += ": stopped by an unexpected fault: ";
  line += what;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

StandardOption StandardOptionOf(int argc, char** argv, bool in_capitals) {
  // argv[0] counts too, so 2 means exactly one argument.
  if (argc != 2 || argv[1] == nullptr) return StandardOption::kNone;
  std::string given = argv[1];
  if (in_capitals) {
    given = Capitals(given);
    if (given == "--HELP" || given == "-H") return StandardOption::kHelp;
    if (given == "--VERSION" || given == "-V") return StandardOption::kVersion;
    return StandardOption::kNone;
  }
  if (given == "--help" || given == "-h") return StandardOption::kHelp;
  // Case matters here: "-v" gives kNone, while with in_capitals it becomes "-V" and matches above.
  if (given == "--version" || given == "-V") return StandardOption::kVersion;
  return StandardOption::kNone;
}

// A version "0.50  " is cut to "0.50"; one of blanks only leaves the name, a blank and the line
// end.
std::string VersionLine(std::string_view program, std::string_view version) {
  while (!version.empty() && version.back() == ' ') version.remove_suffix(1);
  return std::string(program) + " " + std::string(version) + "\n";
}

ProjectContacts BuildContacts() {
  // Set by the build from its settings; an unset one is empty.
  return {TOLVANE_BUG_ADDRESS, TOLVANE_HOME_PAGE};
}

std::string HelpText(std::string_view usage, const ProjectContacts& contacts) {
  std::string text(usage);
  if (contacts.bug_address.empty() && contacts.home_page.empty()) return text;
  text += "\n";
  if (!contacts.bug_address.empty()) text += "Report bugs to: " + std::string(contacts.bug_address) + "\n";
  if (!contacts.home_page.empty()) text += "Tolvane home page: <" + std::string(contacts.home_page) + ">\n";
  return text;
}

std::string VersionText(std::string_view program, std::string_view version) {
  return VersionLine(program, version) +
         "Copyright (C) 2026 The Tolvane developers\n"
         "License: MIT\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

bool AnswersStandardOption(int argc, char** argv, const ProgramIdentity& program, bool in_capitals) {
  std::string text;
  switch (StandardOptionOf(argc, argv, in_capitals)) {
    case StandardOption::kNone:
      return false;
    case StandardOption::kHelp:
      text = HelpText(program.usage, BuildContacts());
      break;
    case StandardOption::kVersion:
      text = VersionText(program.name, program.version);
      break;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return true;
}

int RunMain(std::string_view program, const std::function<int()>& body) {
  try {
    return body();
  } catch (const ProgramExit& exit) {
    // Caught ahead of the catch-all, so a requested exit is not reported as a fault.
    return exit.code();
  } catch (const std::exception& fault) {
    ReportFault(program, fault.what());
  } catch (...) {
    ReportFault(program, "an exception of unknown type");
  }
  // Reached only after one of the two fault handlers has reported.
  return kUnexpectedFaultExit;
}

}  // namespace host
