// The door I/O layer driven by a scripted caller on a fake clock.

#include "doorkit/door_io.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "doorkit/scripted_caller.h"
#include "host/exit.h"
#include "screen/ansi.h"
#include "support/date_time.h"
#include "support/vterm_screen.h"

namespace doorkit {
namespace {

using namespace std::string_literals;

host::DateTime Monday() { return testing_support::Moment(2026, 1, 5, 10, 30); }

StartParameters Remote(unsigned minutes = 45) {
  StartParameters p;
  p.port = 1;
  p.speed = 38400;
  p.caller_name = "Ann Smith";
  p.minutes_left = minutes;
  return p;
}

StartParameters Local(unsigned minutes = 45) {
  StartParameters p = Remote(minutes);
  p.port = 0;
  return p;
}

// The exit code a call ends the program with, or nothing if it returns.
template <typename F>
std::optional<int> ExitCodeOf(F&& f) {
  try {
    f();
  } catch (const host::ProgramExit& e) {
    return e.code();
  }
  return std::nullopt;
}

std::string LocalRow(const DoorIo& io, int row) { return io.LocalScreen().RowText(row); }

bool LocalScreenHolds(const DoorIo& io, std::string_view text) {
  for (int row = 1; row <= 25; ++row) {
    if (LocalRow(io, row).find(text) != std::string::npos) return true;
  }
  return false;
}

class DoorIoTest : public ::testing::Test {
 protected:
  host::FakeClock clock{Monday()};
  ScriptedCaller caller{clock};
  DoorIo io{clock, caller.Opener()};
};

TEST_F(DoorIoTest, OperationsSendTheirAnsiSequences) {
  io.Start(Remote());
  struct Case {
    std::function<void()> operation;
    std::string bytes;
  };
  // A colour on a terminal whose colour is not known: the whole sequence.
  const std::vector<Case> cases = {
      {[&] { io.ForgetColour(), io.SetColour(0x07); }, "\x1b[0;37;40m"},
      {[&] { io.ForgetColour(), io.SetColour(0x1E); }, "\x1b[0;1;33;44m"},  // yellow on blue: bright as "1;"
      {[&] { io.ForgetColour(), io.SetColour(0x8C); }, "\x1b[0;1;5;31;40m"},  // blinking light red
      {[&] { io.ForgetColour(), io.SetColour(0x36); }, "\x1b[0;33;46m"},  // brown on cyan
      {[&] { io.SetBackground(1); }, "\x1b[44m"},
      {[&] { io.SetBackground(4); }, "\x1b[41m"},
      {[&] { io.MoveCursor(5, 3); }, "\x1b[3;5H"},
      {[&] { io.ClearToEndOfLine(); }, "\x1b[K"},
      {[&] { io.ClearScreen(); }, "\x1b[2J\x1b[H"},
      {[&] { io.Write("Hi"); }, "Hi"},
      {[&] { io.WriteLine("Hi"); }, "Hi\r\n"},
  };
  for (const Case& c : cases) {
    caller.ClearOutput();
    c.operation();
    EXPECT_EQ(caller.output(), c.bytes);
  }
}

// From a known colour only what changes is sent, and the caller's terminal
// (libvterm) shows the same cells as after the whole sequence; where a
// bright or blink bit goes off, or blink is on, the whole sequence goes.
TEST_F(DoorIoTest, ColourChangesSendOnlyWhatChanges) {
  struct Case {
    uint8_t from;
    uint8_t to;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {0x0E, 0x0E, ""},                    // unchanged: nothing
      {0x0A, 0x0E, "\x1b[33m"},            // light green to yellow
      {0x07, 0x0F, "\x1b[1m"},             // light grey to white
      {0x07, 0x1E, "\x1b[1;33;44m"},       // bright on, new foreground, new background
      {0x1F, 0x0F, "\x1b[40m"},            // background only
      {0x0F, 0x07, "\x1b[0;37;40m"},       // bright off
      {0x8C, 0x8C, ""},                    // blinking, unchanged
      {0x8C, 0x0C, "\x1b[0;1;31;40m"},     // blink off
      {0x0C, 0x8C, "\x1b[0;1;5;31;40m"},   // blink on
  };
  io.Start(Remote());
  for (const Case& c : cases) {
    io.ForgetColour();
    io.SetColour(c.from);
    io.Write("a");
    const size_t before = caller.output().size();
    io.SetColour(c.to);
    EXPECT_EQ(caller.output().substr(before), c.bytes) << int{c.from} << " to " << int{c.to};
    io.Write("b");
    EXPECT_EQ(io.LocalScreen().CellAt(io.CursorRow(), io.CursorColumn() - 1).attribute, c.to);
  }
  // The caller's terminal shows every cell as after the whole sequences.
  testing_support::VtermScreen shown, whole;
  shown.Feed(caller.output());
  std::string bytes;
  for (const Case& c : cases) bytes += screen::AnsiColourSequence(c.from) + "a" + screen::AnsiColourSequence(c.to) + "b";
  whole.Feed(bytes);
  for (int column = 1; column <= static_cast<int>(2 * cases.size()); ++column) {
    EXPECT_EQ(shown.CellText(1, column), whole.CellText(1, column)) << column;
    EXPECT_EQ(shown.ColourAt(1, column), whole.ColourAt(1, column)) << column;
  }
}

// Output is held and handed to the link in one piece at the moments the
// caller must see it: a wait for a key, a pause through the layer's clock,
// the carrier check, an external program, and a full buffer.
TEST_F(DoorIoTest, HeldOutputLeavesInOnePieceWhenTheCallerMustSeeIt) {
  struct Case {
    const char* what;
    std::function<void(DoorIo&)> moment;
    int sends;
  };
  const std::vector<Case> cases = {
      {"a key looked for only", [](DoorIo& d) { d.AnyKeyWaiting(); }, 0},
      {"a wait for a key", [](DoorIo& d) { d.WaitForAnyKey(70); }, 1},
      {"a pause", [](DoorIo& d) { d.OutputClock().PauseMs(100); }, 1},
      {"the carrier check", [](DoorIo& d) { d.CarrierCheck(); }, 1},
      {"an external program", [](DoorIo& d) { d.SuspendTerminals(); }, 1},
  };
  for (const Case& c : cases) {
    host::FakeClock case_clock(Monday());
    ScriptedCaller script(case_clock);
    script.Idle(1000).Type("x");
    DoorIo door(case_clock, script.Opener());
    door.Start(Remote());
    for (int i = 0; i < 50; ++i) {
      door.SetColour(static_cast<uint8_t>(9 + i % 5));
      door.Write("piece ");
    }
    EXPECT_EQ(script.sends(), 0) << c.what;
    c.moment(door);
    EXPECT_EQ(script.sends(), c.sends) << c.what;
  }
  // A full buffer goes at once, whatever comes next.
  io.Start(Remote());
  io.Write(std::string(9000, 'x'));
  EXPECT_EQ(caller.sends(), 1);
  EXPECT_EQ(caller.output().size(), 9000u);
}

// Whatever else may have written to the caller's terminal makes the next
// colour go out whole, and the terminal then shows the door's colour.
TEST_F(DoorIoTest, ColourIsSentWholeAfterAnythingElseWroteToTheTerminal) {
  io.Start(Remote());
  io.ClearScreen();
  io.SetColour(0x0E);
  io.Write("yellow ");
  caller.ClearOutput();
  // An external program that leaves red on blue behind.
  io.SuspendTerminals();
  caller.OtherProgramWrites("\x1b[0;31;44m");
  io.ResumeTerminals();
  io.SetColour(0x0E);
  EXPECT_EQ(caller.output(), "\x1b[0;31;44m\x1b[0;1;33;40m");
  io.Write("again");
  // Text with codes of its own.
  io.Write("\x1b[32m");
  const size_t before = caller.output().size();
  io.SetColour(0x0E);
  EXPECT_EQ(caller.output().substr(before), "\x1b[0;1;33;40m");
  io.Write("!");
  testing_support::VtermScreen screen;
  screen.Feed(caller.output());
  for (int column = 1; column <= 6; ++column) {  // "again!"
    EXPECT_EQ(screen.ColourAt(1, column).foreground, 14) << column;
    EXPECT_EQ(screen.ColourAt(1, column).background, 0) << column;
  }
}

TEST_F(DoorIoTest, BackgroundChangeKeepsTheForegroundOnTheLocalScreen) {
  io.Start(Remote());
  io.SetColour(0x0E);
  io.SetBackground(1);
  EXPECT_EQ(io.CurrentAttribute(), 0x1E);
  io.Write("x");
  EXPECT_EQ(io.LocalScreen().CellAt(1, 1).attribute, 0x1E);
}

TEST_F(DoorIoTest, LocalScreenCarriesOutWhatTheCallerGetsInsideRowsOneToTwentyThree) {
  io.Start(Remote());
  io.PutLocal(25, 1, "status", 0x1F);
  io.MoveCursor(10, 4);
  io.Write("Hello");
  EXPECT_EQ(LocalRow(io, 4).substr(9, 5), "Hello");
  EXPECT_EQ(io.CursorColumn(), 15);
  EXPECT_EQ(io.CursorRow(), 4);
  // Thirty lines scroll the window only: the status line stays.
  for (int i = 0; i < 30; ++i) io.WriteLine("line " + std::to_string(i));
  EXPECT_EQ(LocalRow(io, 25).substr(0, 6), "status");
  EXPECT_EQ(LocalRow(io, 22).substr(0, 7), "line 29");
  EXPECT_EQ(LocalRow(io, 24), std::string(80, ' '));
  io.ClearScreen();
  EXPECT_EQ(LocalRow(io, 1), std::string(80, ' '));
  EXPECT_EQ(LocalRow(io, 25).substr(0, 6), "status");
}

TEST_F(DoorIoTest, LocalOnlyOutputNeverReachesTheCaller) {
  io.Start(Remote());
  caller.ClearOutput();
  io.MoveLocalCursor(1, 5);
  io.WriteLocal("for the sysop");
  io.WriteLocalColoured("Abc 12!");
  io.FillLocal(25, 1, 79, ' ', 0x10);
  EXPECT_EQ(caller.output(), "");
  EXPECT_EQ(LocalRow(io, 5).substr(0, 20), "for the sysopAbc 12!");
  // The fixed palette: capitals light grey, small letters white, digits
  // light cyan, punctuation light blue, always on black.
  const screen::TextScreen& s = io.LocalScreen();
  EXPECT_EQ(s.CellAt(5, 14).attribute, 0x07);
  EXPECT_EQ(s.CellAt(5, 15).attribute, 0x0F);
  EXPECT_EQ(s.CellAt(5, 17).attribute, 0x0F);  // the blank keeps the colour before it
  EXPECT_EQ(s.CellAt(5, 18).attribute, 0x0B);
  EXPECT_EQ(s.CellAt(5, 20).attribute, 0x09);
}

TEST_F(DoorIoTest, TextBeforeStartGoesToStandardErrorAsPlainUtf8Lines) {
  std::string early;
  io.SetEarlyOutput([&](std::string_view text) { early += text; });
  io.WriteLocalColoured("\xFA Error \xFA");
  io.WriteLocalLine();
  io.WriteLocalLine("second");
  EXPECT_EQ(early, "\xC2\xB7 Error \xC2\xB7\nsecond\n");
}

TEST_F(DoorIoTest, ReadLineEditing) {
  struct Case {
    const char* name;
    std::string typed;
    size_t maximum;
    bool upper_case;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"plain", "abc\r", 10, false, "abc"},
      {"backspace", "ab\bc\r", 10, false, "ac"},
      {"DEL is backspace", "ab\x7f" "c\r", 10, false, "ac"},
      {"backspace on empty", "\b\bz\r", 10, false, "z"},
      {"Ctrl-X removes all", "abc def\x18xy\r", 20, false, "xy"},
      {"Ctrl-Y removes the last word and its blank", "hello big world\x19\r", 20, false, "hello big"},
      {"Ctrl-Y with blanks after the word", "one two  \x19\r", 20, false, "one"},
      {"Ctrl-Y on a single word", "word\x19\r", 20, false, ""},
      {"Ctrl-Y twice", "a b c\x19\x19\r", 20, false, "a"},
      {"Tab is five blanks", "a\tb\r", 20, false, "a     b"},
      {"Tab never past the maximum", "ab\t\r", 4, false, "ab  "},
      {"the maximum stops printable keys", "abcdef\r", 3, false, "abc"},
      {"at the maximum Tab is ignored, Backspace taken", "abc\t\bz\r", 3, false, "abz"},
      {"at the maximum Ctrl-X is taken", "abcd\x18q\r", 3, false, "q"},
      {"at the maximum Ctrl-Y is taken", "ab c\x19z\r", 4, false, "abz"},
      {"upper-case flag", "aBz-1\r", 10, true, "ABZ-1"},
      {"only a to z change case", "\x84x\r", 10, true, "X"},
      {"control and high characters ignored", "a\x01\x1b\x07\xe9\xff" "b\r", 10, false, "ab"},
      {"a caller's arrow key is three ordinary bytes", "\x1b[A\r", 10, false, "[A"},
      {"blank and punctuation accepted", " !~\r", 10, false, " !~"},
      {"maximum of zero", "abc\r", 0, false, ""},
  };
  for (const Case& c : cases) {
    host::FakeClock case_clock(Monday());
    ScriptedCaller script(case_clock);
    DoorIo door(case_clock, script.Opener());
    door.Start(Remote());
    script.Type(c.typed);
    EXPECT_EQ(door.ReadLine(c.maximum, c.upper_case), c.line) << c.name;
  }
}

TEST_F(DoorIoTest, ReadLineEchoesEditsOnBothScreens) {
  io.Start(Remote());
  caller.Type("ab\bc\t\x19" "d\r");
  caller.ClearOutput();
  EXPECT_EQ(io.ReadLine(20, false), "d");
  // a, b, rub out b, c, five blanks, Ctrl-Y rubs out "ac" and the blanks... as
  // "\b \b" each, then d.
  std::string expected = "ab\b \bc     ";
  for (int i = 0; i < 7; ++i) expected += "\b \b";
  expected += "d";
  EXPECT_EQ(caller.output(), expected);
  EXPECT_EQ(LocalRow(io, 1).substr(0, 3), "d  ");
  EXPECT_EQ(io.CursorColumn(), 2);
}

TEST_F(DoorIoTest, EnterFollowedByLineFeedOrNulCountsOnce) {
  io.Start(Remote());
  // The second half may also arrive in a later read.
  caller.Type("ab\r\ncd\r\0ef\r"s).Idle(10).Type("\ngh\r");
  EXPECT_EQ(io.ReadLine(10, false), "ab");
  EXPECT_EQ(io.ReadLine(10, false), "cd");
  EXPECT_EQ(io.ReadLine(10, false), "ef");
  EXPECT_EQ(io.ReadLine(10, false), "gh");
  // A lone line feed or NUL is not an Enter; a CR that ends one read and a
  // key after it is fine.
  caller.Type("\n\0x\r"s).Type("y");
  EXPECT_EQ(io.ReadLine(10, false), "x");
  EXPECT_EQ(io.ReadKey().code, 'y');
}

// What the caller's terminal shows while a line is edited: a field of the
// maximum's width after a prompt, closed by "]" so that an echo that runs
// past the maximum or rubs out too much shows on the screen.
TEST(ReadLineOnTheCallersScreen, EachEditLeavesTheLineAndCursorTheCallerSees) {
  struct Case {
    const char* name;
    std::string typed;  // ends in the Enter
    size_t maximum;
    bool upper_case;
    std::string line;  // returned, and shown in the field
  };
  const std::vector<Case> cases = {
      {"plain", "abc\r", 10, false, "abc"},
      {"backspace", "ab\bc\r", 10, false, "ac"},
      {"DEL is backspace", "ab\x7f" "c\r", 10, false, "ac"},
      {"backspace on an empty field rubs out no prompt", "\b\b\x7fz\r", 10, false, "z"},
      {"Ctrl-X removes all", "abc def\x18xy\r", 20, false, "xy"},
      {"Ctrl-X on an empty field", "\x18q\r", 5, false, "q"},
      {"Ctrl-Y removes the last word and its blank", "hello big world\x19\r", 20, false, "hello big"},
      {"Ctrl-Y with blanks after the word", "one two  \x19\r", 20, false, "one"},
      {"Ctrl-Y on a single word", "word\x19\r", 20, false, ""},
      {"Ctrl-Y twice, then typing on", "a b c\x19\x19" "z\r", 20, false, "az"},
      {"Tab is five blanks", "a\tb\r", 20, false, "a     b"},
      {"Tab never past the maximum", "ab\t\r", 4, false, "ab  "},
      {"Tab rubbed out blank by blank", "a\t\b\b\r", 10, false, "a   "},
      {"the maximum stops printable keys", "abcdef\r", 3, false, "abc"},
      {"at the maximum Tab is ignored, Backspace taken", "abc\t\bz\r", 3, false, "abz"},
      {"at the maximum Ctrl-X is taken", "abcd\x18q\r", 3, false, "q"},
      {"at the maximum Ctrl-Y is taken", "ab c\x19z\r", 4, false, "abz"},
      {"upper-case flag shows capitals", "aBz-1\r", 10, true, "ABZ-1"},
      {"upper-case flag leaves high characters out", "\x84x\r", 10, true, "X"},
      {"control and high characters show nothing", "a\x01\x07\xe9\xff" "b\r", 10, false, "ab"},
      {"a caller's arrow key is its two printable bytes", "\x1b[A\r", 10, false, "[A"},
      {"blank and punctuation shown", " !~\r", 10, false, " !~"},
      {"CR LF is one Enter", "ab\r\n", 10, false, "ab"},
      {"CR NUL is one Enter", "ab\r\0"s, 10, false, "ab"},
  };
  const std::string prompt = "Name: ";
  const int field = static_cast<int>(prompt.size()) + 1;  // its first column
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::FakeClock case_clock(Monday());
    ScriptedCaller script(case_clock);
    DoorIo door(case_clock, script.Opener());
    door.Start(Remote());
    door.MoveCursor(1, 3);
    door.Write(prompt + std::string(c.maximum, ' ') + "]");
    door.MoveCursor(field, 3);
    // A key after the Enter must come through as itself: a line feed or
    // NUL left over from the Enter would come first.
    script.Type(c.typed).Type("!");
    EXPECT_EQ(door.ReadLine(c.maximum, c.upper_case), c.line);
    EXPECT_EQ(door.ReadKey().code, '!');

    testing_support::VtermScreen screen;
    screen.Feed(script.output());
    std::string shown = c.line;
    shown.resize(c.maximum, ' ');
    EXPECT_EQ(screen.RowText(3), prompt + shown + "]") << screen.Dump();
    EXPECT_EQ(screen.Cursor(), (testing_support::VtermPosition{3, field + static_cast<int>(c.line.size())}));
    EXPECT_EQ(screen.RowText(4), "");
  }
}

