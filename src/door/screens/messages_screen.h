#pragma once
// Messages between users: the caller's waiting messages at start-up and the
// message writer of key M. Both are declared with the menu's commands
// (menu_commands.h): ShowWaitingMessages and MessageScreen.

#include <string>
#include <string_view>

#include "door/screens/menu_commands.h"

namespace door {

// The line work of the screens between callers (messages, transfers,
// robbery), kept in one place:
// ShowInColour: the text in a foreground colour on black, uncoloured by class.
void ShowInColour(Door& door, int colour, std::string_view text);
// ShowInMenuColour: the same in ColorMenuOptionText (names picked or offered).
void ShowInMenuColour(Door& door, std::string_view text);
// StartOfLineCleared: back to column 1 of the cursor's row, cleared.
void StartOfLineCleared(Door& door);

// BankNoticeSender: the sender text of the notices the bank itself posts
// (transfers received, robberies): "Tolvane Computer".
std::string BankNoticeSender();

}  // namespace door
