// PLACEHOLDERS for the commands and start-up steps that later work fills
// in. Each does nothing and returns; replace a definition by moving it to
// its screen's own file.

#include "door/menu_commands.h"

namespace door {}  // namespace door
