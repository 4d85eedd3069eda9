#pragma once
// Renderer: draws a TextScreen on a UTF-8 terminal (xterm-like, 16 colours).
//
// The renderer is pure: it returns the bytes to write and remembers the
// frame it last produced, so the next frame sends only what changed. It
// assumes nobody else writes to the terminal between frames; after anything
// else has (a child program, a resize), call Invalidate for a full redraw.
//
// Colours: foreground 0-7 as SGR 30-37 and 8-15 as 90-97. With bright
// backgrounds, attribute bit 7 selects background 8-15 (SGR 100-107);
// otherwise it makes the character blink (SGR 5) over background 0-7
// (SGR 40-47). Characters are drawn as their code page 437 glyphs, control
// bytes included, so no byte of a cell can act on the terminal.

#include <optional>
#include <string>
#include <string_view>

#include "screen/text_screen.h"

namespace screen {

// Terminal mode sequences for the programs that own the terminal.
inline constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
inline constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kResetColours = "\x1b[0m";

// RenderSgr: the SGR sequence for an attribute, complete (it starts with 0,
// so it does not depend on the pen before): 0x1E gives ESC[0;93;44m.
std::string RenderSgr(uint8_t attribute, bool bright_backgrounds);

class Renderer {
 public:
  // Frame: the bytes that bring the terminal from the last frame to this
  // screen: changed cells, then the cursor's position and visibility. The
  // first frame, and the first after Invalidate or a change of the blink /
  // bright-background mode, redraws every cell. Empty when nothing changed.
  std::string Frame(const TextScreen& screen);

  // FullFrame: every cell, whatever was drawn before.
  std::string FullFrame(const TextScreen& screen);

  // Invalidate: forget the terminal's contents; the next Frame is full.
  void Invalidate() { drawn_.reset(); }

 private:
  struct Drawn {
    ScreenSnapshot cells;
    bool bright_backgrounds = false;
    Position cursor;
    bool cursor_visible = true;
  };
  // Pen and cursor of the terminal while a frame is built; a column of 0
  // means unknown (after a write into column 80 the terminal holds a
  // pending wrap, so the next cell always gets an explicit position).
  struct Pen {
    int attribute = -1;
    int row = 0;
    int column = 0;
  };
  void DrawCell(std::string& out, Pen& pen, const TextScreen& screen, int row, int column) const;
  static void MoveTo(std::string& out, Pen& pen, int row, int column);

  std::optional<Drawn> drawn_;
};

}  // namespace screen
