/*
 * Draws boxes, menus, fields and dialogs into the Desk's screen buffer and turns keys into choices
 * or edited values. The terminal catches up only when Desk::ReadKey presents that buffer, so
 * anything the sysop must see has to be drawn before the next key is read. Both menu kinds run one
 * loop that asks a rule function about each key, and the number entries pass a text through the
 * field editor and convert it back. The window, cursor and writing colour are shared by all of
 * this, and some helpers leave them changed for the caller.
 */
#include "setup/kit.h"

#include "setup/field_rules.h"
#include "screen/colour_classes.h"
#include "setup/menu_rules.h"
#include "setup/number_text.h"

namespace setup {

using screen::Attribute;
using screen::Cell;

Desk::Desk(DeskIo& io, uint32_t seed) : io_(io), random_(seed) {}

Key Desk::ReadKey() {
  io_.Present(screen_);
  return setup::ReadKey(io_);
}

// The letters must be given as capitals, since a typed letter is raised before the lookup. With an
// empty list the loop has no way out.
uint8_t Desk::ReadChoice(std::string_view letters) {
  for (;;) {
    Key k = ReadKey();
    // An extended code can equal a capital's number: Up would otherwise pass for a typed H.
    if (k.extended) continue;
    uint8_t c = screen::UpperCaseKey(k.code);
    if (letters.find(static_cast<char>(c)) != std::string_view::npos) return c;
  }
}

int Desk::Random1To99() { return std::uniform_int_distribution<int>(1, 99)(random_); }

void BrightBackgroundMode(Desk& desk, bool on) { desk.screen().SetBrightBackgrounds(on); }
void HideCursor(Desk& desk) { desk.screen().SetCursorVisible(false); }
void ShowCursor(Desk& desk) { desk.screen().SetCursorVisible(true); }

void UseWholeScreen(Desk& desk) { desk.screen().SetWindow(screen::Window{}); }

void ConfineWriting(Desk& desk, int top, int left, int bottom, int right, bool clear) {
  desk.screen().SetWindow(screen::Window{top, left, bottom, right});
  if (clear) desk.screen().ClearWindow();
}

namespace {

// Window positions to screen positions.
int ScreenRow(Desk& desk, int row) { return desk.screen().CurrentWindow().top + row - 1; }
// Both positions count from 1, hence the -1: with the window's left edge at 9, column 2 is screen
// column 10.
int ScreenColumn(Desk& desk, int column) { return desk.screen().CurrentWindow().left + column - 1; }

}  // namespace

void PaintRect(Desk& desk, int row, int column, int height, int width, uint8_t attribute) {
  desk.screen().PaintRect(ScreenRow(desk, row), ScreenColumn(desk, column), height, width, attribute);
}

void FillRun(Desk& desk, int row, int column, int height, int count, uint8_t character, uint8_t attribute) {
  desk.screen().FillRun(ScreenRow(desk, row), ScreenColumn(desk, column), height, count, character, attribute);
}

void WriteAt(Desk& desk, int row, int column, uint8_t attribute, std::string_view text) {
  desk.screen().WriteAt(ScreenRow(desk, row), ScreenColumn(desk, column), text, attribute);
}

void HalfBlockBox(Desk& desk, int row, int column, int height, int width, uint8_t border, uint8_t interior,
                  bool clear) {
  // At width 2 the corners already meet and the runs between them have length 0; anything smaller
  // would give negative lengths.
  if (height < 2 || width < 2) return;
  auto& s = desk.screen();
  int right = column + width - 1;
  int bottom = row + height - 1;
  // Direct cell writes: a box touching row 25 must not scroll the screen.
  s.Put(row, column, Cell{219, border});
  s.FillRun(row, column + 1, 1, width - 2, 223, border);
  s.Put(row, right, Cell{219, border});
  for (int r = row + 1; r < bottom; ++r) {
    s.Put(r, column, Cell{221, border});
    s.Put(r, right, Cell{222, border});
  }
  s.Put(bottom, column, Cell{219, border});
  s.FillRun(bottom, column + 1, 1, width - 2, 220, border);
  s.Put(bottom, right, Cell{219, border});
  if (clear && height > 2 && width > 2) s.FillRect(row + 1, column + 1, height - 2, width - 2, ' ', interior);
  s.GoTo(1, 1);
}

void ShadowedBox(Desk& desk, int row, int column, int height, int width) {
  // The shadow goes first because the box covers most of it. A 3 by 9 box at row 10, column 57
  // fills rows 10 to 12 and columns 57 to 65; its shadow spans rows 11 to 13 and columns 59 to 67,
  // so only row 13 and columns 66 and 67 stay visible.
  desk.screen().PaintRect(row + 1, column + 2, height, width, kShadowColour);
  HalfBlockBox(desk, row, column, height, width, kBorderColour, kInteriorColour, true);
}

void LocalColourText(Desk& desk, std::string_view text) {
  auto& s = desk.screen();
  for (const auto& run : screen::ColourRuns(text, screen::kFixedPalette)) {
    if (run.foreground >= 0) s.SetAttribute(Attribute(run.foreground, 0));
    s.Write(run.text);
  }
}

void LineBreak(Desk& desk) { desk.screen().Write("\r\n"); }

void SetupRule(Desk& desk, int length) {
  auto& s = desk.screen();
  s.SetAttribute(Attribute(1, 0));
  for (int i = 1; i <= length; ++i) {
    // The colour is drawn anew at positions 2, 4, 6 and so on, and the odd position after each
    // keeps it, so light blue shows up in pairs.
    if (i % 2 == 0) s.SetAttribute(Attribute(desk.Random1To99() <= 35 ? 9 : 1, 0));
    s.Write(uint8_t{196});
  }
}

void HelpLine(Desk& desk, std::string_view text) {
  auto& s = desk.screen();
  HideCursor(desk);
  const uint8_t white = Attribute(15, 0);
  s.FillRun(screen::kRows, 1, 1, screen::kColumns, ' ', white);
  // Cells are written directly so that a full 80-character text ends on
  // the last cell without scrolling the screen.
  int column = 1 + HelpLineIndent(text.size());
  // Declared outside the loop so that a run without a colour of its own continues in the last one,
  // starting from white.
  uint8_t attribute = white;
  for (const auto& run : screen::ColourRuns(text, screen::kFixedPalette)) {
    if (run.foreground >= 0) attribute = Attribute(run.foreground, 0);
    for (char c : run.text) {
      // This leaves only the current run; column stays past the edge, so later runs stop at their
      // first character too.
      if (column > screen::kColumns) break;
      s.Put(screen::kRows, column++, Cell{static_cast<uint8_t>(c), attribute});
    }
  }
  // The cursor ends up visible even if the caller had hidden it, so hide it after this call, not
  // before.
  ShowCursor(desk);
}

int MenuBar(Desk& desk, const std::vector<std::string_view>& items, int first_column, int row, int current) {
  FillRun(desk, row, first_column, 1, screen::kColumns, ' ', kMenuBarColour);
  auto columns = MenuItemColumns(items, first_column);
  for (size_t i = 0; i < items.size(); ++i) WriteAt(desk, row, columns[i], kMenuBarColour, items[i]);
  // A current outside the list draws the bar with no highlight.
  if (current >= 1 && current <= static_cast<int>(items.size()))
    PaintRect(desk, row, Chosen(columns, current), 1, static_cast<int>(Chosen(items, current).size()), kHighlightColour);
  return current;
}

namespace {

// Shared loop of the pull-downs and pick lists; the rule alone decides what a key means. An empty
// list returns 0 without reading a key, and a current out of range starts at 1. Entry n stands on
// row first_row + n - 1, so with first_row 2 the third entry is on row 4.
template <typename Rule>
int RunMenu(Desk& desk, int current, const std::vector<std::string>& entries, const MenuLayout& l, Rule rule) {
  int count = static_cast<int>(entries.size());
  if (count == 0) return 0;
  if (current < 1 || current > count) current = 1;
  for (int i = 1; i <= count; ++i) WriteAt(desk, l.first_row + i - 1, l.entry_column, l.normal, Chosen(entries, i));
  PaintRect(desk, l.first_row + current - 1, l.highlight_column, 1, l.highlight_width, l.highlight);
  for (;;) {
    HideCursor(desk);
    MenuStep step = rule(current, count, desk.ReadKey());
    if (step.action == MenuAction::Choose) return step.current;
    if (step.action == MenuAction::Close) return 0;
    if (step.current != current) {
      // The old row must lose its highlight before current is overwritten, as its position is
      // computed from current. Only colours are repainted; the entry texts stay in place.
      PaintRect(desk, l.first_row + current - 1, l.highlight_column, 1, l.highlight_width, l.normal);
      current = step.current;
      PaintRect(desk, l.first_row + current - 1, l.highlight_column, 1, l.highlight_width, l.highlight);
    }
  }
}

}  // namespace

int PullDownMenu(Desk& desk, int current, const std::vector<std::string>& entries, const MenuLayout& layout) {
  return RunMenu(desk, current, entries, layout,
                 [&desk](int cur, int count, Key k) { return PullDownKey(cur, count, k, desk.current_top_item); });
}

int ListPicker(Desk& desk, int current, const std::vector<std::string>& entries, const MenuLayout& layout) {
  return RunMenu(desk, current, entries, layout, [](int cur, int count, Key k) { return ListPickerKey(cur, count, k); });
}

bool FieldEditor(Desk& desk, std::string& text, uint8_t fill_character, size_t length, uint8_t text_attribute,
                 uint8_t fill_attribute) {
  auto& s = desk.screen();
  // Taken once, because draw moves the cursor and would otherwise shift the field on every key.
  const screen::Position start = s.Cursor();
  FieldState field = FieldState::StartField(text, length);
  auto draw = [&] {
    for (size_t i = 0; i < length; ++i) {
      int column = start.column + static_cast<int>(i);
      if (column > screen::kColumns) break;
      s.Put(start.row, column,
            i < field.text.size() ? Cell{static_cast<uint8_t>(field.text[i]), text_attribute}
                                  : Cell{fill_character, fill_attribute});
    }
    // The field position counts from 1, so position 1 puts the cursor on the first cell.
    s.SetCursor({start.row, start.column + static_cast<int>(field.position) - 1});
  };
  s.SetAttribute(text_attribute);
  ShowCursor(desk);
  FieldOutcome outcome = FieldOutcome::Editing;
  while (outcome == FieldOutcome::Editing) {
    draw();
    outcome = FieldKey(field, desk.ReadKey());
  }
  if (outcome == FieldOutcome::Accepted) text = field.text;
  // Keeps the foreground and drops the background, so later writing does not continue in the
  // field's light blue.
  s.SetAttribute(static_cast<uint8_t>(s.CurrentAttribute() & 0x0F));
  return outcome == FieldOutcome::Accepted;
}

namespace {

// The frame takes rows 12 to 16 and the window left for the caller is rows 13 to 15 inside it: 60
// columns wide for width 62, 70 for width 72. The title sits on the top border, outside that
// window, so it must be written before writing is confined. The caller has to widen the window
// again afterwards.
void Dialog(Desk& desk, std::string_view title, int column, int width) {
  UseWholeScreen(desk);
  ShadowedBox(desk, 12, column, 5, width);
  auto& s = desk.screen();
  if (!title.empty()) {
    s.SetCursor({12, column + 2});
    s.SetAttribute(Attribute(1, 0));
    s.Write(uint8_t{221});
    LocalColourText(desk, title);
    s.SetAttribute(Attribute(1, 0));
    s.Write(uint8_t{222});
  }
  s.SetAttribute(Attribute(15, 0));
  ConfineWriting(desk, 13, column + 1, 15, column + width - 2, true);
}

}  // namespace

void NarrowDialog(Desk& desk, std::string_view title) { Dialog(desk, title, 10, 62); }
void WideDialog(Desk& desk, std::string_view title) { Dialog(desk, title, 5, 72); }

void NumberBox(Desk& desk, uint16_t& value) {
  auto& s = desk.screen();
  // The box stands beside the menus whatever window the caller confined.
  screen::Window window = s.CurrentWindow();
  screen::Position cursor = s.Cursor();
  UseWholeScreen(desk);
  ShadowedBox(desk, 10, 57, 3, 9);
  s.SetCursor({11, 59});
  std::string text = NumberText(value);
  FieldEditor(desk, text, kFieldFillCharacter, 5, kFieldTextColour, kFieldFillColour);
  // The editor's result is not needed: after a cancel the text is still the preset, which converts
  // back to the same number. An emptied field keeps the old value, and 99999 is stored as 34463,
  // its low 16 bits.
  if (!text.empty()) value = NumberValue(text);
  // The window goes back before the cursor, because setting a window moves the cursor.
  s.SetWindow(window);
  s.SetCursor(cursor);
  s.SetAttribute(Attribute(11, 0));
}

// Unlike NumberBox, this returns with the whole screen as the window and its help text still on
// row 25, so the caller must restore what it needs. For entry_row 4 the frame covers rows 6 to 8
// and the field is on row 7.
void PercentBox(Desk& desk, int16_t& value, int entry_row) {
  auto& s = desk.screen();
  HelpLine(desk, "Enter Daily Interest Value (Can Be POSITIVE or NEGATIVE)");
  UseWholeScreen(desk);
  ShadowedBox(desk, entry_row + 2, 49, 3, 9);
  s.SetCursor({entry_row + 3, 51});
  std::string text = SignedNumberText(value);
  FieldEditor(desk, text, kFieldFillCharacter, 5, kFieldTextColour, kFieldFillColour);
  value = PercentValue(text, value);
}

// Sample n stands on row n + 5 with n as its background, so numbers 8 to 15 need bright background
// mode or they blink instead.
void ColourSwatch(Desk& desk, int count) {
  auto& s = desk.screen();
  ShadowedBox(desk, 5, 14, count + 2, 19);
  s.FillRect(6, 16, count, 14, ' ', Attribute(15, 0));
  for (int n = 1; n <= count; ++n) {
    // Two digits with a leading zero, so 7 shows as "07".
    char number[3] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), 0};
    // White text would vanish on background 15, so that sample uses foreground 7.
    s.WriteAt(n + 5, 16, number, n == 15 ? Attribute(7, 15) : Attribute(15, n));
  }
}

}  // namespace setup
