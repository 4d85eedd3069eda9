#pragma once
// RunExternalCommand: the door's launcher, for the sysop's external chat
// program and for Farlink. It expands the command codes, splits the text
// into program and parameters, finds the program and runs it, waiting.
//
// The DOS door swapped itself out of memory (expanded memory or a swap file
// in TMP/TEMP) to give the program room; on Linux the child is a separate
// process, so there is no swap area, and the swap results (256, 1280) and
// the swap directory do not exist here.

#include <cstdint>
#include <string>
#include <string_view>

#include "host/launch.h"

namespace door {

// The session values the command codes stand for.
struct ExternalCommandValues {
  int node_number = 1;              // "*N"
  uint16_t exit_baud_rate = 0;      // "*B": ExitBaudRate
  int port_number = 0;              // "*P": 0 for a local call
  uint16_t session_time_left = 0;   // "*T": SessionTimeLeft in minutes
};

// ExpandCommandCodes: every "*C" (the command interpreter, `comspec`), "*N",
// "*B", "*P" and "*T" replaced by its value, every "*M", "*S", "*A" and "*V"
// removed, then trailing blanks removed. Codes are recognised in capitals
// only, and inserted values are not scanned again.
std::string ExpandCommandCodes(std::string_view command, const ExternalCommandValues& values,
                               std::string_view comspec);

struct ProgramAndParameters {
  std::string program;
  std::string parameters;
};

// SplitCommand: when the text in capitals holds ".COM", the program is
// everything up to and including the first ".COM", else up to and including
// the first ".EXE"; with neither, the first word. The parameters are the
// rest. Both lose leading and trailing blanks.
ProgramAndParameters SplitCommand(std::string_view expanded);

// RunExternalCommand: expands, splits, looks the program up
// (host::FindProgram) and runs it (host::RunProgram) with the parameters
// split at blanks. The result says how the program ended, or that none was
// found or it could not be started. The callers ignore it: a program that cannot run is skipped
// without a message. The hooks give the terminal its normal mode for the
// child and take raw mode back afterwards.
host::LaunchResult RunExternalCommand(std::string_view command, const ExternalCommandValues& values,
                                      const host::LaunchHooks& hooks = {});

}  // namespace door