TEST_F(DoorIoTest, ReadKeyTakesTheCallersKeyFirst) {
  io.Start(Remote());
  caller.TypeLocal("x").Type("y");
  EXPECT_TRUE(io.LocalKeyWaiting());
  EXPECT_TRUE(io.CallerKeyWaiting());
  const Key first = io.ReadKey();
  EXPECT_EQ(first.code, 'y');
  EXPECT_TRUE(first.from_caller());
  const Key second = io.ReadKey();
  EXPECT_EQ(second.code, 'x');
  EXPECT_EQ(second.side, KeySide::Local);
  EXPECT_FALSE(second.sysop_key());
}

TEST_F(DoorIoTest, SysopKeysComeOnlyFromTheLocalKeyboard) {
  io.Start(Remote());
  caller.Type("\x1b[A\x1b[6~\x1b" "c").TypeLocal("\x1b[A").TypeLocal("\x1b[5~\x1b[B\x1b[6~\x1b" "c");
  // The caller's bytes, one ordinary key each.
  std::vector<uint8_t> from_caller;
  for (int i = 0; i < 9; ++i) {
    const Key k = io.ReadKey();
    EXPECT_TRUE(k.from_caller());
    EXPECT_FALSE(k.sysop_key());
    from_caller.push_back(k.code);
  }
  EXPECT_EQ(std::string(from_caller.begin(), from_caller.end()), "\x1b[A\x1b[6~\x1b" "c");
  // The local keyboard's, decoded into extended keys.
  const std::vector<uint8_t> scans = {kScanUp, kScanPageUp, kScanDown, kScanPageDown, kScanAltC};
  for (uint8_t scan : scans) {
    const Key k = io.ReadKey();
    EXPECT_TRUE(k.sysop_key());
    EXPECT_EQ(k.code, 0);
    EXPECT_EQ(k.scan, scan);
  }
}

