#pragma once
// Setdesk's screen kit: boxes with shadows, the top menu bar, pull-down
// menus and pick lists, the one-line field editor, small dialogs for texts
// and numbers, and the writer that colours characters by their class.
//
// Everything draws on a screen::TextScreen held by the Desk; the DeskIo
// behind it shows that screen to the sysop and brings his keys (a real
// terminal in setdesk, a script in tests). The kit knows nothing of the
// bank's files.
//
// Positions: boxes (HalfBlockBox, ShadowedBox and the dialogs built on
// them) take screen positions; WriteAt, PaintRect, FillRun and the menus
// take positions inside the current window, which is the whole screen
// unless a caller has confined writing.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "screen/text_screen.h"
#include "setup/keys.h"

namespace setup {

// The kit's fixed colours.
inline constexpr uint8_t kBorderColour = screen::Attribute(1, 0);      // blue on black
inline constexpr uint8_t kInteriorColour = screen::Attribute(15, 0);   // white on black
inline constexpr uint8_t kShadowColour = screen::Attribute(8, 0);      // dark grey on black
inline constexpr uint8_t kHighlightColour = screen::Attribute(15, 9);  // white on light blue
inline constexpr uint8_t kMenuBarColour = screen::Attribute(15, 1);    // white on blue
inline constexpr uint8_t kFieldTextColour = screen::Attribute(15, 9);
inline constexpr uint8_t kFieldFillColour = screen::Attribute(1, 9);        // blue on light blue
inline constexpr uint8_t kLimitsFieldFillColour = screen::Attribute(0, 9);  // black on light blue
inline constexpr uint8_t kFieldFillCharacter = 176;                         // ░

// DeskIo: the sysop's terminal as the kit uses it.
class DeskIo : public CharacterSource {
 public:
  // Present: make the terminal show the screen (called before every key).
  virtual void Present(const screen::TextScreen& screen) = 0;
  // Finish: the program is ending; show the screen one last time.
  virtual void Finish(const screen::TextScreen& screen) { Present(screen); }
  // CharacterWithin: whether a character can be read within the time;
  // false when none came. A source that cannot wait says true, and the
  // read that follows waits for it.
  virtual bool CharacterWithin(int timeout_ms) {
    static_cast<void>(timeout_ms);
    return true;
  }
};

class Desk {
 public:
  explicit Desk(DeskIo& io, uint32_t seed = std::random_device{}());

  screen::TextScreen& screen() { return screen_; }
  const screen::TextScreen& screen() const { return screen_; }
  DeskIo& io() { return io_; }

  // ReadKey: shows the screen, then reads one key (extended codes only
  // after a 0).
  Key ReadKey();
  // WaitKey: any key ("Press a key").
  void WaitKey() { ReadKey(); }
  // ReadChoice: keys, made capitals and not echoed, until one of the
  // letters is typed; returns it.
  uint8_t ReadChoice(std::string_view letters);

  // Random1To99: a whole number from 1 to 99 (the rule-line sparkle).
  int Random1To99();

  // The one ScreenSnapshot of the kit.
  void SaveSnapshot() { snapshot_ = screen_.Snapshot(); }
  void RestoreSnapshot() { screen_.Restore(snapshot_); }

  // CurrentTopItem: the open top menu item, 1 to 7.
  int current_top_item = 1;
  // Farewell: lines to show on the sysop's normal screen once the program
  // has left its full-screen display.
  std::vector<std::string> farewell;

