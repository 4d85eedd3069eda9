/*
 * Turns one key and the current position into a MenuStep, and works out where bar items and help
 * texts start. Nothing is kept between calls, so the caller passes the returned current back in
 * with the next key. MoveKey sees each key first and settles choosing and moving; PullDownKey and
 * ListPickerKey then add only the keys that close.
 */
#include "setup/menu_rules.h"

namespace setup {

int PreviousTopItem(int item) { return item <= 1 ? kTopItemCount : item - 1; }
int NextTopItem(int item) { return item >= kTopItemCount ? 1 : item + 1; }

std::vector<int> MenuItemColumns(const std::vector<std::string_view>& items, int first_column) {
  std::vector<int> columns;
  int column = first_column;
  for (auto item : items) {
    columns.push_back(column);
    // With first column 3, "File" starts at 3 and "Paths" at 3 + 4 + 5 = 12.
    column += static_cast<int>(item.size()) + 5;
  }
  return columns;
}

namespace {

// Moves shared by pull-downs and lists; returns true when the key was one.
bool MoveKey(int& current, int count, Key key, MenuStep& step) {
  if (key == kEnter || key == PlainKey(' ')) {
    step = {MenuAction::Choose, current};
    return true;
  }
  if (key == kUp) {
    current = current <= 1 ? count : current - 1;
    step = {MenuAction::Stay, current};
    return true;
  }
  if (key == kDown) {
    current = current >= count ? 1 : current + 1;
    step = {MenuAction::Stay, current};
    return true;
  }
  return false;
}

}  // namespace

MenuStep PullDownKey(int current, int count, Key key, int& current_top_item) {
  MenuStep step{MenuAction::Stay, current};
  if (MoveKey(current, count, key, step)) return step;
  if (key == kLeft) {
    current_top_item = PreviousTopItem(current_top_item);
    return {MenuAction::Close, current};
  }
  if (key == kRight) {
    current_top_item = NextTopItem(current_top_item);
    return {MenuAction::Close, current};
  }
  return step;
}

MenuStep ListPickerKey(int current, int count, Key key) {
  MenuStep step{MenuAction::Stay, current};
  if (MoveKey(current, count, key, step)) return step;
  if (key == kEsc) return {MenuAction::Close, current};
  return step;
}

// Odd lengths round down: 79 gives 40 - 39 = 1, and 10 gives 35.
int HelpLineIndent(size_t length) { return length <= 79 ? 40 - static_cast<int>(length / 2) : 0; }

}  // namespace setup
