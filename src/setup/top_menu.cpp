/*
 * Draws the pull-down under a top menu item and runs it. The snapshot is restored first, which
 * clears the previous pull-down before the new box is drawn.
 */
#include "setup/top_menu.h"

#include <array>

namespace setup {

const std::vector<std::string_view> kTopItems = {"File",   "Paths", "Toggles",        "Names",
                                                 "Colors", "Other", "Account Manager"};

namespace {

struct PullDownGeometry {
  int box_column;
  int box_width;
  int entry_column;
  int highlight_width;
};

// Entry columns equal MenuItemColumns(kTopItems, 3), so renaming an item shifts those after it.
// Boxes start two columns further left, and highlights are four narrower than their box.
constexpr std::array<PullDownGeometry, 7> kGeometry = {{
    {1, 21, 3, 17},    // File
    {10, 19, 12, 15},  // Paths
    {20, 26, 22, 22},  // Toggles
    {32, 14, 34, 10},  // Names
    {42, 21, 44, 17},  // Colors
    {53, 23, 55, 19},  // Other
    {63, 18, 65, 14},  // Account Manager
}};

}  // namespace

int TopPullDown(Desk& desk, int item, int current, const std::vector<std::string>& entries) {
  const auto& g = kGeometry[static_cast<size_t>(item - 1)];
  desk.RestoreSnapshot();
  UseWholeScreen(desk);
  ShadowedBox(desk, 3, g.box_column, static_cast<int>(entries.size()) + 2, g.box_width);
  return PullDownMenu(desk, current, entries, MenuLayout::At(g.entry_column, 4, g.highlight_width));
}

}  // namespace setup
