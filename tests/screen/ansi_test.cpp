/*
 * Feeds door output to an AnsiInterpreter and reads the result back from the TextScreen it writes
 * to: cells, cursor, current attribute and cursor visibility. Most tests are tables whose rows
 * each run on a fresh screen through one helper; tests that set a window or split the input build
 * the screen and interpreter themselves. Expected attributes are PC bytes: foreground in the low
 * four bits with 0x08 as bright, background in bits 4 to 6, and 0x80 as blink or bright background
 * depending on the screen's mode.
 */
#include "screen/ansi.h"

#include <gtest/gtest.h>

#include <string>

#include "trimmed_row.h"

namespace screen {
namespace {

using screen_test::Trimmed;

// The screen is declared before the interpreter because members are built in that order and the
// interpreter is constructed from the screen. The background mode is set before the bytes go in,
// since it changes what codes 40 to 47 do.
struct Interpreted {
  TextScreen screen;
  AnsiInterpreter ansi{screen};
  explicit Interpreted(std::string_view bytes, bool bright = false) {
    screen.SetBrightBackgrounds(bright);
    ansi.Feed(bytes);
  }
};

TEST(AnsiInterpreter, CursorMovement) {
  struct Case {
    std::string bytes;
    Position cursor;
  };
  // A missing or zero parameter counts as 1, and targets beyond the edge stop at it: 99;200 ends
  // on 25,80. Literals such as "\x1b" "7" are split because a hex escape would otherwise swallow
  // the digit that follows.
  const Case cases[] = {
      {"\x1b[10;20H", {10, 20}},
      {"\x1b[10;20f", {10, 20}},
      {"\x1b[H", {1, 1}},
      {"\x1b[;5H", {1, 5}},
      {"\x1b[7H", {7, 1}},
      {"\x1b[0;0H", {1, 1}},
      {"\x1b[99;200H", {25, 80}},
      {"\x1b[10;20H\x1b[3A", {7, 20}},
      {"\x1b[10;20H\x1b[A", {9, 20}},
      {"\x1b[10;20H\x1b[0A", {9, 20}},
      {"\x1b[10;20H\x1b[50A", {1, 20}},
      {"\x1b[10;20H\x1b[4B", {14, 20}},
      {"\x1b[10;20H\x1b[99B", {25, 20}},
      {"\x1b[10;20H\x1b[5C", {10, 25}},
      {"\x1b[10;20H\x1b[99C", {10, 80}},
      {"\x1b[10;20H\x1b[5D", {10, 15}},
      {"\x1b[10;20H\x1b[99D", {10, 1}},
      {"\x1b[10;20H\x1b[s\x1b[1;1Habc\x1b[u", {10, 20}},
      {"\x1b[10;20H\x1b" "7\x1b[1;1H\x1b" "8", {10, 20}},
  };
  for (const Case& c : cases) {
    Interpreted r(c.bytes);
    EXPECT_EQ(r.screen.Cursor(), c.cursor) << testing::PrintToString(c.bytes);
  }
}

TEST(AnsiInterpreter, PositionsAreRelativeToTheWindow) {
  TextScreen s;
  AnsiInterpreter a(s);
  s.SetWindow({1, 1, 23, 80});
  a.Feed("\x1b[25;1H");
  EXPECT_EQ(s.Cursor(), (Position{23, 1})) << "the door's window keeps rows 24 and 25 out of reach";
  // The window is top, left, bottom, right, and position 1;1 is its top left corner. Row 2 becomes
  // 6 + 2 - 1 = 7 and column 3 becomes 9 + 3 - 1 = 11.
  s.SetWindow({6, 9, 20, 71});
  a.Feed("\x1b[2;3H");
  EXPECT_EQ(s.Cursor(), (Position{7, 11}));
}

TEST(AnsiInterpreter, EraseInDisplayAndLine) {
  struct Case {
    std::string bytes;
    const char* row4;
    const char* row5;
    const char* row6;
    Position cursor;
  };
  // Rows 4 to 6 hold "0123456789"; the cursor stands on row 5, column 5.
  const Case cases[] = {
      {"\x1b[K", "0123456789", "0123", "0123456789", {5, 5}},
      {"\x1b[0K", "0123456789", "0123", "0123456789", {5, 5}},
      {"\x1b[1K", "0123456789", "     56789", "0123456789", {5, 5}},
      {"\x1b[2K", "0123456789", "", "0123456789", {5, 5}},
      {"\x1b[J", "0123456789", "0123", "", {5, 5}},
      {"\x1b[1J", "", "     56789", "0123456789", {5, 5}},
      {"\x1b[2J", "", "", "", {1, 1}},
      {"\x1b[3J", "0123456789", "0123456789", "0123456789", {5, 5}},
  };
  for (const Case& c : cases) {
    // The cursor's own cell belongs to the erased part in both directions: from column 5 on,
    // "0123" is left, and up to column 5, five blanks precede "56789". Only 2J moves the cursor,
    // to the home position; 3J changes nothing visible.
    Interpreted r("\x1b[4;1H0123456789\r\n0123456789\r\n0123456789\x1b[5;5H" + c.bytes);
    EXPECT_EQ(Trimmed(r.screen, 4), c.row4) << testing::PrintToString(c.bytes);
    EXPECT_EQ(Trimmed(r.screen, 5), c.row5) << testing::PrintToString(c.bytes);
    EXPECT_EQ(Trimmed(r.screen, 6), c.row6) << testing::PrintToString(c.bytes);
    EXPECT_EQ(r.screen.Cursor(), c.cursor) << testing::PrintToString(c.bytes);
  }
}

TEST(AnsiInterpreter, ClearScreenFillsWithTheCurrentColour) {
  // Code 44 over the default 0x07 gives 0x17. The two corners show that the fill reaches the whole
  // screen and replaces the x as well.
  Interpreted r("\x1b[0;44mx\x1b[2J");
  EXPECT_EQ(r.screen.CellAt(1, 1), (Cell{' ', 0x17}));
  EXPECT_EQ(r.screen.CellAt(25, 80), (Cell{' ', 0x17}));
}

TEST(AnsiInterpreter, SelectGraphicRendition) {
  struct Case {
    std::string bytes;
    uint8_t attribute;
    bool bright_backgrounds = false;
  };
  // ANSI and PC number the colours differently: red is 31 but PC colour 4, blue is 34 but PC
  // colour 1. So 0;1;5;33;41 builds 6 for the foreground, 0x08 for bright, 0x40 for the background
  // and 0x80 for blink, together 0xCE. Code 39 resets the colour but not bright, which is why
  // 1;31;44 followed by 39 gives 0x1F.
  const Case cases[] = {
      {"", 0x07},
      {"\x1b[m", 0x07},
      {"\x1b[0m", 0x07},
      {"\x1b[31m", 0x04},
      {"\x1b[30m", 0x00},
      {"\x1b[34m", 0x01},
      {"\x1b[36m", 0x03},
      {"\x1b[33m", 0x06},
      {"\x1b[1;33m", 0x0E},
      {"\x1b[33;1m", 0x0E},
      {"\x1b[1m\x1b[32m", 0x0A},  // bright stays while the colour changes
      {"\x1b[0;1;37;44m", 0x1F},
      {"\x1b[0;1;5;33;41m", 0xCE},
      {"\x1b[1;33;41m\x1b[0;36m", 0x03},  // "0;" resets background and bright
      {"\x1b[1;31m\x1b[22m", 0x04},
      {"\x1b[5;31m\x1b[25m", 0x04},
      {"\x1b[1;31;44m\x1b[39m", 0x1F},
      {"\x1b[1;31;44m\x1b[49m", 0x0C},
      {"\x1b[92m", 0x0A},
      {"\x1b[97;104m", 0x9F},
      {"\x1b[100m", 0x87},
      {"\x1b[45m", 0x57},
      {"\x1b[5;45m", 0xD7},           // blinking: 40-47 keep the blink bit
      {"\x1b[104m\x1b[42m", 0x27, true},  // bright backgrounds: 40-47 are dark
      {"\x1b[104m\x1b[42m", 0xA7, false},
      {"\x1b[12;99;38;255m", 0x07},   // unknown codes are ignored
      {"\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;34m", 0x0F},  // past the 16th: dropped
      {"\x1b[99999999999999999999m\x1b[34m", 0x01},
  };
  for (const Case& c : cases) {
    // The mode matters only for the two rows with 104 then 42: with bright backgrounds 42 clears
    // bit 7 (0x27), without them it keeps it (0xA7).
    Interpreted r(c.bytes, c.bright_backgrounds);
    EXPECT_EQ(r.screen.CurrentAttribute(), c.attribute) << testing::PrintToString(c.bytes);
  }
}

TEST(AnsiInterpreter, TextTakesTheColourInForce) {
  // The attribute is stored with each cell as it is written, so the second colour change must
  // leave the first two cells alone.
  Interpreted r("\x1b[0;1;33mAb\x1b[0;34;47m\xc4");
  EXPECT_EQ(r.screen.CellAt(1, 1), (Cell{'A', 0x0E}));
  EXPECT_EQ(r.screen.CellAt(1, 2), (Cell{'b', 0x0E}));
  EXPECT_EQ(r.screen.CellAt(1, 3), (Cell{0xC4, 0x71}));
}

TEST(AnsiInterpreter, AnsiColourSequence) {
  EXPECT_EQ(AnsiColourSequence(0x07), "\x1b[0;37;40m");
  EXPECT_EQ(AnsiColourSequence(0x1E), "\x1b[0;1;33;44m");
  EXPECT_EQ(AnsiColourSequence(0xCF), "\x1b[0;1;5;37;41m");
  EXPECT_EQ(AnsiColourSequence(0x04), "\x1b[0;31;40m");
  // Every attribute must survive the trip to a sequence and back. This runs in blink mode, where
  // bit 7 travels as code 5, as in 0xCF above.
  for (int a = 0; a < 256; ++a) {
    Interpreted r(AnsiColourSequence(static_cast<uint8_t>(a)));
    EXPECT_EQ(r.screen.CurrentAttribute(), a);
  }
}

TEST(AnsiInterpreter, CursorVisibility) {
  Interpreted hidden("\x1b[?25l");
  EXPECT_FALSE(hidden.screen.CursorVisible());
  Interpreted shown("\x1b[?25l\x1b[?25h");
  EXPECT_TRUE(shown.screen.CursorVisible());
  // Another private mode, and 25 without the question mark, must both leave the cursor visible.
  Interpreted other("\x1b[?1049l\x1b[25l");
  EXPECT_TRUE(other.screen.CursorVisible());
}

TEST(AnsiInterpreter, SequencesMaySpanFeeds) {
  TextScreen s;
  AnsiInterpreter a(s);
  // One byte per call, so the parser has to keep its state and half-read parameters between calls.
  for (char ch : std::string("\x1b[12;34H\x1b[1;32mX")) {
    a.Feed(static_cast<uint8_t>(ch));
  }
  EXPECT_EQ(s.CellAt(12, 34), (Cell{'X', 0x0A}));
  a.Feed("\x1b[");
  EXPECT_TRUE(a.InSequence());
  a.Feed("2");
  a.Feed("J");
  EXPECT_FALSE(a.InSequence());
  // The erase uses the colour still in force from the first sequence: 1;32 is 0x0A.
  EXPECT_EQ(s.CellAt(12, 34), (Cell{' ', 0x0A}));
}

TEST(AnsiInterpreter, GarbageNeverEscapesTheScreen) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string row1;
    Position cursor;
  };
  // A control character inside a sequence acts at once and the sequence goes on: after "abc", CR
  // returns to column 1, 2C moves to column 3, and d overwrites the c. A printable high byte
  // instead ends the sequence and is drawn itself. A colon separates parameters like a semicolon,
  // so 1:2H puts x in column 2.
  const Case cases[] = {
      {"unknown final is swallowed", "a\x1b[5zb", "ab", {1, 3}},
      {"intermediate bytes make it ignored", "a\x1b[2 Jb", "ab", {1, 3}},
      {"ESC restarts a sequence", "a\x1b[12\x1b[3Cb", "a   b", {1, 6}},
      {"a high character breaks a sequence", "a\x1b[3\xdb" "b", "a\xdb" "b", {1, 4}},
      {"two-byte escapes are swallowed", "a\x1b" "cb", "ab", {1, 3}},
      {"ESC ESC [ works", "a\x1b\x1b[2Cb", "a  b", {1, 5}},
      {"CR inside a sequence is carried out", "abc\x1b[\r2Cd", "abd", {1, 4}},
      {"parameters with colons", "\x1b[1:2Hx", " x", {1, 3}},
      {"save with parameters is not a save", "\x1b[3;3H\x1b[1s\x1b[1;1H\x1b[u", "", {1, 1}},
  };
  for (const Case& c : cases) {
    Interpreted r(c.bytes);
    EXPECT_EQ(Trimmed(r.screen, 1), c.row1) << c.name;
    EXPECT_EQ(r.screen.Cursor(), c.cursor) << c.name;
  }
  // A very long parameter string: saturated, clamped, still a position.
  std::string long_sequence = "\x1b[" + std::string(5000, '9') + ";" + std::string(5000, '7') + "H*";
  // Both numbers clamp to 25,80, where the star is drawn; the scroll that follows lifts it to row
  // 24.
  Interpreted r(long_sequence);
  // The last cell of the window wraps at once and scrolls, as on a PC.
  EXPECT_EQ(r.screen.CellAt(24, 80).character, '*');
  EXPECT_EQ(r.screen.Cursor(), (Position{25, 1}));

