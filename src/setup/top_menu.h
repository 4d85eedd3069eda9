#pragma once
// The top menu's seven items and the pull-down under each: a box from
// screen row 3, directly under its bar item, over the snapshot of the
// title screen with the bar. The configuration editor and the account
// manager (the seventh item) open theirs through TopPullDown.

#include <string>
#include <string_view>
#include <vector>

#include "setup/kit.h"

namespace setup {

extern const std::vector<std::string_view> kTopItems;

// TopPullDown: restores the snapshot, draws the item's box (two rows taller
// than its entries) and runs its PullDownMenu from row 4. The chosen entry,
// or 0 when Left or Right moved desk.current_top_item.
int TopPullDown(Desk& desk, int item, int current, const std::vector<std::string>& entries);

}  // namespace setup
