/*
 * Text fed in collects in pending_, and Flush hands it to libvterm, whose screen and state then
 * answer the questions about cells, cursor and colours. Feed translates code page 437 on the way
 * and may keep a partial escape sequence in held_ between calls, while FeedUtf8 appends its bytes
 * as they are. The readers turn 1-based positions into libvterm's 0-based ones, and the row, dump
 * and search functions are all built on CellCharacter.
 */
#include "support/vterm_screen.h"

#include <vterm.h>

#include <stdexcept>

#include "screen/cp437.h"

namespace testing_support {

namespace {

int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
  // user is the VtermScreen that the constructor registered with the callbacks.
  if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<VtermScreen*>(user)->SetCursorVisible(val->boolean);
  return 1;
}

const VTermScreenCallbacks kCallbacks = {
    nullptr,      // damage
    nullptr,      // moverect
    nullptr,      // movecursor
    SetTermProp,  // settermprop
    nullptr,      // bell
    nullptr,      // resize
    nullptr,      // sb_pushline
    nullptr,      // sb_popline
};

// PcColour: a libvterm colour as a PC colour number, or the fallback for
// the terminal's default colour.
int PcColour(const VTermColor& c, int fallback, bool is_default) {
  if (is_default) return fallback;
  if (!VTERM_COLOR_IS_INDEXED(&c)) return fallback;
  int index = c.indexed.idx;
  // Palette entries from 16 up have no PC number and read as the fallback, as RGB colours do.
  if (index > 15) return fallback;
  // Kept here rather than borrowed from screen/, so that the harness does
  // not share a mistake with the code it checks.
  constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // Bit 3 is the bright flag in both numberings, so only the low three bits are mapped: 9 (bright
  // red) gives 8 | 4 = 12.
  return (index & 8) | kAnsiToPc[index & 7];
}

}  // namespace

VtermScreen::VtermScreen(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  if (!vt_) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps this pointer for its callbacks, so the object must stay at one address.
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_reset(screen_, 1);
}

// screen_ belongs to vt_ and is released with it.
VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::Flush() {
  if (pending_.empty()) return;
  vterm_input_write(vt_, pending_.data(), pending_.size());
  pending_.clear();
  vterm_screen_flush_damage(screen_);
}

void VtermScreen::FeedUtf8(std::string_view utf8) {
  pending_.append(utf8);
  Flush();
}

void VtermScreen::Feed(std::string_view cp437) {
  if (utf8_) {
    FeedUtf8(cp437);
    return;
  }
  for (char ch : cp437) {
    const auto b = static_cast<uint8_t>(ch);
    // held_ is empty, ESC or ESC[, and it outlives the call, so a sequence split over two Feed
    // calls is still recognised.
    if (!held_.empty()) {
      if (held_.size() == 1 && b == '[') {
        held_ += ch;
        continue;
      }
      if (held_.size() == 2 && (b == 's' || b == 'u')) {
        held_.clear();
        // Text before the ESC[s must reach libvterm first, or Cursor would return an outdated
        // position.
        Flush();
        if (b == 's') {
          saved_ = Cursor();
        } else {
          pending_ += "\x1b[" + std::to_string(saved_.row) + ";" + std::to_string(saved_.column) + "H";
        }
        continue;
      }
      // Not a bare save or restore: the held bytes go on unchanged and the current byte is handled
      // below, where another ESC starts a new hold.
      pending_ += held_;
      held_.clear();
    }
    if (b == 0x1B) {
      held_ = "\x1b";
    } else if (b < 0x20) {
      pending_ += ch;
    } else {
      screen::AppendUtf8(pending_, screen::Cp437ToUnicode(b));
    }
  }
  Flush();
}

char32_t VtermScreen::CellCharacter(int row, int column) const {
  VTermScreenCell cell{};
  VTermPos pos{row - 1, column - 1};
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return U' ';
  vterm_screen_get_cell(screen_, pos, &cell);
  if (cell.chars[0] == 0) return U' ';
  return static_cast<char32_t>(cell.chars[0]);
}

std::string VtermScreen::CellText(int row, int column) const {
  std::string out;
  screen::AppendUtf8(out, CellCharacter(row, column));
  return out;
}

std::string VtermScreen::RowText(int row) const {
  std::string out;
  size_t kept = 0;
  for (int c = 1; c <= columns_; ++c) {
    char32_t ch = CellCharacter(row, c);
    screen::AppendUtf8(out, ch);
    // kept counts bytes, not cells, because a character may take several in UTF-8; a blank row
    // leaves it at 0.
    if (ch != U' ') kept = out.size();
  }
  out.resize(kept);
  return out;
}

std::string VtermScreen::RowCp437(int row) const {
  std::string out;
  for (int c = 1; c <= columns_; ++c) {
    auto b = screen::UnicodeToCp437(CellCharacter(row, c));
    out += static_cast<char>(b ? *b : '?');
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string VtermScreen::Dump() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) out += RowText(r) + "\n";
  return out;
}

std::optional<VtermPosition> VtermScreen::Find(std::string_view cp437) const {
  if (cp437.empty()) return std::nullopt;
  for (int r = 1; r <= rows_; ++r) {
    // Untrimmed, so that a text ending in blanks is found too.
    std::string row;
    for (int c = 1; c <= columns_; ++c) {
      auto b = screen::UnicodeToCp437(CellCharacter(r, c));
      row += static_cast<char>(b ? *b : '?');
    }
    size_t at = row.find(cp437);
    // Each cell gave exactly one byte, so offset 4 is column 5.
    if (at != std::string::npos) return VtermPosition{r, static_cast<int>(at) + 1};
  }
  return std::nullopt;
}

VtermPosition VtermScreen::Cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row + 1, pos.col + 1};
}

VtermColour VtermScreen::ColourAt(int row, int column) const {
  VTermScreenCell cell{};
  VTermPos pos{row - 1, column - 1};
  vterm_screen_get_cell(screen_, pos, &cell);
  VtermColour colour;
  int fg = PcColour(cell.fg, 7, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
  int bg = PcColour(cell.bg, 0, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
  // Swapping after the defaults are resolved makes reversed default text 0 on 7; bold then
  // brightens the swapped foreground, giving 8 on 7.
  if (cell.attrs.reverse) std::swap(fg, bg);
  colour.bold = cell.attrs.bold;
  colour.blink = cell.attrs.blink;
  colour.foreground = (colour.bold && fg < 8) ? fg + 8 : fg;
  colour.background = bg;
  return colour;
}

}  // namespace testing_support
