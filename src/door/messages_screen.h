#pragma once
// Messages between users: the caller's waiting messages at start-up and the
// message writer of key M. Both are declared with the menu's commands
// (menu_commands.h): ShowWaitingMessages and MessageScreen.

#include <string>

#include "door/menu_commands.h"

namespace door {

// BankNoticeSender: the sender text of the notices the bank itself posts
// (transfers received, robberies): "Tolvane Computer".
std::string BankNoticeSender();

}  // namespace door
