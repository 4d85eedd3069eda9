// The door's screen conventions, run in-process with a scripted caller on a
// fake clock; what the caller sees is read from libvterm.

#include "door/screens/conventions.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "bank_screen_fixture.h"
#include "doorkit/scripted_caller.h"
#include "host/exit.h"
#include "records/configuration.h"
#include "records/identity.h"
#include "support/vterm_screen.h"

namespace door {
namespace {

using testing_support::VtermColour;
using testing_support::VtermPosition;
using testing_support::VtermScreen;

using bank_screen_test::Monday;

// ScriptedRandom: hands out planned values (modulo the bound) and records
// every bound and seed it was asked for.
class ScriptedRandom final : public RandomSource {
 public:
  void Seed(uint32_t seed) override { seeds.push_back(seed); }
  uint32_t Below(uint32_t n) override {
    bounds.push_back(n);
    uint32_t v = 0;
    if (!planned.empty()) {
      v = planned.front();
      planned.pop_front();
    }
    return n == 0 ? 0 : v % n;
  }
  std::deque<uint32_t> planned;
  std::vector<uint32_t> bounds;
  std::vector<uint32_t> seeds;
};

// The bank screens' distinct colours, with distinct class colours too and
// the spinner on.
records::ConfigurationRecord TestConfiguration() {
  records::ConfigurationRecord c = bank_screen_test::ScreenConfiguration();
  c.ColorStrPunctuation = 12;
  c.ColorStrNumbers = 3;
  c.ColorStrUpperCase = 6;
  c.ColorStrLowerCase = 13;
  c.ColorStrHighBit = 2;
  c.FlashingPrompts = 1;
  return c;
}

class ConventionsTest : public ::testing::Test {
 protected:
  ConventionsTest() {
    doorkit::StartParameters p;
    p.port = 1;
    p.speed = 38400;
    p.caller_name = "Ann Smith";
    p.minutes_left = 60;
    io.Start(p);
    context.minute_tick = [this] { ++ticks; };
    context.draw_status_line = [this] { ++status_lines; };
  }

  // Screen: what the caller's terminal shows now.
  VtermScreen& Screen() {
    vterm.Feed(caller.output().substr(fed));
    fed = caller.output().size();
    return vterm;
  }
  VtermColour ColourAt(int row, int column) { return Screen().ColourAt(row, column); }
  int Foreground(int row, int column) { return ColourAt(row, column).foreground; }
  int Background(int row, int column) { return ColourAt(row, column).background; }

