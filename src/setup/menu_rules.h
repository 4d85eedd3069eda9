#pragma once
// The rules of the top menu bar, the pull-down menus and the pick lists,
// apart from their drawing.

#include <string_view>
#include <vector>

#include "setup/keys.h"

namespace setup {

// The top menu has seven items; Left and Right wrap between 1 and 7.
inline constexpr int kTopItemCount = 7;
int PreviousTopItem(int item);
int NextTopItem(int item);

// MenuItemColumns: where each bar item starts: from the first column, five
// blanks between neighbours.
std::vector<int> MenuItemColumns(const std::vector<std::string_view>& items, int first_column);

enum class MenuAction {
  Stay,    // keep reading keys; current may have moved
  Choose,  // current is the chosen entry
  Close,   // a pull-down closed by Left or Right, or a list left with Esc
};

struct MenuStep {
  MenuAction action = MenuAction::Stay;
  int current = 1;
};

// PullDownKey: Enter or blank chooses; Up and Down move with wrap; Left and
// Right move the top item and close; everything else, Esc included, and
// the plain capitals H, P, K, M, is ignored.
MenuStep PullDownKey(int current, int count, Key key, int& current_top_item);

// ListPickerKey: as a pull-down, but Esc closes and Left/Right are ignored.
MenuStep ListPickerKey(int current, int count, Key key);

// HelpLineIndent: blanks before a help text of this length (centring on
// 80 columns); none for texts longer than 79.
int HelpLineIndent(size_t length);

}  // namespace setup
