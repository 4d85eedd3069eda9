/*
 * Checks the drawing and input pieces of the setup screens. Each test makes a Desk over
 * ScriptedDeskIo; the drawing tests call a helper and read desk.screen() back, while the input
 * tests queue keys and then call a menu, picker or editor that takes them until it returns.
 * io.shown keeps the screens as they stood while waiting for keys, which is how a test sees a
 * state that later keys have changed.
 */
#include "setup/kit.h"

#include <gtest/gtest.h>

#include "scripted_desk.h"

namespace setup {
namespace {

using screen::Attribute;
using setup_test::ScriptedDeskIo;

TEST(Kit, HalfBlockBoxOnRow25DoesNotScroll) {
  ScriptedDeskIo io;
  Desk desk(io, 1);
  desk.screen().WriteAt(1, 1, "top line", Attribute(7, 0));
  // Row 23, column 70, 3 rows, 11 columns: the box ends in cell (25, 80), where ordinary writing
  // could wrap and scroll. bottom[69] and bottom[79] below are columns 70 and 80.
  HalfBlockBox(desk, 23, 70, 3, 11, Attribute(1, 0), Attribute(15, 0), true);
  EXPECT_EQ(desk.screen().RowText(1).substr(0, 8), "top line");
  std::string bottom = desk.screen().RowText(25);
  EXPECT_EQ(static_cast<uint8_t>(bottom[69]), 219);
  EXPECT_EQ(static_cast<uint8_t>(bottom[70]), 220);
  EXPECT_EQ(static_cast<uint8_t>(bottom[79]), 219);
  std::string middle = desk.screen().RowText(24);
  EXPECT_EQ(static_cast<uint8_t>(middle[69]), 221);
  EXPECT_EQ(static_cast<uint8_t>(middle[79]), 222);
  EXPECT_EQ(static_cast<uint8_t>(desk.screen().RowText(23)[75]), 223);
  EXPECT_EQ(desk.screen().Cursor(), (screen::Position{1, 1}));
  // Too small: nothing drawn.
  HalfBlockBox(desk, 10, 10, 1, 5, Attribute(1, 0), Attribute(15, 0), true);
  EXPECT_EQ(desk.screen().CellAt(10, 10).character, ' ');
}

TEST(Kit, ShadowedBoxLeavesItsShadowRightAndBelow) {
  ScriptedDeskIo io;
  Desk desk(io, 1);
  desk.screen().FillRect(1, 1, 25, 80, 'x', Attribute(7, 1));
  // The box covers rows 5 to 8 and columns 10 to 17, and its shadow is set one row down and two
  // columns right. The shadow changes attributes only, so (9, 12) and (6, 19) keep their x.
  ShadowedBox(desk, 5, 10, 4, 8);
  EXPECT_EQ(desk.screen().CellAt(6, 11), (screen::Cell{' ', kInteriorColour}));
  EXPECT_EQ(desk.screen().CellAt(5, 10).attribute, kBorderColour);
  EXPECT_EQ(desk.screen().CellAt(9, 12), (screen::Cell{'x', kShadowColour}));   // below
  EXPECT_EQ(desk.screen().CellAt(6, 19), (screen::Cell{'x', kShadowColour}));   // right
  EXPECT_EQ(desk.screen().CellAt(9, 11).attribute, Attribute(7, 1));           // corner stays
  EXPECT_EQ(desk.screen().CellAt(5, 18).attribute, Attribute(7, 1));
}

TEST(Kit, HelpLineCentresOnRow25) {
  ScriptedDeskIo io;
  Desk desk(io, 1);
  HelpLine(desk, "abcdefghij");
  EXPECT_EQ(desk.screen().RowText(25), std::string(35, ' ') + "abcdefghij" + std::string(35, ' '));
  EXPECT_EQ(desk.screen().CellAt(25, 36).attribute, Attribute(15, 0));
  HelpLine(desk, std::string(80, 'A'));
  EXPECT_EQ(desk.screen().RowText(25), std::string(80, 'A'));
  EXPECT_EQ(desk.screen().CellAt(25, 1).attribute, Attribute(7, 0));
  HelpLine(desk, "");
  EXPECT_EQ(desk.screen().RowText(25), std::string(80, ' '));
}

TEST(Kit, LocalColourTextKeepsTheColourInForceForLeadingBlanks) {
  ScriptedDeskIo io;
  Desk desk(io, 1);
  desk.screen().SetAttribute(Attribute(14, 0));
  LocalColourText(desk, "  Ab1");
  // A capital is 7, a small letter 15 and a digit 11; blanks before the first of them keep the 14
  // set above.
  EXPECT_EQ(desk.screen().CellAt(1, 1).attribute, Attribute(14, 0));
  EXPECT_EQ(desk.screen().CellAt(1, 3).attribute, Attribute(7, 0));
  EXPECT_EQ(desk.screen().CellAt(1, 4).attribute, Attribute(15, 0));
  EXPECT_EQ(desk.screen().CellAt(1, 5).attribute, Attribute(11, 0));
}

TEST(Kit, SetupRuleStartsBlueAndChangesColourBeforeEverySecondCharacter) {
  ScriptedDeskIo io;
  Desk desk(io, 7);
  SetupRule(desk, 79);
  EXPECT_EQ(desk.screen().CellAt(1, 1), (screen::Cell{196, Attribute(1, 0)}));
  int light = 0;
  // Columns 2 to 79 form 39 pairs, each of one colour, so a count of light pairs above 0 and below
  // 39 means both blues occur.
  for (int c = 2; c <= 79; c += 2) {
    uint8_t a = desk.screen().CellAt(1, c).attribute;
    EXPECT_TRUE(a == Attribute(1, 0) || a == Attribute(9, 0));
    if (c + 1 <= 79) {
      EXPECT_EQ(desk.screen().CellAt(1, c + 1).attribute, a);
    }
    light += a == Attribute(9, 0);
  }
  EXPECT_GT(light, 0);
  EXPECT_LT(light, 39);
}

TEST(Kit, MenuBarPlacesAndHighlightsItems) {
  ScriptedDeskIo io;
  Desk desk(io, 1);
  MenuBar(desk, {"File", "Paths", "Toggles"}, 1, 2, 2);
  // Five blanks separate the items: File takes columns 1 to 4, Paths 10 to 14 and Toggles starts
  // at 20. The highlight ends with the word, at 14.
  EXPECT_EQ(desk.screen().RowText(2).substr(0, 26), "File     Paths     Toggles");
  EXPECT_EQ(desk.screen().CellAt(2, 10).attribute, kHighlightColour);
  EXPECT_EQ(desk.screen().CellAt(2, 14).attribute, kHighlightColour);
  EXPECT_EQ(desk.screen().CellAt(2, 15).attribute, kMenuBarColour);
  EXPECT_EQ(desk.screen().CellAt(2, 80).attribute, kMenuBarColour);
}

MenuLayout Layout() { return MenuLayout::At(3, 4, 10); }

TEST(Kit, PullDownIgnoresCapitalKAndEscAndWrapsWithArrows) {
  ScriptedDeskIo io;
  Desk desk(io, 1);
  desk.current_top_item = 3;
  // K has code 75, which after a zero means left arrow on a PC keyboard; alone it must not move
  // the menu. shown[0] precedes K, shown[1] follows K and shown[2] follows Esc.
  io.Keys("K");
  io.Keys({kEsc, kUp, kUp, kEnter});
  const std::vector<std::string> entries = {"One", "Two", "Three"};
  EXPECT_EQ(PullDownMenu(desk, 2, entries, Layout()), 3);  // 2 -> 1 -> 3 (wrap)
  EXPECT_EQ(desk.current_top_item, 3);
  // The screen shown while waiting after K and Esc still highlights entry 2.
  ASSERT_GE(io.shown.size(), 3u);
  EXPECT_EQ(io.shown[1].CellAt(5, 3).attribute, kHighlightColour);
  EXPECT_EQ(io.shown[2].CellAt(5, 3).attribute, kHighlightColour);
  EXPECT_EQ(io.shown[2].CellAt(4, 3).attribute, kInteriorColour);
  EXPECT_FALSE(io.shown[2].CursorVisible());
  // Left returns 0 and moves the top item from 3 to 2.
  io.Keys({kLeft});
  EXPECT_EQ(PullDownMenu(desk, 1, entries, Layout()), 0);
  EXPECT_EQ(desk.current_top_item, 2);
}

TEST(Kit, ListPickerGivesZeroForEsc) {
  ScriptedDeskIo io;
  Desk desk(io, 1);
  // Unlike the pull-down menu, the picker ends on Esc.
  io.Keys({kRight, kDown, kEsc});
  EXPECT_EQ(ListPicker(desk, 1, {"a", "b"}, Layout()), 0);
  EXPECT_EQ(desk.current_top_item, 1);
}

TEST(Kit, FieldEditorDrawsTextAndFillAndChangesTextOnlyOnEnter) {
  ScriptedDeskIo io;
  Desk desk(io, 1);
  // The editor draws from the cursor, so columns 12 to 16 of row 14 hold the field; the cursor is
  // set again before the second run for the same reason.
  desk.screen().SetCursor({14, 12});
  std::string text = "abc";
  io.Keys({kCtrlY, kEsc});
  EXPECT_FALSE(FieldEditor(desk, text, 176, 5, kFieldTextColour, kFieldFillColour));
  EXPECT_EQ(text, "abc");
  // The screen shown before Esc: all five cells fill characters.
  const auto& before_esc = io.shown.back();
  for (int c = 12; c < 17; ++c) EXPECT_EQ(before_esc.CellAt(14, c), (screen::Cell{176, kFieldFillColour}));
  EXPECT_EQ(before_esc.Cursor(), (screen::Position{14, 12}));
  EXPECT_TRUE(before_esc.CursorVisible());

  desk.screen().SetCursor({14, 12});
  io.Keys("xy");
  io.Keys({kEnter});
  EXPECT_TRUE(FieldEditor(desk, text, 176, 5, kFieldTextColour, kFieldFillColour));
  EXPECT_EQ(text, "abcxy");
  EXPECT_EQ(desk.screen().CellAt(14, 16), (screen::Cell{'y', kFieldTextColour}));
  EXPECT_EQ(screen::BackgroundOf(desk.screen().CurrentAttribute()), 0);
}

TEST(Kit, NumberBoxKeepsTheValueOnEscOrEmptyAndTakesTheLowWord) {
  ScriptedDeskIo io;
  Desk desk(io, 1);
  uint16_t value = 40000;
  io.Keys({kEsc});
  NumberBox(desk, value);
  EXPECT_EQ(value, 40000);
  EXPECT_EQ(io.shown.back().RowText(11).substr(58, 5), "40000");
  io.Keys({kCtrlY, kEnter});
  NumberBox(desk, value);
  EXPECT_EQ(value, 40000);
  // The box starts with 40000 in it, so Ctrl-Y clears it before typing. -1 is 0xFFFF in 16 bits,
  // hence 65535; "ab" is no number and gives 0, whereas an empty field keeps the value.
  io.Keys({kCtrlY});
  io.Keys("-1");
  io.Keys({kEnter});
  NumberBox(desk, value);
  EXPECT_EQ(value, 65535);
  io.Keys({kCtrlY});
  io.Keys("ab");
  io.Keys({kEnter});
  NumberBox(desk, value);
  EXPECT_EQ(value, 0);
}

TEST(Kit, PercentBoxShowsTheSignAndClamps) {
  ScriptedDeskIo io;
  Desk desk(io, 1);
  int16_t value = -5;
  io.Keys({kEsc});
  PercentBox(desk, value, 2);
  EXPECT_EQ(value, -5);
  EXPECT_EQ(io.shown.back().RowText(5).substr(50, 2), "-5");
  io.Keys({kCtrlY});
  io.Keys("-250");
  io.Keys({kEnter});
  PercentBox(desk, value, 2);
  EXPECT_EQ(value, -100);
}

TEST(Kit, ColourSwatchNumbersOnTheirBackgrounds) {
  ScriptedDeskIo io;
  Desk desk(io, 1);
  ColourSwatch(desk, 15);
  // Number n stands on row n + 5: 1 on row 6, 8 on row 13, 15 on row 20. The digits are 15 on
  // backgrounds 1 and 8 but 7 on background 15, where they would not be seen.
  EXPECT_EQ(desk.screen().RowText(6).substr(15, 2), "01");
  EXPECT_EQ(desk.screen().CellAt(6, 16).attribute, Attribute(15, 1));
  EXPECT_EQ(desk.screen().CellAt(13, 16).attribute, Attribute(15, 8));
  EXPECT_EQ(desk.screen().RowText(20).substr(15, 2), "15");
  EXPECT_EQ(desk.screen().CellAt(20, 16).attribute, Attribute(7, 15));
}

TEST(Kit, ExtendedCodesOnlyAfterAZero) {
  ScriptedDeskIo io;
  Desk desk(io, 1);
  // H is 72, the code that follows a zero for up arrow on a PC keyboard, so the two keys differ
  // only by that zero.
  io.Keys("H");
  io.Key(kUp);
  EXPECT_EQ(desk.ReadKey(), PlainKey('H'));
  EXPECT_EQ(desk.ReadKey(), kUp);
}

}  // namespace
}  // namespace setup
