#pragma once
// AnsiInterpreter: carries out on a TextScreen the ANSI-BBS byte stream the
// programs write (code page 437 text with CSI sequences).
//
// Understood (parameters default to 1 where a count or position is meant):
//   CSI row;col H, CSI row;col f   cursor to the position, relative to the
//                                  window and clamped into it
//   CSI n A / B / C / D            cursor up / down / right / left, stopping
//                                  at the window's edge
//   CSI 0 J / 1 J / 2 J            erase to the end / from the start of the
//                                  window / all of it (2J also homes the
//                                  cursor, as ANSI.SYS does)
//   CSI 0 K / 1 K / 2 K            erase to the end / from the start / all
//                                  of the line
//   CSI ... m                      colours: 0 reset, 1 bright foreground,
//                                  22 normal, 5 blink (bit 7), 25 no blink,
//                                  30-37 / 90-97 foreground, 39 default,
//                                  40-47 / 100-107 background, 49 default
//   CSI s / CSI u                  save / restore the cursor
//   CSI ? 25 h / l                 show / hide the cursor
// Other complete sequences are ignored; CR, LF, BS, TAB, BEL behave as
// TextScreen::Write says. The parser keeps its state between Feed calls, so
// a sequence may arrive in pieces. It holds no buffer: garbage, overlong
// parameters (saturated) and broken sequences never reach outside the cells.

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/text_screen.h"

namespace screen {

class AnsiInterpreter {
 public:
  explicit AnsiInterpreter(TextScreen& screen) : screen_(screen) {}

  void Feed(std::string_view bytes);
  void Feed(uint8_t byte);

  // InSequence: an escape sequence has begun and not yet ended.
  bool InSequence() const { return state_ != State::kGround; }

 private:
  enum class State { kGround, kEscape, kCsi };
  static constexpr int kMaxParameters = 16;
  static constexpr int kParameterCeiling = 9999;

  void StartCsi();
  void Dispatch(uint8_t final_byte);
  void SelectGraphicRendition();
  int Parameter(int index, int fallback) const;

  TextScreen& screen_;
  State state_ = State::kGround;
  int parameters_[kMaxParameters] = {};
  int parameter_count_ = 0;  // parameters begun so far, at most kMaxParameters
  bool private_marker_ = false;
  bool intermediate_ = false;
  bool overflow_ = false;  // more parameters than slots
};

// AnsiColourSequence: the ANSI-BBS sequence that sets an attribute on the
// caller's terminal, ESC "[0;" then "1;" for a bright foreground, "5;" for
// bit 7, then 30-37 and 40-47: ESC[0;1;33;44m is yellow on blue. Fed to the
// AnsiInterpreter it gives back the attribute.
std::string AnsiColourSequence(uint8_t attribute);

// The ANSI colour numbers (0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white) against the PC colour order (0 black, 1 blue,
// 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey). The mapping is
// its own inverse; the bright bit (8) passes through.
constexpr int AnsiToPcColour(int colour) {
  constexpr int kSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (colour & 8) | kSwap[colour & 7];
}
constexpr int PcToAnsiColour(int colour) { return AnsiToPcColour(colour); }

}  // namespace screen