TEST_F(DoorIoTest, LocalLoneEscapeIsEscAfterAMoment) {
  io.Start(Remote());
  caller.TypeLocal("\x1b").Idle(1000);
  const uint64_t before = clock.MonotonicMs();
  const Key k = io.ReadKey();
  EXPECT_EQ(k.code, 27);
  EXPECT_FALSE(k.extended);
  EXPECT_GE(clock.MonotonicMs() - before, 50u);
  EXPECT_LT(clock.MonotonicMs() - before, 1000u);
}

TEST_F(DoorIoTest, LocalExtendedKeysAreIgnoredByReadLine) {
  io.Start(Remote());
  caller.TypeLocal("\x1b[Aa").Type("b\r");
  EXPECT_EQ(io.ReadLine(10, false), "ab");
}

TEST_F(DoorIoTest, LostCarrierWhileReadingEndsWithCodeZero) {
  struct Case {
    const char* name;
    bool local;
    std::string typed;  // before the line drops
    std::function<void(DoorIo&)> read;
  };
  const std::vector<Case> cases = {
      {"read key", false, "", [](DoorIo& d) { d.ReadKey(); }},
      {"read line half typed", false, "ab", [](DoorIo& d) { d.ReadLine(10, false); }},
      {"wait for a key", false, "", [](DoorIo& d) { d.WaitForAnyKey(100000); }},
      {"end of the local keyboard", true, "", [](DoorIo& d) { d.ReadKey(); }},
  };
  for (const Case& c : cases) {
    host::FakeClock case_clock(Monday());
    ScriptedCaller script(case_clock);
    DoorIo door(case_clock, script.Opener());
    door.Start(c.local ? Local() : Remote());
    if (!c.typed.empty()) script.Type(c.typed);
    script.Idle(5000).HangUp();
    std::optional<int> code = ExitCodeOf([&] { c.read(door); });
    ASSERT_TRUE(code.has_value()) << c.name;
    EXPECT_EQ(*code, 0) << c.name;
    EXPECT_TRUE(LocalScreenHolds(door, "* Lost Carrier!")) << c.name;
    EXPECT_EQ(script.output().find("Lost Carrier"), std::string::npos) << c.name;
  }
}

