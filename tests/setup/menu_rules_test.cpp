/*
 * Checks the menu arithmetic and key handling without a screen. Each key call takes the current
 * item, the item count and a key, and returns the action with the new current item, both counted
 * from 1. A pull-down also changes the caller's top item through a reference, while a list picker
 * has none to change.
 */
#include "setup/menu_rules.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

// Each column is the one before plus that item's length and five blanks: File at 1 puts Paths at 1
// + 4 + 5 = 10.
TEST(MenuRules, BarColumnsOfTheTopMenu) {
  std::vector<std::string_view> items = {"File", "Paths", "Toggles", "Names", "Colors", "Other", "Account Manager"};
  EXPECT_EQ(MenuItemColumns(items, 1), (std::vector<int>{1, 10, 20, 32, 42, 53, 63}));
}

TEST(MenuRules, PullDownWrapsAndChooses) {
  int top = 3;
  EXPECT_EQ(PullDownKey(1, 5, kUp, top).current, 5);
  EXPECT_EQ(PullDownKey(5, 5, kDown, top).current, 1);
  EXPECT_EQ(PullDownKey(2, 5, kDown, top).current, 3);
  auto enter = PullDownKey(4, 5, kEnter, top);
  EXPECT_EQ(enter.action, MenuAction::Choose);
  EXPECT_EQ(enter.current, 4);
  EXPECT_EQ(PullDownKey(2, 5, PlainKey(' '), top).action, MenuAction::Choose);
  EXPECT_EQ(top, 3);
}

// Left from item 1 goes to 7 and right from 7 returns to 1, and the pull-down closes each time.
TEST(MenuRules, PullDownLeftAndRightWrapTheTopItem) {
  int top = 1;
  EXPECT_EQ(PullDownKey(2, 5, kLeft, top).action, MenuAction::Close);
  EXPECT_EQ(top, 7);
  EXPECT_EQ(PullDownKey(2, 5, kRight, top).action, MenuAction::Close);
  EXPECT_EQ(top, 1);
  top = 4;
  PullDownKey(1, 5, kRight, top);
  EXPECT_EQ(top, 5);
}

// K, M, H and P have the codes 75, 77, 72 and 80, which are the scan codes of left, right, up and
// down.
TEST(MenuRules, PullDownIgnoresEscAndPlainCapitalsWithArrowNumbers) {
  for (Key k : {kEsc, PlainKey('K'), PlainKey('M'), PlainKey('H'), PlainKey('P'), PlainKey('x'), kHome}) {
    int top = 2;
    auto step = PullDownKey(3, 5, k, top);
    EXPECT_EQ(step.action, MenuAction::Stay) << int(k.extended ? k.scan : k.code);
    EXPECT_EQ(step.current, 3) << int(k.extended ? k.scan : k.code);
    EXPECT_EQ(top, 2) << int(k.extended ? k.scan : k.code);
  }
}

TEST(MenuRules, ListPickerEscGivesNothingAndLeftRightAreIgnored) {
  EXPECT_EQ(ListPickerKey(3, 8, kEsc).action, MenuAction::Close);
  for (Key k : {kLeft, kRight, PlainKey('K')}) {
    auto step = ListPickerKey(3, 8, k);
    EXPECT_EQ(step.action, MenuAction::Stay);
    EXPECT_EQ(step.current, 3);
  }
  EXPECT_EQ(ListPickerKey(8, 8, kDown).current, 1);
  EXPECT_EQ(ListPickerKey(1, 8, kUp).current, 8);
}

// The indent is half the space left of 80 columns, rounded up: 11 characters leave 69, giving 35.
TEST(MenuRules, HelpLineCentring) {
  EXPECT_EQ(HelpLineIndent(80), 0);   // starts at column 1
  EXPECT_EQ(HelpLineIndent(10), 35);  // starts at column 36
  EXPECT_EQ(HelpLineIndent(11), 35);
  EXPECT_EQ(HelpLineIndent(79), 1);
  EXPECT_EQ(HelpLineIndent(0), 40);
}

}  // namespace
}  // namespace setup
