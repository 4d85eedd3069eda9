#pragma once
// CreateDemoBoard: a small board for trying the door by hand: a
// configuration, a limits table with sensible levels and a few accounts,
// written through the records code into a directory.

#include <string>

#include "host/clock.h"

namespace demo {

// CreateDemoBoard: writes Tolvane.Cfg, Limits.Cfg and Tolvane.Dat into
// directory (ending in a separator, or empty for the current directory),
// replacing what is there, and an empty drop-file directory "node1".
// Returns an error text, or "" on success.
std::string CreateDemoBoard(const std::string& directory, const host::DateTime& today);

}  // namespace demo