TEST_F(DoorIoTest, AFailedWriteIsALostCarrier) {
  io.Start(Remote());
  caller.HangUp();
  std::optional<int> code = ExitCodeOf([&] { io.AnyKeyWaiting(); });  // sees the hang-up
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  std::optional<int> write_code = ExitCodeOf([&] { io.Write("anyone?"); });
  ASSERT_TRUE(write_code.has_value());
  EXPECT_EQ(*write_code, 0);
}

TEST_F(DoorIoTest, ZeroMinutesLeftEndsAtTheFirstRead) {
  io.Start(Remote(0));
  caller.Type("x");
  io.Write("before");  // output works until then
  std::optional<int> code = ExitCodeOf([&] { io.ReadKey(); });
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_NE(caller.output().find("* Daily time limit has been exceeded!"), std::string::npos);
  EXPECT_TRUE(LocalScreenHolds(io, "* Daily time limit has been exceeded!"));

  host::FakeClock other_clock(Monday());
  ScriptedCaller line_caller(other_clock);
  DoorIo line_io(other_clock, line_caller.Opener());
  line_io.Start(Remote(0));
  line_caller.Type("abc\r");
  EXPECT_EQ(ExitCodeOf([&] { line_io.ReadLine(10, false); }), std::optional<int>(0));
}

