/*
 * Checks the text screen by driving it and reading back cells, rows and the cursor. Write and the
 * erases act at the cursor and stay inside the window, while WriteAt, Put and the fills take
 * screen positions and pass the window by. Setting a window homes the cursor, so GoTo comes after
 * SetWindow. Cursor() reports screen positions even when the window starts elsewhere.
 */
#include "screen/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "trimmed_row.h"

namespace screen {
namespace {

using screen_test::Trimmed;

TEST(TextScreen, StartsClearInLightGreyOnBlack) {
  TextScreen s;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) ASSERT_EQ(s.CellAt(r, c), (Cell{' ', 0x07}));
  EXPECT_EQ(s.Cursor(), (Position{1, 1}));
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_FALSE(s.BrightBackgrounds());
  EXPECT_EQ(s.CurrentWindow(), (Window{1, 1, 25, 80}));
}

TEST(TextScreen, AttributeHelpers) {
  // The background fills the high four bits: 9 * 16 + 15 = 0x9F. It is not cut to three bits, so
  // background 9 survives the round trip below.
  EXPECT_EQ(Attribute(15, 9), 0x9F);
  EXPECT_EQ(Attribute(1, 0), 0x01);
  EXPECT_EQ(ForegroundOf(0x9F), 15);
  EXPECT_EQ(BackgroundOf(0x9F), 9);
  EXPECT_EQ(BackgroundOf(0x1E), 1);
}

TEST(TextScreen, WriteWrapsAtColumn80AndScrollsOnlyTheWindow) {
  TextScreen s;
  // Rows 24 and 25 lie below the window of rows 1 to 23, so a scroll of the whole screen would
  // show as these texts moved up a row.
  s.WriteAt(25, 1, "status", 0x1F);
  s.WriteAt(24, 1, "row24", 0x07);
  s.SetWindow({1, 1, 23, 80});
  s.WriteAt(1, 1, "first", 0x07);
  s.GoTo(23, 79);
  s.SetAttribute(0x0E);
  s.Write("ABC");  // A at 79, B at 80, then wrap: row 23 scrolls up, C on the new row 23
  EXPECT_EQ(s.CellAt(22, 79), (Cell{'A', 0x0E}));
  EXPECT_EQ(s.CellAt(22, 80), (Cell{'B', 0x0E}));
  EXPECT_EQ(s.CellAt(23, 1), (Cell{'C', 0x0E}));
  EXPECT_EQ(s.CellAt(23, 2), (Cell{' ', 0x0E})) << "the new row is blank in the current attribute";
  EXPECT_EQ(s.Cursor(), (Position{23, 2}));
  EXPECT_EQ(Trimmed(s, 1), "") << "row 1 scrolled away";
  EXPECT_EQ(Trimmed(s, 24), "row24");
  EXPECT_EQ(Trimmed(s, 25), "status");
  EXPECT_EQ(s.CellAt(25, 1).attribute, 0x1F);
}

TEST(TextScreen, ControlCharacters) {
  struct Case {
    const char* name;
    std::string bytes;
    Position cursor;
    std::string row1;
  };
  // Tab stops are columns 9, 17 and so on: "ab" leaves the cursor at 3, the tab takes it to 9, X
  // goes there and the cursor ends at 10. The BEL and NUL case gives its length, 4, because a
  // string built from the bare literal would end at the NUL.
  const Case cases[] = {
      {"CR returns to the left edge", "abc\rX", {1, 2}, "Xbc"},
      {"LF keeps the column", "ab\ncd", {2, 5}, "ab"},
      {"BS moves left without erasing", "abc\b\bX", {1, 3}, "aXc"},
      {"BS stops at the left edge", "\b\bX", {1, 2}, "X"},
      {"TAB goes to the next multiple of 8", "ab\tX", {1, 10}, "ab      X"},
      {"TAB from a stop goes to the next", std::string(8, 'x') + "\tX", {1, 18}, "xxxxxxxx        X"},
      {"BEL and NUL do nothing", std::string("a\a\0b", 4), {1, 3}, "ab"},
      {"other controls are glyphs", "\x01\x1a", {1, 3}, "\x01\x1a"},
  };
  for (const Case& c : cases) {
    TextScreen s;
    s.Write(c.bytes);
    EXPECT_EQ(s.Cursor(), c.cursor) << c.name;
    EXPECT_EQ(Trimmed(s, 1), c.row1) << c.name;
  }
}

TEST(TextScreen, TabStopsAtTheRightEdge) {
  TextScreen s;
  // The next stop after column 78 would be 81, past the edge, so the tab ends at 80.
  s.GoTo(1, 78);
  s.Write('\t');
  EXPECT_EQ(s.Cursor(), (Position{1, 80}));
  s.Write('\t');
  EXPECT_EQ(s.Cursor(), (Position{1, 80})) << "a tab never wraps";
}

TEST(TextScreen, LineFeedAtTheBottomOfTheScreenScrolls) {
  TextScreen s;
  s.Write("top");
  s.GoTo(25, 1);
  s.Write("bottom\r\n");
  EXPECT_EQ(Trimmed(s, 24), "bottom");
  EXPECT_EQ(Trimmed(s, 25), "");
  EXPECT_EQ(Trimmed(s, 1), "");
  EXPECT_EQ(s.Cursor(), (Position{25, 1}));
}

TEST(TextScreen, RectangularWindowConfinesWritingAndPositions) {
  TextScreen s;
  s.FillRect(1, 1, 25, 80, '.', 0x07);
  s.SetWindow({6, 9, 8, 12});  // 3 rows, 4 columns
  EXPECT_EQ(s.Cursor(), (Position{6, 9})) << "setting a window homes the cursor";
  s.Write("abcdefghijklmn");   // 14 characters: 3 full rows and a scroll
  // substr(7, 6) is columns 8 to 13, the window's four and one dot on each side, so writing past
  // either edge would show. "abcd" went out at the top when m needed a fourth row.
  EXPECT_EQ(s.RowText(6).substr(7, 6), ".efgh.");
  EXPECT_EQ(s.RowText(7).substr(7, 6), ".ijkl.");
  EXPECT_EQ(s.RowText(8).substr(7, 6), ".mn  .");
  EXPECT_EQ(s.RowText(5).substr(7, 6), "......");
  EXPECT_EQ(s.RowText(9).substr(7, 6), "......");
  EXPECT_EQ(s.Cursor(), (Position{8, 11}));
  EXPECT_EQ(s.CursorInWindow(), (Position{3, 3}));

  // GoTo counts from the window's corner: row 6 + 2 - 1 = 7, column 9 + 2 - 1 = 10.
  s.GoTo(2, 2);
  EXPECT_EQ(s.Cursor(), (Position{7, 10}));
  s.GoTo(-5, 1000);
  EXPECT_EQ(s.Cursor(), (Position{6, 12})) << "clamped into the window";
  s.SetCursor({1, 1});
  EXPECT_EQ(s.Cursor(), (Position{6, 9}));

  s.ClearWindow();
  EXPECT_EQ(s.RowText(7).substr(7, 6), ".    .");
  EXPECT_EQ(s.Cursor(), (Position{6, 9}));
}

TEST(TextScreen, SetWindowRefusesAnEmptyRectangleAndClampsToTheScreen) {
  TextScreen s;
  s.SetWindow({1, 1, 23, 80});
  s.SetWindow({10, 10, 9, 20});
  EXPECT_EQ(s.CurrentWindow(), (Window{1, 1, 23, 80}));
  s.SetWindow({-3, 0, 99, 200});
  EXPECT_EQ(s.CurrentWindow(), (Window{1, 1, 25, 80}));
}

TEST(TextScreen, EraseOperationsStayInsideTheWindow) {
  struct Case {
    const char* name;
    void (TextScreen::*erase)();
    const char* rows[3];  // rows 2..4, columns 2..7 (window columns 3..6)
  };
  const Case cases[] = {
      {"to end of line", &TextScreen::ClearToEndOfLine, {"xxxxxx", "xx   x", "xxxxxx"}},
      {"to start of line", &TextScreen::ClearToStartOfLine, {"xxxxxx", "x  xxx", "xxxxxx"}},
      {"line", &TextScreen::ClearLine, {"xxxxxx", "x    x", "xxxxxx"}},
      {"to end of window", &TextScreen::ClearToEndOfWindow, {"xxxxxx", "xx   x", "x    x"}},
      {"to start of window", &TextScreen::ClearToStartOfWindow, {"x    x", "x  xxx", "xxxxxx"}},
  };
  for (const Case& c : cases) {
    TextScreen s;
    s.FillRect(1, 1, 25, 80, 'x', 0x07);
    s.SetWindow({2, 3, 4, 6});
    s.SetAttribute(0x1E);
    // The cell under the cursor is erased in both directions: to the end blanks columns 4 to 6, to
    // the start columns 3 and 4. Columns 2 and 7 lie outside the window and keep their x.
    s.GoTo(2, 2);  // screen row 3, column 4
    (s.*c.erase)();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.RowText(2 + i).substr(1, 6), c.rows[i]) << c.name << " row " << 2 + i;
    EXPECT_EQ(s.Cursor(), (Position{3, 4})) << c.name;
  }
  TextScreen s;
  s.SetAttribute(0x1E);
  s.ClearLine();
  EXPECT_EQ(s.CellAt(1, 80), (Cell{' ', 0x1E})) << "blanks take the current attribute";
}

