#pragma once
// TextScreen: the 80 by 25 PC text screen as plain data.
//
// Every cell holds a code page 437 character and an attribute byte
// (foreground colour + 16 * background colour; bit 7 is blink, or a bright
// background when BrightBackgrounds() is on). Positions are 1-based: row 1
// to 25 from the top, column 1 to 80 from the left.
//
// Two ways of drawing meet here, as on a DOS PC:
//   - teletype output at the cursor (Write), confined to the current window:
//     text wraps at the window's right edge and scrolls only the window;
//   - direct cell writes (Put, WriteAt, FillRun, FillRect, PaintRect) at
//     screen positions, which ignore the window, never move the cursor and
//     never scroll, also on row 25.
// Positions outside the screen are clipped; nothing here can index outside
// the cells.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace screen {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCellCount = kColumns * kRows;

// Light grey on black, the attribute of a freshly cleared PC screen.
inline constexpr uint8_t kDefaultAttribute = 0x07;

// Attribute: foreground plus 16 times background (background 0 to 15; a
// background of 8 to 15 sets bit 7).
constexpr uint8_t Attribute(int foreground, int background) {
  return static_cast<uint8_t>(((background & 0x0F) << 4) | (foreground & 0x0F));
}
constexpr int ForegroundOf(uint8_t attribute) { return attribute & 0x0F; }
// BackgroundOf: 0 to 15, taking bit 7 as the background's bright bit.
constexpr int BackgroundOf(uint8_t attribute) { return attribute >> 4; }

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = kDefaultAttribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Position {
  int row = 1;
  int column = 1;
  friend bool operator==(const Position&, const Position&) = default;
};

// Window: the rectangle teletype output and clearing are confined to,
// inclusive, in screen positions.
struct Window {
  int top = 1;
  int left = 1;
  int bottom = kRows;
  int right = kColumns;
  friend bool operator==(const Window&, const Window&) = default;
};

// CellIndex: where the cell of a screen position sits among the 2000, row
// by row; only for positions on the screen.
constexpr std::size_t CellIndex(int row, int column) {
  return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
}

// ScreenSnapshot: a copy of all 2000 cells (characters and attributes).
struct ScreenSnapshot {
  std::array<Cell, kCellCount> cells{};
  friend bool operator==(const ScreenSnapshot&, const ScreenSnapshot&) = default;
};

class TextScreen {
 public:
  // A cleared screen in light grey on black, whole-screen window, cursor
  // at the top left and visible, blinking (not bright backgrounds).
  TextScreen();

  // ---- Cells -------------------------------------------------------------

  // CellAt: the cell at a screen position; a blank in the default attribute
  // for a position outside the screen.
  Cell CellAt(int row, int column) const;
  // RowText: the 80 characters of a row as code page 437 bytes (empty for a
  // row outside the screen).
  std::string RowText(int row) const;

  // Put: one cell; ignored outside the screen.
  void Put(int row, int column, Cell cell);
  // WriteAt: the text from the position in the attribute, each byte one
  // cell (control bytes too, as their glyphs), cut at column 80.
  void WriteAt(int row, int column, std::string_view text, uint8_t attribute);
  // FillRun: on each of height rows from row, count times the character
  // from the column, in the attribute. Clipped to the screen.
  void FillRun(int row, int column, int height, int count, uint8_t character,
               uint8_t attribute);
  // FillRect: every cell of the rectangle gets the character and attribute.
  void FillRect(int row, int column, int height, int width, uint8_t character,
                uint8_t attribute);
  // PaintRect: every cell of the rectangle gets the attribute and keeps its
  // character.
  void PaintRect(int row, int column, int height, int width, uint8_t attribute);

  ScreenSnapshot Snapshot() const;
  void Restore(const ScreenSnapshot& snapshot);

  // ---- Cursor, colour and window ----------------------------------------

  // Cursor: the cursor's screen position; it always lies inside the window.
  Position Cursor() const { return cursor_; }
  // SetCursor: moves to a screen position, clamped into the window.
  void SetCursor(Position position);
  // GoTo: moves to a position relative to the window's top-left corner
  // (1, 1), clamped into the window (as a DOS GotoXY).
  void GoTo(int row, int column);
  // CursorInWindow: the cursor relative to the window's top-left corner.
  Position CursorInWindow() const;

  // SaveCursor / RestoreCursor: one saved position (ESC[s / ESC[u); the
  // restored position is clamped into the window in force then.
  void SaveCursor() { saved_cursor_ = cursor_; }
  void RestoreCursor() { SetCursor(saved_cursor_); }

  bool CursorVisible() const { return cursor_visible_; }
  void SetCursorVisible(bool visible) { cursor_visible_ = visible; }

  // The attribute of teletype output and clearing.
  uint8_t CurrentAttribute() const { return attribute_; }
  void SetAttribute(uint8_t attribute) { attribute_ = attribute; }

  // SetWindow: confines teletype output to the rectangle (clamped to the
  // screen; an empty or inverted rectangle leaves the window unchanged) and
  // puts the cursor at its top-left corner, as a DOS Window call does.
  void SetWindow(Window window);
  Window CurrentWindow() const { return window_; }

  // The blink / bright-background switch: with bright backgrounds, bit 7
  // selects background colours 8 to 15; otherwise it makes the cell blink.
  bool BrightBackgrounds() const { return bright_backgrounds_; }
  void SetBrightBackgrounds(bool on) { bright_backgrounds_ = on; }

  // ---- Teletype output at the cursor -------------------------------------

  // Write: one byte at the cursor in the current attribute. CR goes to the
  // window's left edge; LF to the next row (scrolling the window at its
  // bottom); BS one column left, erasing nothing; TAB to the next multiple
  // of 8 columns, stopping at the right edge; BEL and NUL do nothing. Every
  // other byte is written as its glyph and the cursor advances, wrapping to
  // the next row at the window's right edge (scrolling at its bottom).
  void Write(uint8_t byte);
  void Write(std::string_view bytes);

  // ClearWindow: blanks the window in the current attribute and homes the
  // cursor to the window's top-left corner.
  void ClearWindow();
  // The ANSI erase operations, within the window, in the current attribute:
  void ClearToEndOfLine();      // cursor to the window's right edge
  void ClearToStartOfLine();    // window's left edge to the cursor
  void ClearLine();             // the cursor's row inside the window
  void ClearToEndOfWindow();    // cursor to the window's end
  void ClearToStartOfWindow();  // window's start to the cursor
  // ScrollUp: moves the window's rows up by one; the new bottom row is
  // blank in the current attribute.
  void ScrollUp();

 private:
  Cell& At(int row, int column) { return cells_[CellIndex(row, column)]; }
  void BlankRow(int row, int from_column, int to_column);
  void LineFeed();

  std::array<Cell, kCellCount> cells_{};
  Position cursor_{};
  Position saved_cursor_{};
  Window window_{};
  uint8_t attribute_ = kDefaultAttribute;
  bool cursor_visible_ = true;
  bool bright_backgrounds_ = false;
};

}  // namespace screen
