// The libvterm harness itself, checked against hand-written byte strings.
#include "support/vterm_screen.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace testing_support {
namespace {

TEST(VtermScreen, TextAndCursor) {
  VtermScreen v;
  v.Feed("\x1b[2J\x1b[H");
  EXPECT_EQ(v.Cursor(), (VtermPosition{1, 1}));
  v.Feed("Hello\r\nWorld");
  // RowText here drops trailing blanks, unlike the RowText of TextScreen, which gives the full
  // width.
  EXPECT_EQ(v.RowText(1), "Hello");
  EXPECT_EQ(v.RowText(2), "World");
  EXPECT_EQ(v.RowText(3), "");
  EXPECT_EQ(v.Cursor(), (VtermPosition{2, 6}));
  v.Feed("\x1b[10;20HX");
  EXPECT_EQ(v.CellText(10, 20), "X");
  EXPECT_EQ(v.CellCharacter(10, 21), U' ');
  EXPECT_EQ(v.Cursor(), (VtermPosition{10, 21}));
}

TEST(VtermScreen, FindAndDump) {
  VtermScreen v;
  // The literal is split after \xfa because a hex escape takes in every hex digit that follows,
  // and 4 and 5 are such digits.
  v.Feed("\x1b[3;10H[\xfa\xfa" "45]\x1b[7;1HTime Balance");
  EXPECT_EQ(v.Find("[\xfa\xfa" "45]"), (VtermPosition{3, 10}));
  EXPECT_EQ(v.Find("Balance"), (VtermPosition{7, 6}));
  // Blank cells behind the text count in a search, though RowText drops them.
  EXPECT_EQ(v.Find("Balance  "), (VtermPosition{7, 6}));
  EXPECT_EQ(v.Find("nowhere"), std::nullopt);
  EXPECT_EQ(v.Find(""), std::nullopt);
  std::string dump = v.Dump();
  EXPECT_EQ(dump.substr(0, 2), "\n\n");
  EXPECT_NE(dump.find("         [··45]\n"), std::string::npos);
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 25);
}

TEST(VtermScreen, CodePage437IsConvertedBeforeFeeding) {
  VtermScreen v;
  v.Feed("\xc4\xb3\xfa\xfe\xdb\x84 ok");
  EXPECT_EQ(v.RowText(1), "─│·■█ä ok");
  EXPECT_EQ(v.RowCp437(1), "\xc4\xb3\xfa\xfe\xdb\x84 ok");
  EXPECT_EQ(v.CellText(1, 4), "■");
  EXPECT_EQ(v.Cursor(), (VtermPosition{1, 10})) << "one column per character";
}

TEST(VtermScreen, SaveAndRestoreTheCursorAcrossFeeds) {
  VtermScreen v;
  v.Feed("\x1b[5;7H\x1b[s\x1b[1;1Habc\x1b[u*");
  EXPECT_EQ(v.CellText(5, 7), "*");
  EXPECT_EQ(v.RowText(1), "abc");
  // Split anywhere inside the sequences.
  VtermScreen w;
  // One byte per Feed: the state of a half-read sequence must carry over from call to call.
  for (char ch : std::string("\x1b[12;30H\x1b[s\x1b[2;2Hzz\x1b[u#")) w.Feed(std::string(1, ch));
  EXPECT_EQ(w.CellText(12, 30), "#");
  EXPECT_EQ(w.RowText(2), " zz");
  // ESC [ followed by something else passes through untouched.
  VtermScreen x;
  // The first ESC is followed by another ESC, which must still open the cursor move. Red is 4 in
  // PC numbering and bold adds 8, hence 12 below.
  x.Feed("\x1b\x1b[3;3H\x1b[1;31mR");
  EXPECT_EQ(x.CellText(3, 3), "R");
  EXPECT_EQ(x.ColourAt(3, 3).foreground, 12);
}

TEST(VtermScreen, ColoursReadAsPcColourNumbers) {
  struct Case {
    std::string sgr;
    VtermColour colour;
  };
  // SGR counts red as 1 and blue as 4, the PC the other way round, so 33 (3, red and green)
  // becomes 6. SGR 1 adds 8 to the foreground, 6 + 8 = 14, and sets the first flag; 94 gives a
  // bright colour without it.
  const Case cases[] = {
      {"\x1b[0m", {7, 0, false, false}},
      {"\x1b[0;31m", {4, 0, false, false}},
      {"\x1b[0;34m", {1, 0, false, false}},
      {"\x1b[0;33m", {6, 0, false, false}},
      {"\x1b[0;36;41m", {3, 4, false, false}},
      {"\x1b[0;1;33;44m", {14, 1, true, false}},
      {"\x1b[0;1;30m", {8, 0, true, false}},
      {"\x1b[0;5;37;42m", {7, 2, false, true}},
      {"\x1b[0;94;103m", {9, 14, false, false}},
      {"\x1b[0;97;100m", {15, 8, false, false}},
  };
  for (const Case& c : cases) {
    VtermScreen v;
    v.Feed(c.sgr + "x");
    EXPECT_EQ(v.ColourAt(1, 1), c.colour) << testing::PrintToString(c.sgr);
  }
}

TEST(VtermScreen, CursorVisibility) {
  VtermScreen v;
  EXPECT_TRUE(v.CursorVisible());
  v.FeedUtf8("\x1b[?25l");
  EXPECT_FALSE(v.CursorVisible());
  v.FeedUtf8("\x1b[?25h");
  EXPECT_TRUE(v.CursorVisible());
}

}  // namespace
}  // namespace testing_support