TEST(TextScreen, DirectWritesIgnoreTheWindowAndNeverScroll) {
  TextScreen s;
  s.SetWindow({1, 1, 23, 80});
  s.GoTo(5, 5);
  s.WriteAt(25, 78, "ABCDE", 0x4F);  // cut at column 80, no scroll
  EXPECT_EQ(s.CellAt(25, 78), (Cell{'A', 0x4F}));
  EXPECT_EQ(s.CellAt(25, 80), (Cell{'C', 0x4F}));
  EXPECT_EQ(s.CellAt(24, 1), (Cell{' ', 0x07}));
  EXPECT_EQ(s.Cursor(), (Position{5, 5})) << "direct writes leave the cursor";

  // x falls on column -1, y on 0 and z on 1, so the text is cut at the left and not shifted.
  s.WriteAt(3, -1, "xyz", 0x02);  // starts left of the screen
  EXPECT_EQ(s.CellAt(3, 1), (Cell{'z', 0x02}));
  s.WriteAt(0, 1, "never", 0x02);
  s.WriteAt(26, 1, "never", 0x02);
  s.Put(0, 0, Cell{'!', 0});
  s.Put(26, 81, Cell{'!', 0});
  EXPECT_EQ(s.CellAt(0, 0), Cell{}) << "outside the screen reads as a blank";
  EXPECT_EQ(s.RowText(0), "");

  // Columns 79 to 83 are cut to 79 and 80. This replaces B and C on row 25 and leaves A at 78.
  s.FillRun(24, 79, 2, 5, 0xB0, 0x19);  // two rows, clipped at 80
  EXPECT_EQ(s.CellAt(24, 79), (Cell{0xB0, 0x19}));
  EXPECT_EQ(s.CellAt(25, 80), (Cell{0xB0, 0x19}));
  EXPECT_EQ(s.CellAt(25, 78), (Cell{'A', 0x4F}));
  EXPECT_EQ(s.CellAt(23, 79), (Cell{' ', 0x07}));

  s.PaintRect(24, 78, 5, 10, 0x08);  // keeps characters
  EXPECT_EQ(s.CellAt(25, 78), (Cell{'A', 0x08}));
  EXPECT_EQ(s.CellAt(24, 80), (Cell{0xB0, 0x08}));
  EXPECT_EQ(s.CellAt(24, 77), (Cell{' ', 0x07}));

  // Huge sizes are clipped, not overflowed.
  s.FillRect(2147483000, 2147483000, 2147483647, 2147483647, 'q', 0x07);
  // This one ends before the screen begins: its last row is -2147483647 + 2147483647 - 1 = -1. For
  // the fill above, start plus size is more than a 32-bit int holds.
  s.PaintRect(-2147483647, -2147483647, 2147483647, 2147483647, 0x07);
  EXPECT_EQ(s.CellAt(1, 1).attribute, 0x07);
}