TEST_F(DoorIoTest, MinutesLeftLetReadsThrough) {
  io.Start(Remote(1));
  caller.Type("xy");
  EXPECT_EQ(io.ReadKey().code, 'x');
  EXPECT_EQ(io.ReadKey().code, 'y');
}

// ObservedClock: a fake clock that lets a test look at the screens while
// the door pauses.
class ObservedClock final : public host::Clock {
 public:
  explicit ObservedClock(host::FakeClock& clock) : clock_(clock) {}
  host::DateTime Now() override { return clock_.Now(); }
  uint64_t MonotonicMs() override { return clock_.MonotonicMs(); }
  int64_t WallMs() override { return clock_.WallMs(); }
  void PauseMs(unsigned milliseconds) override {
    if (on_pause) on_pause(milliseconds);
    clock_.PauseMs(milliseconds);
  }
  std::function<void(unsigned)> on_pause;

 private:
  host::FakeClock& clock_;
};

TEST(CarrierCheckTest, EndsARemoteSessionWithoutCarrier) {
  host::FakeClock fake(Monday());
  ObservedClock clock(fake);
  ScriptedCaller caller(fake);
  caller.ShowLocalScreen();
  DoorIo io(clock, caller.Opener());
  io.Start(Remote());
  caller.Type("x").HangUp();
  io.CarrierCheck();  // carrier still there: nothing happens
  EXPECT_EQ(io.ReadKey().code, 'x');
  caller.ClearOutput();
  std::string row_22_local;
  std::string row_22_sysop_terminal;
  clock.on_pause = [&](unsigned ms) {
    EXPECT_EQ(ms, 1000u);
    row_22_local = LocalRow(io, 22);
    testing_support::VtermScreen sysop;
    sysop.FeedUtf8(caller.local_output());
    row_22_sysop_terminal = sysop.RowText(22);
  };
  std::optional<int> code = ExitCodeOf([&] { io.CarrierCheck(); });
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(fake.total_paused_ms(), 1000u);
  EXPECT_EQ(caller.output(), "");
  EXPECT_EQ(row_22_local.substr(0, 31), "Carrier LOST! Program Aborted! ");
  EXPECT_EQ(row_22_sysop_terminal, "Carrier LOST! Program Aborted!");
  // Then the local screen is cleared.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(LocalRow(io, row), std::string(80, ' '));
}