  // Every byte value in every state: no crash, cursor always on the screen.
  TextScreen s;
  AnsiInterpreter a(s);
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) {
      // This byte meets whatever state the previous pass left behind, and 255 - b below arrives
      // right after ESC [. The three rounds repeat this from the state the earlier ones ended in.
      // ASSERT stops at the first bad position.
      a.Feed(static_cast<uint8_t>(b));
      a.Feed("\x1b[");
      a.Feed(static_cast<uint8_t>(255 - b));
      ASSERT_GE(s.Cursor().row, 1);
      ASSERT_LE(s.Cursor().row, 25);
      ASSERT_GE(s.Cursor().column, 1);
      ASSERT_LE(s.Cursor().column, 80);
    }
}

TEST(AnsiInterpreter, DoorScreenWithStatusLineAndWindow) {
  // What the door does: clear, draw the status line on row 25 with direct
  // writes, limit output to rows 1-23, then let text scroll.
  TextScreen s;
  AnsiInterpreter a(s);
  a.Feed("\x1b[2J\x1b[H");
  s.FillRun(25, 1, 1, 79, ' ', 0x10);
  s.WriteAt(25, 2, "Ann Smith", 0x1B);
  s.SetWindow({1, 1, 23, 80});
  for (int i = 1; i <= 30; ++i) a.Feed("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(Trimmed(s, 1), "line 9");
  EXPECT_EQ(Trimmed(s, 22), "line 30");
  EXPECT_EQ(Trimmed(s, 23), "");
  EXPECT_EQ(s.Cursor(), (Position{23, 1}));
  EXPECT_EQ(Trimmed(s, 25), " Ann Smith");
  EXPECT_EQ(s.CellAt(25, 2).attribute, 0x1B);
}

}  // namespace
}  // namespace screen