TEST(TextScreen, SnapshotRestoresEveryCellButNotTheCursor) {
  TextScreen s;
  s.WriteAt(1, 1, "menu", 0x1F);
  s.WriteAt(25, 80, "z", 0x9F);
  ScreenSnapshot saved = s.Snapshot();
  // Every cell is overwritten, so the blank at (12, 40) must come from the snapshot just as the
  // written texts do.
  s.FillRect(1, 1, 25, 80, 0xDB, 0x01);
  s.GoTo(10, 10);
  s.Restore(saved);
  EXPECT_EQ(s.CellAt(1, 1), (Cell{'m', 0x1F}));
  EXPECT_EQ(s.CellAt(25, 80), (Cell{'z', 0x9F}));
  EXPECT_EQ(s.CellAt(12, 40), Cell{});
  EXPECT_EQ(s.Snapshot(), saved);
  EXPECT_EQ(s.Cursor(), (Position{10, 10}));
}

TEST(TextScreen, SavedCursorIsClampedIntoTheWindowOnRestore) {
  TextScreen s;
  s.GoTo(25, 40);
  s.SaveCursor();
  // The new window homes the cursor, so column 40 can only come from the saved position; row 25
  // becomes 23.
  s.SetWindow({1, 1, 23, 80});
  s.RestoreCursor();
  EXPECT_EQ(s.Cursor(), (Position{23, 40}));
}

}  // namespace
}  // namespace screen
