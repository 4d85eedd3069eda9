/*
 * Keeps the cells of a text screen and changes them in two ways: by direct writes that clip their
 * positions, and by teletype output that follows the cursor through Write, LineFeed and ScrollUp.
 * At checks no bounds, so its callers must hold a position on the screen. Direct writes test or
 * clip first; teletype output and clearing rely on SetWindow keeping the window on the screen and
 * on the cursor staying inside the window.
 */
#include "screen/text_screen.h"

#include <algorithm>

namespace screen {

namespace {

bool OnScreen(int row, int column) {
  return row >= 1 && row <= kRows && column >= 1 && column <= kColumns;
}

// Clip: the part of [first, first + length) that lies inside [1, limit],
// as an inclusive range; empty when last < first.
struct Span {
  int first;
  int last;
};
// For first -2, length 5 and limit 80 the last position is -2 + 5 - 1 = 2, so the result is 1 to
// 2. An empty result is 1 to 0, over which the callers' loops do not run.
Span Clip(int first, int length, int limit) {
  if (length <= 0) return {1, 0};
  // Computed in 64 bits: callers may pass any int.
  long long lo = std::max<long long>(first, 1);
  long long hi = std::min<long long>(static_cast<long long>(first) + length - 1, limit);
  if (hi < lo) return {1, 0};
  // Both ends now lie between 1 and limit, so narrowing them loses nothing.
  return {static_cast<int>(lo), static_cast<int>(hi)};
}

}  // namespace

TextScreen::TextScreen() = default;

Cell TextScreen::CellAt(int row, int column) const {
  if (!OnScreen(row, column)) return Cell{};
  return cells_[CellIndex(row, column)];
}

std::string TextScreen::RowText(int row) const {
  if (row < 1 || row > kRows) return {};
  std::string text;
  text.reserve(kColumns);
  for (int c = 1; c <= kColumns; ++c) text += static_cast<char>(CellAt(row, c).character);
  return text;
}

void TextScreen::Put(int row, int column, Cell cell) {
  if (OnScreen(row, column)) At(row, column) = cell;
}

void TextScreen::WriteAt(int row, int column, std::string_view text, uint8_t attribute) {
  if (row < 1 || row > kRows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    // Text that starts left of the screen loses its first bytes instead of shifting: from column
    // -1, "HELLO" puts its first L in column 1.
    long long c = static_cast<long long>(column) + static_cast<long long>(i);
    if (c > kColumns) break;
    if (c >= 1) At(row, static_cast<int>(c)) = Cell{static_cast<uint8_t>(text[i]), attribute};
  }
}

void TextScreen::FillRun(int row, int column, int height, int count, uint8_t character,
                         uint8_t attribute) {
  FillRect(row, column, height, count, character, attribute);
}

void TextScreen::FillRect(int row, int column, int height, int width, uint8_t character,
                          uint8_t attribute) {
  Span rows = Clip(row, height, kRows);
  Span cols = Clip(column, width, kColumns);
  for (int r = rows.first; r <= rows.last; ++r)
    for (int c = cols.first; c <= cols.last; ++c) At(r, c) = Cell{character, attribute};
}

void TextScreen::PaintRect(int row, int column, int height, int width, uint8_t attribute) {
  Span rows = Clip(row, height, kRows);
  Span cols = Clip(column, width, kColumns);
  for (int r = rows.first; r <= rows.last; ++r)
    for (int c = cols.first; c <= cols.last; ++c) At(r, c).attribute = attribute;
}

// Takes the cells only; cursor, window, attribute and the blink switch are not part of a snapshot,
// so Restore leaves them as they are.
ScreenSnapshot TextScreen::Snapshot() const {
  ScreenSnapshot snapshot;
  snapshot.cells = cells_;
  return snapshot;
}

void TextScreen::Restore(const ScreenSnapshot& snapshot) { cells_ = snapshot.cells; }

void TextScreen::SetCursor(Position position) {
  // std::clamp needs its lower bound not above its upper one, which holds because SetWindow
  // refuses inverted rectangles.
  cursor_.row = std::clamp(position.row, window_.top, window_.bottom);
  cursor_.column = std::clamp(position.column, window_.left, window_.right);
}

void TextScreen::GoTo(int row, int column) {
  // Saturating: a relative position far outside must not overflow.
  long long r = static_cast<long long>(window_.top) + row - 1;
  // With the window's left edge at 9, column 5 becomes 9 + 5 - 1 = 13. The sum is clamped before
  // it is narrowed to int.
  long long c = static_cast<long long>(window_.left) + column - 1;
  SetCursor({static_cast<int>(std::clamp<long long>(r, window_.top, window_.bottom)),
             static_cast<int>(std::clamp<long long>(c, window_.left, window_.right))});
}

Position TextScreen::CursorInWindow() const {
  return {cursor_.row - window_.top + 1, cursor_.column - window_.left + 1};
}

void TextScreen::SetWindow(Window window) {
  window.top = std::max(window.top, 1);
  window.left = std::max(window.left, 1);
  window.bottom = std::min(window.bottom, kRows);
  window.right = std::min(window.right, kColumns);
  // Tested after the clamping, so a rectangle wholly off the screen is refused too: rows 30 to 40
  // become 30 to 25. The cursor then stays where it was.
  if (window.bottom < window.top || window.right < window.left) return;
  window_ = window;
  cursor_ = {window_.top, window_.left};
}

void TextScreen::BlankRow(int row, int from_column, int to_column) {
  for (int c = from_column; c <= to_column; ++c) At(row, c) = Cell{' ', attribute_};
}

void TextScreen::ScrollUp() {
  // Going from the top down, each row is copied before it is overwritten itself. A window one row
  // high copies nothing and is just blanked.
  for (int r = window_.top; r < window_.bottom; ++r)
    for (int c = window_.left; c <= window_.right; ++c) At(r, c) = At(r + 1, c);
  BlankRow(window_.bottom, window_.left, window_.right);
}

// The column is kept, so a line feed without a carriage return goes on below the same column.
void TextScreen::LineFeed() {
  if (cursor_.row < window_.bottom)
    ++cursor_.row;
  else
    ScrollUp();
}

void TextScreen::Write(uint8_t byte) {
  switch (byte) {
    case 0x00:  // padding
    case 0x07:  // bell: the local screen stays silent
      return;
    case '\r':
      cursor_.column = window_.left;
      return;
    case '\n':
      LineFeed();
      return;
    case '\b':
      if (cursor_.column > window_.left) --cursor_.column;
      return;
    case '\t': {
      // Tab stops every 8 screen columns (9, 17, ...), as terminals keep them.
      int next = ((cursor_.column - 1) / 8 + 1) * 8 + 1;
      // From column 5 the stop is (4 / 8 + 1) * 8 + 1 = 9, and from column 9 it is 17. The stops
      // count from the screen's edge, not the window's.
      cursor_.column = std::min(next, window_.right);
      return;
    }
    default:
      break;
  }
  At(cursor_.row, cursor_.column) = Cell{byte, attribute_};
  if (cursor_.column < window_.right) {
    ++cursor_.column;
  } else {
    // The wrap happens at once, not with the next byte, so writing the window's bottom right cell
    // scrolls it.
    cursor_.column = window_.left;
    LineFeed();
  }
}

void TextScreen::Write(std::string_view bytes) {
  for (char ch : bytes) Write(static_cast<uint8_t>(ch));
}

void TextScreen::ClearWindow() {
  for (int r = window_.top; r <= window_.bottom; ++r) BlankRow(r, window_.left, window_.right);
  cursor_ = {window_.top, window_.left};
}

// This and ClearToStartOfLine both include the cursor's own cell, and neither moves the cursor.
void TextScreen::ClearToEndOfLine() { BlankRow(cursor_.row, cursor_.column, window_.right); }

void TextScreen::ClearToStartOfLine() { BlankRow(cursor_.row, window_.left, cursor_.column); }

void TextScreen::ClearLine() { BlankRow(cursor_.row, window_.left, window_.right); }

void TextScreen::ClearToEndOfWindow() {
  ClearToEndOfLine();
  for (int r = cursor_.row + 1; r <= window_.bottom; ++r) BlankRow(r, window_.left, window_.right);
}

void TextScreen::ClearToStartOfWindow() {
  for (int r = window_.top; r < cursor_.row; ++r) BlankRow(r, window_.left, window_.right);
  ClearToStartOfLine();
}

}  // namespace screen
