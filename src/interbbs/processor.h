#pragma once
// The interBBS transaction processor: one job per run.
//
//   <name>.XFR   post the packet as a netmail file attach
//   INBOUND      apply every arrived receipt (*.RET), then every packet
//                (*.XFR), in the inbound directory of the network list
//   (nothing)    the banner and " · Nothing to Do! ·"
//
// Every file but the inbound ones is taken from the current directory,
// which is the door's home directory.

#include <string>
#include <vector>

#include "host/clock.h"
#include "interbbs/processor_console.h"

namespace interbbs {

// RunFarlink: one run with the command line's arguments (the program name
// not included). Returns the exit code, 0. An input/output error the run
// cannot go on after ends it through host::ProgramExit.
int RunFarlink(const std::vector<std::string>& arguments, host::Clock& clock, ProcessorConsole& console);

}  // namespace interbbs