TEST_F(DoorIoTest, CarrierCheckDoesNothingInALocalSession) {
  io.Start(Local());
  caller.HangUp();
  io.CarrierCheck();
  EXPECT_TRUE(io.Carrier());
  EXPECT_EQ(clock.total_paused_ms(), 0u);
}

TEST_F(DoorIoTest, LocalSessionKeysComeFromTheKeyboard) {
  io.Start(Local());
  caller.Type("q\x1b[A");
  io.Write("menu");
  const Key q = io.ReadKey();
  EXPECT_EQ(q.code, 'q');
  EXPECT_EQ(q.side, KeySide::Local);
  EXPECT_TRUE(io.ReadKey().sysop_key());
  EXPECT_EQ(caller.output(), "menu");
  EXPECT_EQ(LocalRow(io, 1).substr(0, 4), "menu");
}

TEST_F(DoorIoTest, WaitForAnyKeyWaitsOnTheClock) {
  io.Start(Remote());
  caller.Idle(200).Type("k");
  const uint64_t start = clock.MonotonicMs();
  EXPECT_FALSE(io.WaitForAnyKey(70));
  EXPECT_EQ(clock.MonotonicMs() - start, 70u);
  EXPECT_FALSE(io.WaitForAnyKey(70));
  EXPECT_TRUE(io.WaitForAnyKey(70));  // the key comes after 200 ms
  EXPECT_EQ(clock.MonotonicMs() - start, 200u);
  EXPECT_EQ(io.ReadKey().code, 'k');
}

