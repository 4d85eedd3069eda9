#include "door/screens/conventions.h"

#include <algorithm>
#include <string>

#include "records/configuration.h"
#include "records/identity.h"
#include "screen/colour_classes.h"

namespace door {
namespace {

constexpr int kBlack = 0;
constexpr int kLightBlue = 9;
constexpr int kLightCyan = 11;
constexpr int kWhite = 15;
constexpr int kNumberFieldWidth = 5;
constexpr unsigned kSpinnerPauseMs = 70;
constexpr char kRuleCharacter = '\xC4';  // "─"
constexpr int kBannerBlanks = 27;

uint8_t Attribute(int foreground, int background) {
  // The foreground takes the low four bits and the background the next three: 15 on 1 gives 0x1F.
  // The masks keep an outsized configured colour from spilling into the other field or into the
  // top bit.
  return static_cast<uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4));
}

screen::ClassPalette ConfiguredPalette(const records::ConfigurationRecord& c) {
  return screen::ClassPalette{c.ColorStrPunctuation, c.ColorStrNumbers, c.ColorStrUpperCase,
                              c.ColorStrLowerCase, c.ColorStrHighBit};
}

// WithoutClearScreen: the text with every ESC "[2J" taken out, so a text
// from a file or another caller can never wipe the caller's screen. Taking
// one out can join the bytes around it into a new one ("\x1b[" "\x1b[2J"
// "2J"), so the removal repeats until none is left.
std::string WithoutClearScreen(std::string_view text) {
  static constexpr std::string_view kClear = "\x1b[2J";
  std::string out(text);
  // A sequence formed by joining can start at most three bytes before the cut, so the search steps
  // back by three, or to 0 near the start to avoid wrapping. In the example above, the find at 2
  // leaves a new sequence that the next search finds at 0.
  for (size_t at = out.find(kClear); at != std::string::npos; at = out.find(kClear, at < 3 ? 0 : at - 3)) {
    out.erase(at, kClear.size());
  }
  return out;
}

// The spinner's cycle: "\" "│" "/" "─".
constexpr char kSpinnerCharacters[4] = {'\\', '\xB3', '/', '\xC4'};

uint32_t ClockSeed(host::Clock& clock) {
  const host::DateTime t = clock.Now();
  // Hundredths of a second since midnight: 01:00:00.00 gives 360000, and the last moment of a day
  // 8639999.
  return static_cast<uint32_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths);
}

}  // namespace

void SetColour(ScreenContext& context, int foreground) { context.io.SetColour(Attribute(foreground, kBlack)); }

void SetColours(ScreenContext& context, int foreground, int background) {
  context.io.SetColour(Attribute(foreground, background));
}

void NewLine(ScreenContext& context) { context.io.WriteLine(); }

void ColourText(ScreenContext& context, std::string_view text, size_t maximum_length, bool fixed_palette) {
  // Text carrying its own escape sequences is written in its own colours; neither maximum_length
  // nor the palette applies to it.
  if (text.find('\x1b') != std::string_view::npos) {
    context.io.Write(WithoutClearScreen(text));
    return;
  }
  const screen::ClassPalette palette = fixed_palette ? screen::kFixedPalette : ConfiguredPalette(context.configuration);
  for (const screen::ColourRun& run : screen::ColourRuns(text.substr(0, std::min(maximum_length, text.size())), palette)) {
    if (run.foreground != screen::kKeepColour) SetColour(context, run.foreground);
    context.io.Write(run.text);
  }
}

void ColourLine(ScreenContext& context, std::string_view text, size_t maximum_length, bool fixed_palette) {
  ColourText(context, text, maximum_length, fixed_palette);
  NewLine(context);
}

void LocalColourText(ScreenContext& context, std::string_view text) { context.io.WriteLocalColoured(text); }

void LocalColourLine(ScreenContext& context, std::string_view text) {
  context.io.WriteLocalColoured(text);
  context.io.WriteLocalLine();
}

void RuleLine(ScreenContext& context, int length) {
  if (length <= 0) return;
  const records::ConfigurationRecord& c = context.configuration;
  // Runs of one colour go out together; the layer sends a colour only when
  // it changes, so a roll that keeps the colour costs nothing.
  int colour = c.ColorLinesDark;
  std::string run;
  for (int i = 1; i <= length; ++i) {
    // Only even positions roll, so the first character is always dark and later ones change in
    // pairs. A roll of 65 to 99 gives the light colour, 35 chances in 99; a length of 16 uses
    // eight draws.
    if (i % 2 == 0) {
      const uint32_t roll = context.random.Below(99) + 1;
      const int drawn = roll > 64 ? c.ColorLinesLight : c.ColorLinesDark;
      if (drawn != colour) {
        // The characters gathered so far belong to the old colour, so they go out before the new
        // one takes over.
        SetColour(context, colour);
        context.io.Write(run);
        run.clear();
        colour = drawn;
      }
    }
    run += kRuleCharacter;
  }
  // The last run is still unwritten here, and it is never empty because length is at least 1.
  SetColour(context, colour);
  context.io.Write(run);
}

void NumberField(ScreenContext& context, uint16_t value) {
  const records::ConfigurationRecord& c = context.configuration;
  const std::string digits = std::to_string(value);
  // A value of 42 gets three fill characters; a five-digit value gets none, and the fill colour is
  // then not set.
  if (digits.size() < kNumberFieldWidth) {
    SetColour(context, c.ColorFillCharacter);
    context.io.Write(std::string(kNumberFieldWidth - digits.size(), static_cast<char>(c.FillCharacter)));
  }
  SetColour(context, c.ColorNumbers);
  context.io.Write(digits);
}

