#pragma once
// The host simulator: a stand-in for the BBS that writes a caller's drop
// files, runs the door on this terminal or on a relayed pseudo-terminal, and
// prints what the door wrote back (the commands are described in
// hostsim.cpp).

#include <string_view>

namespace hostsim {

// Usage: the text for --help and for a command line it cannot use.
std::string_view Usage();

// Run: one command (write, read or run) from the program's arguments; the
// exit code. A command line it cannot use ends the program with the usage.
int Run(int argc, char** argv);

}  // namespace hostsim