  host::FakeClock clock{Monday()};
  doorkit::ScriptedCaller caller{clock};
  doorkit::DoorIo io{clock, caller.Opener()};
  records::ConfigurationRecord configuration = TestConfiguration();
  ScriptedRandom random;
  ScreenContext context{io, configuration, clock, random, {}, {}};
  int ticks = 0;
  int status_lines = 0;
  VtermScreen vterm;
  size_t fed = 0;
};

int ColourChanges(std::string_view bytes) {
  int n = 0;
  for (size_t i = bytes.find("\x1b["); i != std::string_view::npos; i = bytes.find("\x1b[", i + 1)) ++n;
  return n;
}

TEST_F(ConventionsTest, ColourTextColoursEachClassWithTheConfiguredColours) {
  caller.ClearOutput();
  ColourText(context, "Abc 12!");
  EXPECT_EQ(ColourChanges(caller.output()), 4);
  EXPECT_EQ(Screen().RowText(1), "Abc 12!");
  EXPECT_EQ(Foreground(1, 1), 6);   // A: capitals
  EXPECT_EQ(Foreground(1, 2), 13);  // b, c and the blank: small letters
  EXPECT_EQ(Foreground(1, 3), 13);
  EXPECT_EQ(Foreground(1, 4), 13);
  EXPECT_EQ(Foreground(1, 5), 3);   // 1 2: digits
  EXPECT_EQ(Foreground(1, 6), 3);
  EXPECT_EQ(Foreground(1, 7), 12);  // !: punctuation
  for (int column = 1; column <= 7; ++column) EXPECT_EQ(Background(1, column), 0);
}

TEST_F(ConventionsTest, ColourTextFixedPaletteAndHighCharacters) {
  ColourText(context, "Ab1-\xB3\xFF", kNoLengthLimit, /*fixed_palette=*/true);
  EXPECT_EQ(Foreground(1, 1), 7);
  EXPECT_EQ(Foreground(1, 2), 15);
  EXPECT_EQ(Foreground(1, 3), 11);
  EXPECT_EQ(Foreground(1, 4), 9);
  EXPECT_EQ(Foreground(1, 5), 1);   // "│": a high character
  EXPECT_EQ(Foreground(1, 6), 1);   // 255 has no class: keeps the colour
  ColourText(context, "\xB3");
  EXPECT_EQ(Foreground(1, 7), 2);   // configured high-bit colour
}

TEST_F(ConventionsTest, ColourTextMaximumLength) {
  ColourText(context, "Hello", 4);
  NewLine(context);
  ColourText(context, "Hi", 0);
  EXPECT_EQ(Screen().RowText(1), "Hell");
  EXPECT_EQ(Screen().Cursor(), (VtermPosition{2, 1}));
}

TEST_F(ConventionsTest, ColourTextWithEscapeNeverClearsTheCallersScreen) {
  io.WriteLine("keep me");
  const size_t before = caller.output().size();
  ColourText(context, "\x1b[2J\x1b[1;31mRed\x1b[2J and more", 3);
  // Everything but the clears, unchanged, uncoloured and not cut.
  EXPECT_EQ(caller.output().substr(before), "\x1b[1;31mRed and more");
  EXPECT_EQ(Screen().RowText(1), "keep me");
  EXPECT_EQ(Screen().RowText(2), "Red and more");
  EXPECT_EQ(Foreground(2, 1), 12);  // the text's own colour code
  // A clear hidden inside another one is taken out too.
  const size_t nested = caller.output().size();
  ColourText(context, "\x1b[\x1b[2J2Jstill here\x1b[2\x1b[2JJ");
  EXPECT_EQ(caller.output().substr(nested), "still here");
  EXPECT_EQ(Screen().RowText(1), "keep me");
}

TEST_F(ConventionsTest, ForegroundAloneSetsBlackBackground) {
  SetColours(context, 14, 4);
  io.Write("a");
  SetColour(context, 12);
  io.Write("b");
  EXPECT_EQ(ColourAt(1, 1), (VtermColour{14, 4, true, false}));
  EXPECT_EQ(ColourAt(1, 2), (VtermColour{12, 0, true, false}));
  EXPECT_EQ(io.CurrentAttribute(), 0x0C);
}

TEST_F(ConventionsTest, RuleLineSparkles) {
  // Draws for the 2nd, 4th, 6th and 8th characters: 65 (light), 64 (dark),
  // 99 (light), 1 (dark).
  random.planned = {64, 63, 98, 0};
  RuleLine(context, 9);
  EXPECT_EQ(random.bounds, (std::vector<uint32_t>{99, 99, 99, 99}));
  EXPECT_EQ(Screen().RowText(1), "─────────");
  const std::vector<int> expected = {1, 9, 9, 1, 1, 9, 9, 1, 1};
  int column = 0;
  for (int foreground : expected) {
    ++column;
    EXPECT_EQ(Foreground(1, column), foreground) << column;
  }
}

TEST_F(ConventionsTest, NumberFields) {
  struct Case {
    uint16_t value;
    std::string shown;
    int fills;
  };
  const std::vector<Case> cases = {
      {12345, "12345", 0}, {0, "****0", 4}, {7, "****7", 4}, {65535, "65535", 0}, {120, "**120", 2},
  };
  int row = 1;
  for (const Case& c : cases) {
    io.MoveCursor(1, row);
    io.Write("[");
    NumberField(context, c.value);
    io.Write("]");
    EXPECT_EQ(Screen().RowText(row), "[" + c.shown + "]");
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(Foreground(row, 2 + i), i < c.fills ? 5 : 10) << c.value << " at " << i;
    }
    ++row;
  }
}

TEST_F(ConventionsTest, NumberFieldUsesTheConfiguredFillCharacter) {
  configuration.FillCharacter = 0xFA;
  NumberField(context, 42);
  EXPECT_EQ(Screen().RowText(1), "···42");
}

TEST_F(ConventionsTest, ScreenBanner) {
  random.planned = {};
  ScreenBanner(context);
  EXPECT_EQ(status_lines, 1);
  VtermScreen& s = Screen();
  std::string rule;
  for (int i = 0; i < 79; ++i) rule += "─";
  EXPECT_EQ(s.RowText(1), rule);
  EXPECT_EQ(s.RowText(3), rule);
  const std::string banner = std::string(" Tolvane v0.50 ") + std::string(27, ' ') + std::string(records::CreditText);
  EXPECT_EQ(s.RowText(2), banner);
  EXPECT_EQ(s.RowText(4), "");
  EXPECT_EQ(s.Cursor(), (VtermPosition{5, 1}));
  // Colours of row 2, all on the header background.
  const std::vector<std::pair<int, int>> runs = {
      {1, 9},  {2, 9},  {3, 9},               // " To"
      {4, 11}, {5, 11},                       // "lv"
      {6, 15}, {7, 15}, {8, 15}, {9, 15},     // "ane "
      {10, 11}, {15, 11}, {16, 11}, {42, 11}, // "v0.50 " and the 27 blanks
      {43, 14}, {78, 14}, {79, 14},           // CreditText and its blank
  };
  for (auto [column, colour] : runs) {
    EXPECT_EQ(Foreground(2, column), colour) << column;
    EXPECT_EQ(Background(2, column), 4) << column;
  }
  EXPECT_EQ(s.CellText(2, 43), std::string(1, records::CreditText[0]));
  EXPECT_EQ(Background(2, 80), 0);
}

TEST_F(ConventionsTest, ClearScreenWithStatusLineClearsBothAndCallsTheHook) {
  io.Write("old");
  caller.ClearOutput();
  fed = 0;
  ClearScreenWithStatusLine(context);
  EXPECT_EQ(caller.output(), "\x1b[2J\x1b[H");
  EXPECT_EQ(status_lines, 1);
  EXPECT_EQ(io.LocalScreen().RowText(1), std::string(80, ' '));
}

TEST_F(ConventionsTest, SaveAndRestoreCursorAreWrittenAsText) {
  io.MoveCursor(10, 5);
  caller.ClearOutput();
  fed = 0;
  SaveCursor(context);
  io.WriteLine("x");
  io.WriteLine("y");
  RestoreCursor(context);
  EXPECT_EQ(caller.output(), "\x1b[sx\r\ny\r\n\x1b[u");
  vterm.Feed("\x1b[5;10H");
  EXPECT_EQ(Screen().Cursor(), (VtermPosition{5, 10}));
  EXPECT_EQ(io.CursorRow(), 5);
  EXPECT_EQ(io.CursorColumn(), 10);
}

TEST_F(ConventionsTest, WaitSpinnerAnimatesUntilAKeyAndRunsTheTickEachStep) {
  io.MoveCursor(30, 22);
  caller.ClearOutput();
  caller.Idle(300).Type("x");
  random.planned = {0, 1, 2, 3, 4};
  const uint64_t start = clock.MonotonicMs();
  WaitSpinner(context);
  EXPECT_EQ(clock.MonotonicMs() - start, 300u);
  // Steps at 0, 70, 140, 210 and 280 ms.
  EXPECT_EQ(ticks, 5);
  std::string shown;
  for (char c : caller.output()) {
    if (c == '\\' || c == '/' || c == '\xB3' || c == '\xC4') shown += c;
  }
  EXPECT_EQ(shown, "\\\xB3/\xC4\\");
  EXPECT_EQ(random.bounds, (std::vector<uint32_t>{5, 5, 5, 5, 5}));
  ASSERT_EQ(random.seeds.size(), 5u);
  EXPECT_NE(random.seeds[0], random.seeds[1]);  // reseeded from the clock each step
  // The last character, in colour 10 + 4, at the noted place; the cursor
  // back there for the next output.
  EXPECT_EQ(Screen().CellText(22, 30), "\\");
  EXPECT_EQ(Foreground(22, 30), 14);
  EXPECT_EQ(Screen().Cursor(), (VtermPosition{22, 30}));
  EXPECT_EQ(io.ReadKey().code, 'x');
}

// Each step's character in 10 plus the drawn number, as the caller's
// terminal shows it, however short the colour change that got it there.
TEST_F(ConventionsTest, SpinnerColoursStayWithinTenToFourteen) {
  io.MoveCursor(30, 22);
  caller.Idle(70 * 20).Type("x");
  random.planned = {};
  for (uint32_t v = 0; v < 25; ++v) random.planned.push_back(v);
  std::vector<int> colours;
  // At a tick the step before it is on the caller's screen.
  context.minute_tick = [&] {
    if (ticks++ > 0) colours.push_back(Foreground(22, 30));
  };
  WaitSpinner(context);
  colours.push_back(Foreground(22, 30));
  ASSERT_EQ(colours.size(), 21u);
  for (size_t step = 0; step < colours.size(); ++step) EXPECT_EQ(colours[step], 10 + static_cast<int>(step % 5)) << step;
}

// A step after the first goes back with a backspace and sends only the
// foreground that changes: at most 7 bytes. At column 80 the cursor does
// not stand after the character, so each step moves there in full.
TEST_F(ConventionsTest, SpinnerStepsAreABackspaceAShortColourAndTheCharacter) {
  struct Case {
    int column;
    std::vector<std::string> steps;  // what the second to fourth steps send
  };
  const std::vector<Case> cases = {
      {30, {"\b\x1b[36m\xB3", "\b/", "\b\x1b[31m\xC4"}},
      {80, {"\x1b[22;80H\x1b[36m\xB3", "\x1b[22;80H/", "\x1b[22;80H\x1b[31m\xC4"}},
  };
  for (const Case& c : cases) {
    io.MoveCursor(c.column, 22);
    io.SetColour(7);
    caller.ClearOutput();
    caller.Idle(70 * 4).Type("x");
    // Colours 10, 11, 11, 12, 10: the third step keeps the second's.
    random.planned = {0, 1, 1, 2, 0};
    std::vector<std::string> sent;
    size_t mark = 0;
    ticks = 0;
    context.minute_tick = [&] {
      if (ticks++ > 1) sent.push_back(caller.output().substr(mark));
      mark = caller.output().size();
    };
    WaitSpinner(context);
    EXPECT_EQ(sent, c.steps) << c.column;
    EXPECT_EQ(io.ReadKey().code, 'x');
  }
}

TEST_F(ConventionsTest, WithoutFlashingPromptsQuestionsWaitWithoutAnimationOrTick) {
  configuration.FlashingPrompts = 0;
  caller.ClearOutput();
  caller.Idle(5 * 60 * 1000).Type("n");
  EXPECT_EQ(SingleKeyQuestion(context, "YNQ"), 'N');
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(caller.output(), "");
  WaitSpinner(context);  // returns at once
  EXPECT_EQ(caller.output(), "");
}

TEST_F(ConventionsTest, SingleKeyQuestionsAcceptOnlyOfferedLetters) {
  caller.Type("x").Type("1").TypeLocal("\x1b[A").Type("\r").Type("q");
  EXPECT_EQ(SingleKeyQuestion(context, "YNQ"), 'Q');
  caller.Type("y");
  EXPECT_EQ(SingleKeyQuestion(context, "YNQ"), 'Y');
  caller.Type("c").Type("a");
  EXPECT_EQ(SingleKeyQuestion(context, "AB"), 'A');
  // "Press a key" takes any key, a local extended one too.
  caller.TypeLocal("\x1b[B");
  const doorkit::Key key = PressAKey(context);
  EXPECT_TRUE(key.extended);
  caller.Type("%");
  EXPECT_EQ(PressAKey(context).code, '%');
}

TEST_F(ConventionsTest, InputFieldDrawsTheFieldAndReadsALine) {
  io.MoveCursor(20, 10);
  caller.Type("ann smith\r");
  EXPECT_EQ(InputField(context, 12, /*upper_case=*/true), "ANN SMITH");
  VtermScreen& s = Screen();
  EXPECT_EQ(s.RowText(10), std::string(19, ' ') + "ANN SMITH");
  // Twelve cells on the header background, the typed ones in header text.
  for (int column = 20; column < 32; ++column) EXPECT_EQ(Background(10, column), 4) << column;
  EXPECT_EQ(Foreground(10, 20), 14);
  EXPECT_EQ(Background(10, 32), 0);
  EXPECT_EQ(io.CurrentAttribute(), 0x0F);  // white on black afterwards
}

TEST_F(ConventionsTest, InputFieldChecksTheCarrierFirst) {
  caller.HangUp();
  std::optional<int> code;
  try {
    InputField(context, 10, false);
  } catch (const host::ProgramExit& e) {
    code = e.code();
  }
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(clock.total_paused_ms(), 1000u);  // the carrier check's pause
}

TEST_F(ConventionsTest, LocalColourTextStaysOnTheLocalScreen) {
  caller.ClearOutput();
  io.MoveLocalCursor(1, 3);
  LocalColourText(context, "Maintenance: 5 records");
  LocalColourLine(context, "!");
  EXPECT_EQ(caller.output(), "");
  EXPECT_EQ(io.LocalScreen().RowText(3).substr(0, 23), "Maintenance: 5 records!");
  EXPECT_EQ(io.LocalScreen().CellAt(3, 1).attribute, 0x07);
  EXPECT_EQ(io.LocalScreen().CellAt(3, 14).attribute, 0x0B);
}

}  // namespace
}  // namespace door
