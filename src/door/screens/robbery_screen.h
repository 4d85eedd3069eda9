#pragma once
// The robbery screen (key R): passes of one attempt each, on a user who has
// opted in or on the bank, until the caller quits or may not go on.
// RobberyScreen itself is declared with the menu's commands
// (menu_commands.h).
//
// Money that moves is on file before anything more is shown: the victim's
// record (a locked reread that the attempt's change is applied to), the
// caller's account through the one write-back path, both log lines, the
// bank book entry and the victim's notice. A caller who hangs up at the
// result therefore leaves both accounts consistent.

#include <cstdint>

#include "door/screens/menu_commands.h"
#include "host/clock.h"

namespace door {

// RobberySeed: the seed taken from the clock before each attempt.
uint32_t RobberySeed(const host::DateTime& now);

}  // namespace door
