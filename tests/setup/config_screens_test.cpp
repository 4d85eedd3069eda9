#include <gtest/gtest.h>

#include "host/exit.h"
#include "scripted_desk.h"
#include "setup/config_editor.h"

namespace setup {
namespace {

using screen::Attribute;
using setup_test::ScriptedDeskIo;

TEST(ConfigScreens, TitleScreenLayout) {
  ScriptedDeskIo io;
  Desk desk(io, 3);
  TitleScreen(desk);
  const auto& s = desk.screen();
  for (int row : {1, 3}) {
    EXPECT_EQ(s.RowText(row), std::string(80, static_cast<char>(196))) << row;
    EXPECT_EQ(s.CellAt(row, 1).attribute, Attribute(1, 0));
  }
  EXPECT_EQ(s.RowText(2), std::string(80, ' '));
  EXPECT_EQ(s.CellAt(2, 40).attribute, Attribute(15, 1));
  EXPECT_EQ(s.RowText(16).substr(19, 40), "  Tolvane; Configuration Utility 0.50   ");
  EXPECT_EQ(s.RowText(24), std::string(80, static_cast<char>(223)));
  EXPECT_EQ(s.CellAt(24, 80).attribute, Attribute(1, 0));
  // The logo: block characters only, from column 12 of rows 7 to 13.
  int blocks = 0;
  for (int row = 7; row <= 13; ++row) {
    for (int column = 1; column <= 80; ++column) {
      uint8_t c = s.CellAt(row, column).character;
      if (c == ' ') continue;
      EXPECT_GE(column, 12);
      EXPECT_TRUE(c >= 219 && c <= 223) << row << "," << column;
      ++blocks;
    }
  }
  EXPECT_GT(blocks, 100);
  EXPECT_EQ(s.RowText(5), std::string(80, ' '));
}

TEST(ConfigScreens, ThankYouSwitchesBlinkingBackAndEndsWithZero) {
  ScriptedDeskIo io;
  Desk desk(io, 3);
  BrightBackgroundMode(desk, true);
  try {
    ThankYouScreen(desk);
    FAIL() << "ThankYouScreen returned";
  } catch (const host::ProgramExit& exit) {
    EXPECT_EQ(exit.code(), 0);
  }
  EXPECT_FALSE(desk.screen().BrightBackgrounds());
  EXPECT_EQ(desk.screen().RowText(2).substr(0, 62),
            "Thank you for using Tolvane v0.50  Sysop Configuration Utility");
  EXPECT_TRUE(desk.screen().CursorVisible());
  ASSERT_FALSE(io.shown.empty());  // the last screen was shown
  EXPECT_FALSE(io.shown.back().BrightBackgrounds());
  EXPECT_EQ(desk.farewell.back(), "Thank you for using Tolvane v0.50  Sysop Configuration Utility");
}

}  // namespace
}  // namespace setup