TEST_F(DoorIoTest, EmptyingTheInputBufferDropsWhatCameBefore) {
  io.Start(Remote());
  caller.Type("junk").Idle(10).Type("Q");
  EXPECT_TRUE(io.CallerKeyWaiting());
  io.EmptyOutputBuffer();
  io.EmptyInputBuffer();
  EXPECT_EQ(caller.discarded_inputs(), 1);
  EXPECT_EQ(caller.discarded_outputs(), 1);
  EXPECT_EQ(io.ReadKey().code, 'Q');
}

TEST_F(DoorIoTest, StartValuesReachTheChannelAndTheInactivitySettingCountsNothing) {
  StartParameters p = Remote(33);
  io.Start(p);
  EXPECT_EQ(caller.started_with().port, 1);
  EXPECT_EQ(caller.started_with().speed, 38400u);
  EXPECT_EQ(caller.started_with().caller_name, "Ann Smith");
  DoorSettings s;
  s.sysop_name = "Sysop";
  s.inactivity_seconds = 1200;
  io.SetSettings(s);
  // The inactivity limit counts nothing: a caller idle far longer is still
  // waited for.
  caller.Idle(3600 * 1000).Type("z");
  EXPECT_EQ(io.ReadKey().code, 'z');
}

}  // namespace
}  // namespace doorkit
