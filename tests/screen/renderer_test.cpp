/*
 * Draws a TextScreen through the Renderer, replays the bytes on a libvterm terminal and compares
 * the two cell by cell. Frame returns only what differs from the frame before, so the renderer
 * must remember what it last sent. For that reason each frame has to reach the same terminal, in
 * order, or the two drift apart. Some tests also pin the exact bytes, to show that little is sent
 * as well as that the picture is right.
 */
#include "screen/renderer.h"

#include <gtest/gtest.h>

#include <random>

#include "screen/cp437.h"
#include "support/vterm_screen.h"

namespace screen {
namespace {

using testing_support::VtermColour;
using testing_support::VtermScreen;

// ExpectShows: every cell of the terminal shows the model's cell.
void ExpectShows(const VtermScreen& v, const TextScreen& s, const std::string& context) {
  int mismatches = 0;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) {
      Cell cell = s.CellAt(r, c);
      VtermColour want;
      want.foreground = cell.attribute & 0x0F;
      // Bit 7 has two meanings. Attribute 0x9F expects background 9 with bright backgrounds on,
      // but background 1 with blink when they are off.
      if (s.BrightBackgrounds()) {
        want.background = cell.attribute >> 4;
      } else {
        want.background = (cell.attribute >> 4) & 7;
        want.blink = (cell.attribute & 0x80) != 0;
      }
      // Blanks are compared with their full colour too, so the renderer may not skip a change of
      // foreground that nobody can see.
      bool ok = v.CellCharacter(r, c) == Cp437ToUnicode(cell.character) && v.ColourAt(r, c) == want;
      if (!ok && ++mismatches <= 5)
        ADD_FAILURE() << context << ": cell " << r << "," << c << " shows U+" << std::hex
                      << uint32_t(v.CellCharacter(r, c)) << " fg " << std::dec << v.ColourAt(r, c).foreground
                      << " bg " << v.ColourAt(r, c).background << ", model has byte "
                      << int(cell.character) << " attribute " << int(cell.attribute);
    }
  EXPECT_EQ(v.Cursor().row, s.Cursor().row) << context;
  EXPECT_EQ(v.Cursor().column, s.Cursor().column) << context;
  EXPECT_EQ(v.CursorVisible(), s.CursorVisible()) << context;
}

TEST(RenderSgr, SixteenColoursBothModes) {
  struct Case {
    uint8_t attribute;
    bool bright;
    const char* sgr;
  };
  // Bright foregrounds use 90 to 97 here, not code 1 as in AnsiColourSequence: 0x1E is 93;44. Bit
  // 7 becomes 100 to 107 or a trailing 5, depending on the mode. The leading 0 drops whatever was
  // set before, so blink cannot leak into the next cells.
  const Case cases[] = {
      {0x07, false, "\x1b[0;37;40m"},    {0x00, false, "\x1b[0;30;40m"},
      {0x01, false, "\x1b[0;34;40m"},    {0x04, false, "\x1b[0;31;40m"},
      {0x06, false, "\x1b[0;33;40m"},    {0x08, false, "\x1b[0;90;40m"},
      {0x0E, false, "\x1b[0;93;40m"},    {0x0F, false, "\x1b[0;97;40m"},
      {0x1E, false, "\x1b[0;93;44m"},    {0x3B, false, "\x1b[0;96;46m"},
      {0x9F, false, "\x1b[0;97;44;5m"},  {0x9F, true, "\x1b[0;97;104m"},
      {0xF0, true, "\x1b[0;30;107m"},    {0xF0, false, "\x1b[0;30;47;5m"},
      {0x80, true, "\x1b[0;30;100m"},    {0x70, true, "\x1b[0;30;47m"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RenderSgr(c.attribute, c.bright), c.sgr) << int(c.attribute) << " bright " << c.bright;
}

TEST(Renderer, FullFrameShowsEveryCellInBothModes) {
  // Bytes repeat every 256 cells. The step of 7 for the attributes is odd, so it shares no factor
  // with 256 and any 256 cells in a row take each attribute once.
  for (bool bright : {false, true}) {
    TextScreen s;
    s.SetBrightBackgrounds(bright);
    // Every byte value and every attribute somewhere on the screen.
    for (int i = 0; i < kCellCount; ++i)
      s.Put(i / kColumns + 1, i % kColumns + 1, Cell{static_cast<uint8_t>(i % 256), static_cast<uint8_t>((i * 7) % 256)});
    s.GoTo(12, 34);
    Renderer renderer;
    VtermScreen v;
    v.FeedUtf8(renderer.Frame(s));
    ExpectShows(v, s, bright ? "bright backgrounds" : "blink");
  }
}

TEST(Renderer, NothingChangedSendsNothing) {
  TextScreen s;
  s.WriteAt(3, 3, "menu", 0x1F);
  Renderer renderer;
  // The first frame has nothing to compare with and must draw; it also records the state that
  // makes the second one empty.
  EXPECT_FALSE(renderer.Frame(s).empty());
  EXPECT_EQ(renderer.Frame(s), "");
}

TEST(Renderer, DiffSendsOnlyTheChangedCells) {
  TextScreen s;
  s.GoTo(1, 1);
  Renderer renderer;
  VtermScreen v;
  v.FeedUtf8(renderer.Frame(s));

  s.Put(10, 40, Cell{0xFE, 0x1E});
  s.SetCursor({10, 41});
  std::string frame = renderer.Frame(s);
  // The cursor is hidden while cells are drawn. After the glyph it already stands on 10,41, where
  // the model wants it, so no second move is sent.
  EXPECT_EQ(frame, "\x1b[?25l\x1b[10;40H\x1b[0;93;44m\xe2\x96\xa0\x1b[?25h");
  v.FeedUtf8(frame);
  ExpectShows(v, s, "one cell");

  // Two changes close together on a row: the gap is rewritten, no move.
  s.Put(5, 10, Cell{'a', 0x07});
  s.Put(5, 13, Cell{'b', 0x07});
  frame = renderer.Frame(s);
  // Columns 11 and 12 are sent again as blanks, which is shorter than another move sequence. They
  // share attribute 0x07 with the letters, so one colour sequence covers all four cells; the
  // cursor then has to go back to 10,41.
  EXPECT_EQ(frame, "\x1b[?25l\x1b[5;10H\x1b[0;37;40ma  b\x1b[10;41H\x1b[?25h");
  v.FeedUtf8(frame);
  ExpectShows(v, s, "near cells");

  // Only the cursor moves.
  s.SetCursor({20, 1});
  frame = renderer.Frame(s);
  // With no cell to draw, there is no hiding and showing around the move.
  EXPECT_EQ(frame, "\x1b[20;1H");
  v.FeedUtf8(frame);
  s.SetCursorVisible(false);
  frame = renderer.Frame(s);
  EXPECT_EQ(frame, "\x1b[?25l");
  v.FeedUtf8(frame);
  s.Put(1, 1, Cell{'z', 0x07});
  // The previous drawing also ended in 0x07, yet the colour is sent again: a frame with cells does
  // not rely on the colour an earlier one left.
  frame = renderer.Frame(s);
  EXPECT_EQ(frame, "\x1b[1;1H\x1b[0;37;40mz\x1b[20;1H") << "a hidden cursor stays hidden";
  v.FeedUtf8(frame);
  ExpectShows(v, s, "hidden cursor");
}

TEST(Renderer, ColumnEightyAndRowTwentyFiveNeverScroll) {
  TextScreen s;
  s.FillRect(1, 1, 25, 80, 0xDB, 0x01);
  // After a character in column 80 a terminal may wrap on the next one. A wrap on row 25 would
  // scroll, and every row would then fail the comparison.
  s.Put(25, 80, Cell{'!', 0x4F});
  s.SetCursor({1, 1});
  Renderer renderer;
  VtermScreen v;
  v.FeedUtf8(renderer.Frame(s));
  ExpectShows(v, s, "full last cell");
  // These two cells follow each other in reading order but lie on different rows, so drawing the
  // second must not depend on how the terminal wraps after the first.
  s.Put(24, 80, Cell{'x', 0x07});
  s.Put(25, 1, Cell{'y', 0x07});
  v.FeedUtf8(renderer.Frame(s));
  ExpectShows(v, s, "after a write in column 80");
}

TEST(Renderer, ModeChangeAndInvalidateRedrawEverything) {
  TextScreen s;
  s.FillRect(1, 1, 25, 80, ' ', 0x9F);
  Renderer renderer;
  VtermScreen v;
  v.FeedUtf8(renderer.Frame(s));
  ExpectShows(v, s, "blinking");
  // No cell changes here, only the meaning of bit 7. A comparison of cells alone would send
  // nothing and leave the old blinking picture.
  s.SetBrightBackgrounds(true);
  std::string frame = renderer.Frame(s);
  EXPECT_NE(frame.find("\x1b[0;97;104m"), std::string::npos);
  v.FeedUtf8(frame);
  ExpectShows(v, s, "bright backgrounds");

  // Something else wrote over the terminal; Invalidate repairs it.
  v.FeedUtf8("\x1b[2J\x1b[0mjunk");
  renderer.Invalidate();
  v.FeedUtf8(renderer.Frame(s));
  ExpectShows(v, s, "after invalidate");
  // FullFrame redraws even when the renderer thinks nothing changed.
  VtermScreen fresh;
  // Frame would return an empty string at this point and the new terminal would stay blank.
  fresh.FeedUtf8(renderer.FullFrame(s));
  ExpectShows(fresh, s, "full frame on a fresh terminal");
}

TEST(Renderer, SeededRandomEditsStayInStep) {
  // The fixed seed repeats the same run, so a failing round can be reproduced. Screen, renderer
  // and terminal live through all rounds, which lets an error in one difference show up in later
  // ones.
  std::mt19937 rng(20260105);
  TextScreen s;
  Renderer renderer;
  VtermScreen v;
  // Below: the next number of the engine, from 0 to n - 1.
  auto below = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 60; ++round) {
    int edits = below(40);
    for (int e = 0; e < edits; ++e) {
      int r = below(25) + 1, c = below(80) + 1;
      switch (below(4)) {
        case 0: s.Put(r, c, Cell{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())}); break;
        case 1: s.FillRect(r, c, below(5) + 1, below(30) + 1, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())); break;
        case 2: s.PaintRect(r, c, below(5) + 1, below(30) + 1, static_cast<uint8_t>(rng())); break;
        // Writes from wherever the cursor stands; on row 25 the line end scrolls, so one edit can
        // change nearly every row.
        case 3: s.SetAttribute(static_cast<uint8_t>(rng())); s.Write("text\r\n"); break;
      }
    }
    // Comes after the edits because Write moves the cursor.
    s.SetCursor({below(25) + 1, below(80) + 1});
    s.SetCursorVisible(rng() % 3 != 0);
    if (rng() % 10 == 0) s.SetBrightBackgrounds(!s.BrightBackgrounds());
    v.FeedUtf8(renderer.Frame(s));
    ExpectShows(v, s, "round " + std::to_string(round));
    // Later rounds build on this terminal, so they would only repeat the same mismatch.
    if (testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace screen