std::string InputField(ScreenContext& context, size_t maximum, bool upper_case) {
  const records::ConfigurationRecord& c = context.configuration;
  const int column = context.io.CursorColumn();
  const int row = context.io.CursorRow();
  SetColours(context, c.ColorHeaderText, c.ColorHeaderBackground);
  context.io.Write(std::string(maximum, ' '));
  context.io.MoveCursor(column, row);
  context.io.CarrierCheck();
  // The field waits for keys as the spinner does: the minute tick (with
  // FlashingPrompts, as the spinner runs it) and the carrier check go on
  // while the caller types or sits silent, and once more when the line is
  // entered, so that what the entered amount is checked against has been
  // charged every minute that passed.
  const auto tick = [&context] {
    if (context.configuration.FlashingPrompts && context.minute_tick)
      context.minute_tick();
    else
      context.io.CarrierCheck();
  };
  std::string line = context.io.ReadLine(maximum, upper_case, tick, kSpinnerPauseMs);
  tick();
  SetColours(context, kWhite, kBlack);
  return line;
}

void SaveCursor(ScreenContext& context) { context.io.Write("\x1b[s"); }

void RestoreCursor(ScreenContext& context) { context.io.Write("\x1b[u"); }

void WaitSpinner(ScreenContext& context) {
  if (!context.configuration.FlashingPrompts) return;
  doorkit::DoorIo& io = context.io;
  const int column = io.CursorColumn();
  const int row = io.CursorRow();
  int index = 3;  // "─", so that "\" is shown first
  bool first = true;
  for (;;) {
    // The tick comes before the cursor test below, because it may write elsewhere and move the
    // cursor.
    if (context.minute_tick) context.minute_tick();
    // Back to the noted cell: a backspace when the last step left the
    // cursor just after it; otherwise (the first step, a minute tick that
    // wrote, column 80's wrap) the full move.
    if (!first && io.CursorRow() == row && io.CursorColumn() == column + 1) {
      io.Write("\b");
    } else {
      io.MoveCursor(column, row);
    }
    first = false;
    index = (index + 1) % 4;
    // This reseeds the source shared through the context, so later draws, such as those of
    // RuleLine, follow from this seed until the next one.
    context.random.Seed(ClockSeed(context.clock));
    // Below(5) gives 0 to 4, so the colour runs from 10 to 14.
    const int colour = 10 + static_cast<int>(context.random.Below(5));
    SetColour(context, colour);
    io.Write(std::string_view(&kSpinnerCharacters[index], 1));
    // The pause is the wait for a key, so an idle node sleeps in poll().
    if (io.WaitForAnyKey(kSpinnerPauseMs)) break;
  }
  io.CarrierCheck();
  // Back on the noted cell, so that whatever is written next covers the last spinner character.
  io.MoveCursor(column, row);
}

doorkit::Key WaitForKey(ScreenContext& context) {
  WaitSpinner(context);
  return context.io.ReadKey();
}

char SingleKeyQuestion(ScreenContext& context, std::string_view offered) {
  for (;;) {
    const doorkit::Key key = WaitForKey(context);
    // An extended key is skipped before its code is looked at; otherwise a code equal to an
    // offered letter would count as that answer.
    if (key.extended || key.code == 0) continue;
    const char capital = static_cast<char>(doorkit::UpperCaseKey(key.code));
    // The key has been through UpperCaseKey, so the offered letters must be capitals, as in "TKQ".
    // Other keys go round again, and an empty list would never return.
    if (offered.find(capital) != std::string_view::npos) return capital;
  }
}

doorkit::Key PressAKey(ScreenContext& context) { return WaitForKey(context); }

void ClearScreenWithStatusLine(ScreenContext& context) {
  context.io.ClearScreen();
  // The hook may be unset. It runs after the clear, which would otherwise wipe the line just
  // drawn.
  if (context.draw_status_line) context.draw_status_line();
}

void ScreenBanner(ScreenContext& context) {
  const records::ConfigurationRecord& c = context.configuration;
  const int background = c.ColorHeaderBackground;
  ClearScreenWithStatusLine(context);
  RuleLine(context, 79);
  NewLine(context);
  const std::string_view name = records::ProgramName;
  SetColours(context, kLightBlue, background);
  // The name is shown in three colours: two characters, two more, then the rest. It needs at least
  // four characters, since substr(4) throws on a shorter one.
  context.io.Write(" " + std::string(name.substr(0, 2)));
  SetColours(context, kLightCyan, background);
  context.io.Write(name.substr(2, 2));
  SetColours(context, kWhite, background);
  context.io.Write(std::string(name.substr(4)) + " ");
  SetColours(context, kLightCyan, background);
  context.io.Write("v" + std::string(records::VersionText) + std::string(kBannerBlanks, ' '));
  SetColours(context, c.ColorHeaderText, background);
  context.io.Write(std::string(records::CreditText) + " ");
  NewLine(context);
  RuleLine(context, 79);
  NewLine(context);
  NewLine(context);
}

void ScreenTitle(ScreenContext& context, std::string_view title) {
  context.io.Write(" ");
  RuleLine(context, 16);
  // The title brings its own leading blanks, as in "  Buy Time/Bytes"; only the blank after it is
  // added here.
  ColourText(context, title);
  context.io.Write(" ");
  RuleLine(context, 16);
  NewLine(context);
}

}  // namespace door
