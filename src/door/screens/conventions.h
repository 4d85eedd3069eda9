#pragma once
// The door's screen conventions: colourised text, rule lines, number and
// input fields, the wait spinner, single-key questions and the banner at
// the top of every full screen. Each is a small procedure over a
// ScreenContext.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "door/screens/screen_context.h"
#include "doorkit/key.h"

namespace door {

inline constexpr size_t kNoLengthLimit = std::numeric_limits<size_t>::max();

// SetColour: a foreground colour on black (setting only a foreground also
// sets the background to black). SetColours: foreground and background.
void SetColour(ScreenContext& context, int foreground);
void SetColours(ScreenContext& context, int foreground, int background);

// NewLine: ends the line (CR LF) on both screens.
void NewLine(ScreenContext& context);

// ColourText: writes to caller and local screen, each character coloured by
// its class (the configured Str colours, or the fixed palette with
// fixed_palette), at most maximum_length characters, changing colour only
// when the class changes. A text holding ESC is written unchanged and
// uncoloured with no length limit, with every ESC "[2J" taken out, so such
// a text can never clear the caller's screen.
void ColourText(ScreenContext& context, std::string_view text, size_t maximum_length = kNoLengthLimit,
                bool fixed_palette = false);
// ColourLine: ColourText, then a new line.
void ColourLine(ScreenContext& context, std::string_view text, size_t maximum_length = kNoLengthLimit,
                bool fixed_palette = false);

// LocalColourText: the same colouring on the local screen only, always with
// the fixed palette, no length limit and no ESC handling. Before the layer
// starts the text goes to standard error as plain text.
void LocalColourText(ScreenContext& context, std::string_view text);
void LocalColourLine(ScreenContext& context, std::string_view text);

// RuleLine: length times "─" (196). The first is in ColorLinesDark; before
// every even-numbered one a colour is drawn (a number 1 to 99 above 64 gives
// ColorLinesLight, else ColorLinesDark), which the next odd one keeps.
void RuleLine(ScreenContext& context, int length);

// NumberField: the value in a field of width 5 at the cursor: fewer than
// five digits are led by FillCharacters in ColorFillCharacter, the digits
// are in ColorNumbers.
void NumberField(ScreenContext& context, uint16_t value);

// InputField: maximum blanks in ColorHeaderText on ColorHeaderBackground,
// back to the start, the carrier check, a line of at most maximum characters
// (capitals with upper_case), then white on black. Returns the line.
std::string InputField(ScreenContext& context, size_t maximum, bool upper_case);

// SaveCursor / RestoreCursor: ESC "[s" and ESC "[u", written as text.
void SaveCursor(ScreenContext& context);
void RestoreCursor(ScreenContext& context);

// WaitSpinner: only with FlashingPrompts (otherwise it returns at once).
// Animates "\" "│" "/" "─" at the cursor in a random colour 10 to 14 until
// a key is waiting, running the minute tick at every step and pausing 70 ms
// between steps in the layer's wait; then the carrier check, and the cursor
// is back where it was.
void WaitSpinner(ScreenContext& context);

// WaitForKey: the spinner and a key, the caller's first. Local extended
// keys come back too; the caller decides what they mean.
doorkit::Key WaitForKey(ScreenContext& context);

// SingleKeyQuestion: waits (with the spinner) until a key whose capital is
// one of the offered letters, and returns that capital; other keys are
// ignored. "YNQ" for the three-answer questions.
char SingleKeyQuestion(ScreenContext& context, std::string_view offered);

// PressAKey: waits (with the spinner) for any key and returns it.
doorkit::Key PressAKey(ScreenContext& context);

// ClearScreenWithStatusLine: clears both screens and redraws the local
// status line through the context's hook.
void ClearScreenWithStatusLine(ScreenContext& context);

// ScreenBanner: the banner at the top of every full screen (rows 1 to 3 and
// an empty row 4), after a clear with the status line.
void ScreenBanner(ScreenContext& context);

// ScreenTitle: the title line of a screen below the banner: a blank and a
// 16-character RuleLine, the title in ColourText, a blank and a 16-character
// RuleLine again, and the end of the line.
void ScreenTitle(ScreenContext& context, std::string_view title);

}  // namespace door