 private:
  DeskIo& io_;
  screen::TextScreen screen_;
  screen::ScreenSnapshot snapshot_{};
  std::mt19937 random_;
};

// ---- Drawing ---------------------------------------------------------------

// BrightBackgroundMode: on, bit 7 of an attribute selects a bright
// background; off, it blinks again.
void BrightBackgroundMode(Desk& desk, bool on);
void HideCursor(Desk& desk);
void ShowCursor(Desk& desk);

// UseWholeScreen: the window becomes the whole screen, cursor at the top.
void UseWholeScreen(Desk& desk);
// ConfineWriting: teletype output and clearing go to the rectangle (screen
// positions); optionally cleared; the cursor stands at its top-left.
void ConfineWriting(Desk& desk, int top, int left, int bottom, int right, bool clear);

void PaintRect(Desk& desk, int row, int column, int height, int width, uint8_t attribute);
void FillRun(Desk& desk, int row, int column, int height, int count, uint8_t character, uint8_t attribute);
// WriteAt: the text at the window position in the attribute; the writing
// colour and cursor are left as they were.
void WriteAt(Desk& desk, int row, int column, uint8_t attribute, std::string_view text);

// HalfBlockBox: a frame of half blocks; nothing when height or width is
// below 2. Never scrolls, also on row 25. Afterwards the cursor stands at
// the top-left corner of the current window.
void HalfBlockBox(Desk& desk, int row, int column, int height, int width, uint8_t border, uint8_t interior,
                  bool clear);
// ShadowedBox: the shadow one row lower and two columns to the right, then
// the box in the fixed colours, interior cleared.
void ShadowedBox(Desk& desk, int row, int column, int height, int width);

// LocalColourText: writes at the cursor, colouring each character by its
// class with the fixed palette; classless characters keep the colour in
// force.
void LocalColourText(Desk& desk, std::string_view text);
// LineBreak: CR LF at the cursor.
void LineBreak(Desk& desk);
// SetupRule: a line of characters 196; the first blue, then a new colour
// before every second character: light blue with probability 35 in 99.
void SetupRule(Desk& desk, int length);
// HelpLine: the text centred on row 25 (white on black); empty clears it.
// The window and cursor of the caller are kept.
void HelpLine(Desk& desk, std::string_view text);

// ---- Menus and input -------------------------------------------------------

// MenuBar: draws the bar with the current item highlighted and returns it.
int MenuBar(Desk& desk, const std::vector<std::string_view>& items, int first_column, int row, int current);

struct MenuLayout {
  int entry_column = 1;
  int first_row = 1;
  int highlight_column = 1;
  int highlight_width = 1;
  uint8_t normal = kInteriorColour;
  uint8_t highlight = kHighlightColour;

  // At: entries from the column and row, the highlight over the entries'
  // column, white on black with a white-on-light-blue highlight.
  static MenuLayout At(int entry_column, int first_row, int highlight_width) {
    MenuLayout l;
    l.entry_column = entry_column;
    l.first_row = first_row;
    l.highlight_column = entry_column;
    l.highlight_width = highlight_width;
    return l;
  }
};

// PullDownMenu: the chosen entry, or 0 when Left or Right closed it (they
// move desk.current_top_item). Esc is ignored.
int PullDownMenu(Desk& desk, int current, const std::vector<std::string>& entries, const MenuLayout& layout);
// ListPicker: the chosen entry, or 0 for Esc.
int ListPicker(Desk& desk, int current, const std::vector<std::string>& entries, const MenuLayout& layout);

// Chosen: the element of a list that a menu's choice stands for (1 for the
// first); the choice is one of the list's, not 0.
template <typename List>
auto& Chosen(List& list, int choice) {
  return list[static_cast<std::size_t>(choice - 1)];
}

// FieldEditor: edits the text at the cursor; the text changes only when
// editing ends with Enter (returns true then).
bool FieldEditor(Desk& desk, std::string& text, uint8_t fill_character, size_t length, uint8_t text_attribute,
                 uint8_t fill_attribute);

// NarrowDialog / WideDialog: framed input areas with an optional title;
// writing is confined to the inner area, cleared, cursor at its top-left.
void NarrowDialog(Desk& desk, std::string_view title);
void WideDialog(Desk& desk, std::string_view title);

// NumberBox: a small framed 5-character number entry beside the menus.
void NumberBox(Desk& desk, uint16_t& value);
// PercentBox: a signed entry, clamped to -100..100, beside entry_row.
void PercentBox(Desk& desk, int16_t& value, int entry_row);
// ColourSwatch: the numbered colour samples 1..count beside a colour list.
void ColourSwatch(Desk& desk, int count);

}  // namespace setup
