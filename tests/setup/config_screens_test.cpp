/*
 * Runs three setup screens without a terminal and checks what they draw. ScriptedDeskIo hands out
 * keys queued beforehand and keeps each screen it is shown, while Desk holds the screen being
 * drawn. A test therefore looks at desk.screen() for the present state, or at io.shown for what
 * stood there at an earlier moment. Keys must be queued before the screen that waits for them
 * runs.
 */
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
  // The loop passes over blanks, so an empty logo would satisfy its checks; the count rules that
  // out.
  EXPECT_GT(blocks, 100);
  EXPECT_EQ(s.RowText(5), std::string(80, ' '));
}

TEST(ConfigScreens, ProgramInfoTitleRuleReleaseDateThenNotes) {
  ScriptedDeskIo io;
  Desk desk(io, 3);
  io.Keys("x");
  ProgramInfoScreen(desk);
  // None left: the queued x was taken, so the screen did ask for a key.
  EXPECT_EQ(io.keys_left(), 0u);
  const auto& s = io.shown.back();
  EXPECT_EQ(s.RowText(25).substr(33, 14), "Tolvane v0.50 ");
  // The box: columns 16 to 75, rows 10 to 23; writing inside from column 17.
  EXPECT_EQ(s.CellAt(10, 16).character, 219);
  EXPECT_EQ(s.CellAt(23, 75).character, 219);
  EXPECT_EQ(s.RowText(11).substr(16, 46), std::string(12, ' ') + "Tolvane v0.50  Program Information");
  EXPECT_EQ(s.RowText(12).substr(16, 58), std::string(58, static_cast<char>(196)));
  // The line under the rule gives the release date: it holds a year.
  std::string date_line = s.RowText(13).substr(16, 58);
  EXPECT_NE(date_line.find("Release date"), std::string::npos) << date_line;
  EXPECT_NE(date_line.find_first_of("0123456789"), std::string::npos) << date_line;
  EXPECT_EQ(s.RowText(14).substr(16, 58), std::string(58, ' '));
  std::string notes;
  // The rows are joined with their blanks, so a phrase wrapped early onto the next row would not
  // be found.
  for (int row = 15; row <= 22; ++row) notes += s.RowText(row).substr(16, 58);
  EXPECT_NE(notes.find("first released version"), std::string::npos);
  EXPECT_NE(notes.find("Press a key to continue.."), std::string::npos);
}

TEST(ConfigScreens, ThankYouSwitchesBlinkingBackAndEndsWithZero) {
  ScriptedDeskIo io;
  Desk desk(io, 3);
  // Switched on first, so that the false below shows ThankYouScreen switching it off.
  BrightBackgroundMode(desk, true);
  try {
    ThankYouScreen(desk);
    // ThankYouScreen ends by throwing ProgramExit; coming back from the call is the failure.
    FAIL() << "ThankYouScreen returned";
  } catch (const host::ProgramExit& exit) {
    EXPECT_EQ(exit.code(), 0);
  }
  EXPECT_FALSE(desk.screen().BrightBackgrounds());
  EXPECT_EQ(desk.screen().RowText(2).substr(0, 62),
            "Thank you for using Tolvane v0.50  Sysop Configuration Utility");
  EXPECT_TRUE(desk.screen().CursorVisible());
  // back() on an empty container is undefined, hence ASSERT and not EXPECT.
  ASSERT_FALSE(io.shown.empty());  // the last screen was shown
  EXPECT_FALSE(io.shown.back().BrightBackgrounds());
  EXPECT_EQ(desk.farewell.back(), "Thank you for using Tolvane v0.50  Sysop Configuration Utility");
}

}  // namespace
}  // namespace setup
