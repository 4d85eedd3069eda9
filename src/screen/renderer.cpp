/*
 * Turns a screen of character cells into terminal bytes by comparing it with the snapshot kept in
 * drawn_ from the call before. Frame walks the cells row by row and passes those that need sending
 * to DrawCell, which adds a cursor move or a colour sequence only where the pen differs. The pen
 * lives for a single call, so a frame that draws states its position and colour anew, while drawn_
 * carries over to the next.
 */
#include "screen/renderer.h"

#include "screen/ansi.h"
#include "screen/cp437.h"

namespace screen {

namespace {

// Unchanged cells up to this many between two changes are rewritten rather
// than skipped with a cursor move (a move costs about as many bytes).
constexpr int kRewriteGap = 4;

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

std::string RenderSgr(uint8_t attribute, bool bright_backgrounds) {
  std::string s = "\x1b[0;";
  const int fg = attribute & 0x0F;
  AppendNumber(s, (fg < 8 ? 30 : 90) + PcToAnsiColour(fg & 7));
  s += ';';
  int bg = (attribute >> 4) & 0x07;
  bool blink = false;
  if (attribute & 0x80) {
    if (bright_backgrounds)
      bg += 8;
    else
      blink = true;
  }
  // For 0x9E the background is 1 with bit 7 set: bright backgrounds make it 9 and give 104,
  // blinking gives 44 and then ;5.
  AppendNumber(s, (bg < 8 ? 40 : 100) + PcToAnsiColour(bg & 7));
  if (blink) s += ";5";
  s += 'm';
  return s;
}

void Renderer::MoveTo(std::string& out, Pen& pen, int row, int column) {
  if (pen.row == row && pen.column == column) return;
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
  pen.row = row;
  pen.column = column;
}

void Renderer::DrawCell(std::string& out, Pen& pen, const TextScreen& screen, int row,
                        int column) const {
  MoveTo(out, pen, row, column);
  Cell cell = screen.CellAt(row, column);
  // A new pen holds -1, which no attribute byte equals, so the first cell drawn sends its colours.
  if (pen.attribute != cell.attribute) {
    out += RenderSgr(cell.attribute, screen.BrightBackgrounds());
    pen.attribute = cell.attribute;
  }
  AppendUtf8(out, Cp437ToUnicode(cell.character));
  pen.column = column < kColumns ? column + 1 : 0;
}

std::string Renderer::FullFrame(const TextScreen& screen) {
  Invalidate();
  return Frame(screen);
}

std::string Renderer::Frame(const TextScreen& screen) {
  // The switch changes what bit 7 looks like without changing a cell, so comparing cells alone
  // would miss it.
  const bool full = !drawn_ || drawn_->bright_backgrounds != screen.BrightBackgrounds();
  const ScreenSnapshot now = screen.Snapshot();
  std::string out;
  Pen pen;  // unknown: the first cell drawn sets position and colour

  bool cursor_shown = drawn_ ? drawn_->cursor_visible : true;
  auto hide_while_drawing = [&] {
    if (out.empty() && cursor_shown) {
      out += kHideCursor;
      cursor_shown = false;
    }
  };

  for (int row = 1; row <= kRows; ++row) {
    // Starting at -5 makes the gap before column 1 come out as 5, over the limit, so nothing is
    // filled in ahead of a row's first change.
    int last_drawn = -kRewriteGap - 1;
    for (int column = 1; column <= kColumns; ++column) {
      const std::size_t i = CellIndex(row, column);
      if (!full && now.cells[i] == drawn_->cells.cells[i]) continue;
      // Has to precede the first cell, because it acts only while the output is still empty.
      hide_while_drawing();
      // Fill a short gap of unchanged cells instead of moving over it.
      if (!full && pen.row == row && pen.column != 0 && column - last_drawn - 1 <= kRewriteGap)
        for (int c = pen.column; c < column; ++c) DrawCell(out, pen, screen, row, c);
      DrawCell(out, pen, screen, row, column);
      // With column 10 drawn and 13 changed, the gap is 13 - 10 - 1 = 2, so 11 and 12 were redrawn
      // on the way.
      last_drawn = column;
    }
  }

  const Position cursor = screen.Cursor();
  const bool visible = screen.CursorVisible();
  // Taken before the cursor move below adds bytes; drawing has displaced the cursor, so it must be
  // put back even if its position is unchanged.
  const bool cells_drawn = !out.empty();
  if (cells_drawn || !drawn_ || drawn_->cursor != cursor) {
    MoveTo(out, pen, cursor.row, cursor.column);
  }
  if (visible != cursor_shown || !drawn_) out += visible ? kShowCursor : kHideCursor;

  drawn_ = Drawn{now, screen.BrightBackgrounds(), cursor, visible};
  return out;
}

}  // namespace screen
