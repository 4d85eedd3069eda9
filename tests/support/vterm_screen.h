#pragma once
// VtermScreen: an independent terminal emulator (libvterm) of 80 by 25 for
// reading back what a program sent, as a caller's ANSI-BBS terminal or the
// sysop's UTF-8 terminal would show it.
//
// Feed takes what the door sends a caller: code page 437 text with ANSI
// sequences. It converts the characters to UTF-8 (control bytes below 0x20
// stay controls) and carries out ESC[s and ESC[u itself, which libvterm
// ignores: the cursor is remembered on ESC[s, and ESC[u becomes ESC[row;colH.
// FeedUtf8 passes bytes unchanged (for what the renderer writes).
//
// Positions are 1-based. Colours are PC colour numbers 0-15 (0 black,
// 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15
// their bright forms); the terminal's default colours read as 7 on 0.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace testing_support {

struct VtermPosition {
  int row = 1;
  int column = 1;
  friend bool operator==(const VtermPosition&, const VtermPosition&) = default;
};

struct VtermColour {
  // foreground: the colour shown, with a bold 0-7 brightened to 8-15 as
  // BBS terminals show ESC[1;3xm. background: 0-15.
  int foreground = 7;
  int background = 0;
  bool bold = false;
  bool blink = false;
  friend bool operator==(const VtermColour&, const VtermColour&) = default;
};

// Readable values in test failure messages.
inline void PrintTo(const VtermPosition& p, std::ostream* os) {
  *os << "{row " << p.row << ", column " << p.column << "}";
}
inline void PrintTo(const VtermColour& c, std::ostream* os) {
  *os << "{fg " << c.foreground << ", bg " << c.background << (c.bold ? ", bold" : "")
      << (c.blink ? ", blink" : "") << "}";
}

class VtermScreen {
 public:
  VtermScreen(int rows = 25, int columns = 80);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view cp437);
  void FeedUtf8(std::string_view utf8);
  // FeedAsUtf8: from now on Feed passes its bytes as FeedUtf8 does, for a
  // screen that reads a local session (the renderer writes UTF-8) through
  // helpers that call Feed.
  void FeedAsUtf8() { utf8_ = true; }

  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // RowText: the row in UTF-8, trailing blanks removed.
  std::string RowText(int row) const;
  // RowCp437: the row in code page 437, trailing blanks removed; a glyph
  // with no code page 437 byte reads as "?".
  std::string RowCp437(int row) const;
  // CellText: the cell's character in UTF-8 (a blank for an empty cell).
  std::string CellText(int row, int column) const;
  char32_t CellCharacter(int row, int column) const;

  // Dump: every row's RowText, each ended by a line feed (for failure
  // messages).
  std::string Dump() const;
  // Find: where a code page 437 text first stands within one row, searching
  // from the top left; nothing when it is nowhere.
  std::optional<VtermPosition> Find(std::string_view cp437) const;

  VtermPosition Cursor() const;
  bool CursorVisible() const { return cursor_visible_; }
  VtermColour ColourAt(int row, int column) const;

  // SetCursorVisible: called from libvterm's property callback.
  void SetCursorVisible(bool visible) { cursor_visible_ = visible; }

 private:
  void Flush();

  int rows_;
  int columns_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string pending_;    // converted bytes not yet given to libvterm
  bool utf8_ = false;      // Feed takes UTF-8 (FeedAsUtf8)
  std::string held_;       // the start of a possible ESC[s / ESC[u
  VtermPosition saved_{};  // the ESC[s position
  bool cursor_visible_ = true;
};

}  // namespace testing_support
