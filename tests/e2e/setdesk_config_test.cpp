// setdesk's configuration editor, run for real on a pseudo-terminal.

#include <gtest/gtest.h>

#include <string>

#include "door_start.h"
#include "setdesk_session.h"
#include "support/record_bytes.h"

namespace {

using namespace setdesk_test;
using door_e2e::TodayText;
using testing_support::Counted;
using testing_support::Hex;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// Blanks and Zeros give the hex text for n bytes of padding. The record's texts have fixed widths,
// so what a text leaves over must be filled to keep the later fields at their offsets.
std::string Blanks(size_t n) { return testing_support::HexRun("20", n); }
std::string Zeros(size_t n) { return testing_support::HexRun("00", n); }
// Turns a text into hex digit pairs so that it can stand among the literal bytes below: "/T"
// becomes "2f 54 ". The space after the last pair keeps it apart from whatever is appended next.
std::string HexOf(const std::string& text) {
  static const char* digits = "0123456789abcdef";
  std::string h;
  for (const char ch : text) {
    // Where char is signed, a byte from 0x80 up would be negative and index before the start of
    // digits; the cast keeps both halves in 0 to 15.
    const auto c = static_cast<unsigned char>(ch);
    h += digits[c >> 4];
    h += digits[c & 15];
    h += ' ';
  }
  return h;
}

// The log a first start proposes: in the home directory, as the path fits.
std::string HomeLog(const TempDir& dir) { return dir.path() + "/TOLVANE.LOG"; }

// The configuration a first start in home writes, byte by byte.
std::vector<uint8_t> DefaultConfigurationBytes(const std::string& date, const std::string& log) {
  // Two preconditions. The date must have exactly 10 characters, because its length byte is the
  // fixed 0a. The log path must have at most 60, because 60 - log.size() is unsigned and would
  // wrap to a huge padding count.
  std::string h =
      // HeaderText "Tolvane 0.50  Configuration File", blank-padded to 80
      "54 6f 6c 76 61 6e 65 20 30 2e 35 30 20 20 43 6f 6e 66 69 67 75 72 61 74 69 6f 6e 20 46 69 6c 65 " +
      Blanks(48) +
      "1a "  // EndOfTextMark
      "2a "  // FillCharacter "*"
      // LastMaintenanceDate, 10 characters of 20
      "0a " + HexOf(date) + Zeros(10) +
      // SysOpName "System Operator"
      "0f 53 79 73 74 65 6d 20 4f 70 65 72 61 74 6f 72 " + Zeros(45) +
      // BbsName "RemoteAccess BBS"
      "10 52 65 6d 6f 74 65 41 63 63 65 73 73 20 42 42 53 " + Zeros(44) +
      // MessagePath "C:\BBS\MSG"
      "0a 43 3a 5c 42 42 53 5c 4d 53 47 " + Zeros(50) +
      // LogfilePath: the home directory's own path and "TOLVANE.LOG"
      HexOf(std::string(1, static_cast<char>(log.size()))) + HexOf(log) + Zeros(60 - log.size()) +
      // ExternalChat empty
      Zeros(71) +
      // SpareText "marble"
      "06 6d 61 72 62 6c 65 " + Zeros(10) +
      "00 00 "  // SpareWord1 0
      "e8 fd "  // SpareWord2 65000
      "21 00 "  // RobSuccessRate 33
      "03 00 "  // RobAttemptLimit 3
      "00 00 00 00 "  // interests 0, 0
      "00 "           // SpareByte
      "00 00 "        // SpareWord3
      "01 01 01 01 01 00 "  // FlashingPrompts .. ShowSuccessRate
      "01 09 0b 01 09 0e 07 0b 09 09 0b 07 0f 01";  // colours
  // The parts add up to 470 bytes: 80 for the header, 2 single bytes, 21 for the date, four texts
  // of 61, 71 for the chat line, 17 for the spare text, 15 for the numbers and spares, 6 switches
  // and 14 colours.
  return Hex(h);
}

// Offsets of each text's length byte; the characters begin one byte later. They follow from the
// layout above: 80 + 1 + 1 + 21 = 103 for the SysOp name, then 61 bytes (length byte and 60
// characters) per text gives 164, 225, 286 and 347.
constexpr size_t kLogfilePath = 286, kBbsName = 164, kSysOpName = 103, kMessagePath = 225, kExternalChat = 347;

// From the File pull-down's first entry: Save & Exit.
void SaveAndExit(SetdeskSession& s) {
  // The File pull-down must be open with its first entry highlighted, so callers wait for "Save
  // Without Exit" first. They compare the file only after this returns, when setdesk has ended.
  s.Keys(kEnter);
  EXPECT_EQ(s.Finish(), 0);
}

// The file is read before the first key is sent, so the defaults must be on disk by the time the
// menu is up. Leaving without saving then has to keep that file, neither deleting nor changing it.
TEST(SetdeskConfig, FirstStartCreatesEveryDefaultBeforeTheMenuAndExitWithoutSaveKeepsIt) {
  TempDir dir;
  SetdeskSession s(dir.path());
  Started(s);
  auto bytes = ReadBytes(dir / "Tolvane.Cfg");
  ASSERT_EQ(bytes.size(), 470u);
  EXPECT_EQ(bytes, DefaultConfigurationBytes(TodayText(), HomeLog(dir)));
  EXPECT_TRUE(s.ScreenHas("Tolvane; Configuration Utility 0.50")) << s.Dump();
  // The bar with File highlighted, the pull-down under it.
  EXPECT_EQ(s.Row(2).substr(0, 20), "File     Paths     T");
  EXPECT_EQ(s.screen().ColourAt(2, 1).background, 9);
  // Column 10 is the P of "Paths": an entry that is not selected has the bar's plain background.
  EXPECT_EQ(s.screen().ColourAt(2, 10).background, 1);
  s.Keys(kDown);
  s.Keys(kDown);
  s.Keys(kEnter);  // Exit Without Save
  EXPECT_EQ(s.Finish(), 0);
  EXPECT_TRUE(s.ScreenHas("Thank you for using Tolvane v0.50  Sysop Configuration Utility")) << s.Dump();
  EXPECT_EQ(ReadBytes(dir / "Tolvane.Cfg"), DefaultConfigurationBytes(TodayText(), HomeLog(dir)));
}

TEST(SetdeskConfig, WrongSizeIsAVersionConflictAndTheFileStays) {
  // An empty file and one a single byte over 470. The empty one must count as a file of the wrong
  // size and not as a missing one, or a first start would write defaults over it.
  for (size_t size : {size_t{0}, size_t{471}}) {
    TempDir dir;
    std::vector<uint8_t> odd(size, 0x41);
    WriteBytes(dir / "Tolvane.Cfg", odd);
    SetdeskSession s(dir.path());
    EXPECT_EQ(s.Finish(), 0);
    EXPECT_TRUE(s.ScreenHas(" · Version Conflict - Tolvane.Cfg is not compatible with Tolvane v0.50  ·")) << s.Dump();
    EXPECT_TRUE(s.WaitFor("You must delete the files Tolvane.Cfg & Tolvane.Dat and then run")) << s.Dump();
    EXPECT_TRUE(s.ScreenHas("· Setdesk.Exe ·")) << s.Dump();
    EXPECT_EQ(ReadBytes(dir / "Tolvane.Cfg"), odd);
  }
}

// Builds a zero-filled file with four counted texts, each a length byte followed by its
// characters. The size must reach past the furthest text: 14 characters after the length byte at
// 2822 end at offset 2836.
std::vector<uint8_t> ConfigRa(size_t size) {
  std::vector<uint8_t> b(size, 0);
  auto put = [&](size_t at, const std::string& text) {
    b[at] = static_cast<uint8_t>(text.size());
    for (size_t i = 0; i < text.size(); ++i) b[at + 1 + i] = static_cast<uint8_t>(text[i]);
  };
  put(2822, "chatter.exe *P");
  put(1258, "Moon Base BBS");
  put(1374, "Ann Sysop");
  put(995, "d:\\ra\\msgbase");
  return b;
}

TEST(SetdeskConfig, RaImportTakesFourTextsOnlyFromA6331ByteConfigRa) {
  TempDir ra;
  WriteBytes(ra / "CONFIG.RA", ConfigRa(6331));  // found without regard to case
  {
    TempDir dir;
    SetdeskSession s(dir.path(), {{"RA", ra.path()}}, {});
    Started(s);
    // Read straight after the start: the import belongs to creating the configuration and needs no
    // save. The chat line is still in small letters here; only opening its field changes that, as
    // a later test shows.
    auto b = ReadBytes(dir / "Tolvane.Cfg");
    ASSERT_EQ(b.size(), 470u);
    EXPECT_EQ(Counted(b, kExternalChat), "chatter.exe *P");
    EXPECT_EQ(Counted(b, kBbsName), "Moon Base BBS");
    EXPECT_EQ(Counted(b, kSysOpName), "Ann Sysop");
    EXPECT_EQ(Counted(b, kMessagePath), "d:\\ra\\msgbase");
    // Up from the first entry wraps to the last of the five, so three steps land on the third, the
    // same entry that two steps down reach.
    s.Keys(kUp);
    s.Keys(kUp);
    s.Keys(kUp);
    s.Keys(kEnter);  // Exit Without Save
    EXPECT_EQ(s.Finish(), 0);
  }
  TempDir short_ra;
  // One byte short, with the same four texts in place. The size alone must rule the import out, so
  // the result is the plain default configuration and not a partial import.
  WriteBytes(short_ra / "Config.Ra", ConfigRa(6330));
  TempDir dir;
  SetdeskSession s(dir.path(), {{"RA", short_ra.path() + "/"}}, {});
  Started(s);
  EXPECT_EQ(ReadBytes(dir / "Tolvane.Cfg"), DefaultConfigurationBytes(TodayText(), HomeLog(dir)));
}

TEST(SetdeskConfig, PathsAreStoredInCapitalsAndNamesAsTyped) {
  TempDir dir;
  SetdeskSession s(dir.path());
  Started(s);
  s.Keys(kRight);  // Paths
  ASSERT_TRUE(s.WaitFor("Logfile Path")) << s.Dump();
  s.Keys(kDown);
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("Enter path and filename of the Tolvane Log")) << s.Dump();
  EXPECT_TRUE(s.ScreenHas("▌Logfile▐")) << s.Dump();
  // The field starts at column 12 of row 14, preset with the stored text.
  const int end = 12 + static_cast<int>(HomeLog(dir).size()) - 1;
  // The path is absolute, so its first cell is "/", and its last is the G of ".LOG". A path of 23
  // characters would fill columns 12 to 34 and leave the field's filler showing from column 35.
  EXPECT_EQ(s.screen().CellText(14, 12), "/");
  EXPECT_EQ(s.screen().CellText(14, end), "G");
  EXPECT_EQ(s.screen().CellText(14, end + 1), "░");
  EXPECT_EQ(s.screen().ColourAt(14, 12).background, 9);
  // Retype replaces the field's content and ends it with Enter, so the next key already goes to
  // the menu.
  s.Retype("logs/bank.log");
  s.Keys(kUp);  // External Chat, left with Esc: still stored again in capitals
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("▌Chatter▐")) << s.Dump();
  s.Esc();
  // The bar runs File, Paths, Toggles, Names, Colors, Other, Account Manager and wraps at both
  // ends. The arrow counts in these tests rest on that order: two steps right from Paths is Names.
  s.Keys(kRight);
  s.Keys(kRight);  // Names
  ASSERT_TRUE(s.WaitFor("SysOp Name")) << s.Dump();
  s.Keys(kEnter);  // BBS Name
  ASSERT_TRUE(s.WaitFor("Enter the name of your Bulletin Board System")) << s.Dump();
  s.Retype("the quiet harbour");
  s.Keys(kRight);
  s.Keys(kRight);
  s.Keys(kRight);
  s.Keys(kRight);  // Names -> Colors -> Other -> Account Manager -> File
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
  SaveAndExit(s);
  auto b = ReadBytes(dir / "Tolvane.Cfg");
  ASSERT_EQ(b.size(), 470u);
  EXPECT_EQ(Counted(b, kLogfilePath), "LOGS/BANK.LOG");
  EXPECT_EQ(Counted(b, kBbsName), "the quiet harbour");
  EXPECT_EQ(Counted(b, kExternalChat), "");
}

// Nothing is typed into the field: opening it and leaving with Esc is enough to store the text
// again in capitals.
TEST(SetdeskConfig, AnImportedChatLineLeftWithEscIsStoredInCapitals) {
  TempDir ra;
  WriteBytes(ra / "Config.Ra", ConfigRa(6331));
  TempDir dir;
  SetdeskSession s(dir.path(), {{"RA", ra.path()}}, {});
  Started(s);
  s.Keys(kRight);
  s.Keys(kEnter);  // External Chat
  ASSERT_TRUE(s.WaitFor("chatter.exe *P")) << s.Dump();
  s.Esc();
  s.Keys(kLeft);
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
  SaveAndExit(s);
  EXPECT_EQ(Counted(ReadBytes(dir / "Tolvane.Cfg"), kExternalChat), "CHATTER.EXE *P");
}

TEST(SetdeskConfig, TogglingTwiceRestoresAndTheMenuShowsEachValue) {
  TempDir dir;
  SetdeskSession s(dir.path());
  Started(s);
  s.Keys(kRight);
  s.Keys(kRight);  // Toggles
  ASSERT_TRUE(s.WaitFor("Enable Robbing     YES")) << s.Dump();
  s.Keys(kDown);
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("Enable Robbing     NO")) << s.Dump();
  EXPECT_TRUE(s.ScreenHas("Flashing Prompts   YES"));
  // The highlight stays on the entry after a change, so a second Enter switches the same value
  // back.
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("Enable Robbing     YES")) << s.Dump();
  // Three steps from the second entry reach the fifth, yet its value is the sixth switch byte, at
  // 455. Menu positions therefore can't be used to work out offsets.
  s.Keys(kDown);
  s.Keys(kDown);
  s.Keys(kDown);
  s.Keys(kEnter);  // Show Success Rate: off -> on
  ASSERT_TRUE(s.WaitFor("Show Success Rate  YES")) << s.Dump();
  s.Keys(kLeft);
  s.Keys(kLeft);
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
  SaveAndExit(s);
  auto b = ReadBytes(dir / "Tolvane.Cfg");
  ASSERT_EQ(b.size(), 470u);
  // Back at its default of 1 after two changes, while ShowSuccessRate went from its default 0 to 1
  // with one.
  EXPECT_EQ(b[451], 1);  // EnableRobbing
  EXPECT_EQ(b[455], 1);  // ShowSuccessRate
}

TEST(SetdeskConfig, HeaderBackgroundDarkGrayStoresZeroAndHighlightsAgain) {
  TempDir dir;
  SetdeskSession s(dir.path());
  Started(s);
  for (int i = 0; i < 4; ++i) s.Keys(kRight);  // Colors
  ASSERT_TRUE(s.WaitFor("Default Settings")) << s.Dump();
  // The fourth colour entry, which matches the fourth colour byte: the colours start at 456, so
  // this one is at 459.
  for (int i = 0; i < 3; ++i) s.Keys(kDown);
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("[Header Background] Select color you wish to use with cursor keys")) << s.Dump();
  EXPECT_TRUE(s.ScreenHas("DarkGray"));
  EXPECT_FALSE(s.ScreenHas("LightBlue")) << s.Dump();  // eight names only
  // Stored 1: the highlight on Blue (row 6); swatch 08 on dark grey.
  EXPECT_EQ(s.screen().ColourAt(6, 19).background, 9);
  EXPECT_EQ(s.screen().ColourAt(13, 16).background, 8);
  // The eight names stand in rows 6 to 13, so seven steps lead from Blue to DarkGray. DarkGray is
  // swatch 8 but is stored as 0, and opening the list again must turn that 0 back into row 13.
  for (int i = 0; i < 7; ++i) s.Keys(kDown);
  s.Keys(kEnter);
  s.Keys(kEnter);  // open it again
  ASSERT_TRUE(s.WaitFor("[Header Background]")) << s.Dump();
  EXPECT_EQ(s.screen().ColourAt(13, 19).background, 9) << s.Dump();
  // The row highlighted before must have lost its highlight, so the list shows the new choice and
  // not both.
  EXPECT_EQ(s.screen().ColourAt(6, 19).background, 0);
  s.Esc();
  for (int i = 0; i < 3; ++i) s.Keys(kRight);
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
  s.Keys(kDown);
  s.Keys(kEnter);  // Save Without Exit
  // setdesk is still running here, so the value must have come from Save Without Exit and not from
  // anything done on leaving.
  auto b = ReadBytes(dir / "Tolvane.Cfg");
  EXPECT_EQ(b[459], 0);
  s.Keys(kDown);
  s.Keys(kEnter);  // Exit Without Save
  EXPECT_EQ(s.Finish(), 0);
}

TEST(SetdeskConfig, DailyInterestIsClampedAndExitWithoutSaveLeavesTheFile) {
  TempDir dir;
  {
    // The inner block ends this session before the second one opens the same directory.
    SetdeskSession s(dir.path());
    Started(s);
    s.Keys(kLeft);
    s.Keys(kLeft);  // Other
    ASSERT_TRUE(s.WaitFor("No. Of Rob Attempts")) << s.Dump();
    s.Keys(kDown);
    s.Keys(kEnter);
    ASSERT_TRUE(s.WaitFor("Enter Daily Interest Value (Can Be POSITIVE or NEGATIVE)")) << s.Dump();
    // Below the lowest value allowed, so -100 is stored in its place.
    s.Retype("-250");
    s.Keys(kDown);
    s.Keys(kEnter);  // Daily Byte Interest
    s.Retype("-5");
    s.Keys(kDown);
    s.Keys(kEnter);  // Success Rate %: letters store 0
    s.Retype("lots");
    s.Keys(kRight);
    s.Keys(kRight);
    ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
    SaveAndExit(s);
  }
  auto saved = ReadBytes(dir / "Tolvane.Cfg");
  ASSERT_EQ(saved.size(), 470u);
  // Interests are signed 16-bit numbers, low byte first: -100 is 0xff9c, stored as 9c ff, and -5
  // is 0xfffb, stored as fb ff.
  EXPECT_EQ(saved[443], 0x9c);  // -100
  EXPECT_EQ(saved[444], 0xff);
  EXPECT_EQ(saved[445], 0xfb);  // -5
  EXPECT_EQ(saved[446], 0xff);
  // The rate's default was 33, so the zeros show that the letters were taken as 0 and did not
  // leave the old value standing.
  EXPECT_EQ(saved[439], 0);
  EXPECT_EQ(saved[440], 0);

  SetdeskSession s(dir.path());
  Started(s);
  s.Keys(kLeft);
  s.Keys(kLeft);
  s.Keys(kDown);
  s.Keys(kDown);
  s.Keys(kEnter);  // the byte interest shows its sign again
  ASSERT_TRUE(s.WaitFor("-5")) << s.Dump();
  // Changed in memory only; the comparison at the end shows that leaving without saving drops it.
  s.Retype("150");
  s.Keys(kRight);
  s.Keys(kRight);
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
  s.Keys(kDown);
  s.Keys(kDown);
  s.Keys(kEnter);  // Exit Without Save
  EXPECT_EQ(s.Finish(), 0);
  EXPECT_EQ(ReadBytes(dir / "Tolvane.Cfg"), saved);
}

TEST(SetdeskConfig, FillCharacterTakesTheFirstCharacterAndKeepsItOnEmptyOrEsc) {
  TempDir dir;
  SetdeskSession s(dir.path());
  Started(s);
  s.Keys(kLeft);
  s.Keys(kLeft);  // Other
  ASSERT_TRUE(s.WaitFor("No. Of Rob Attempts")) << s.Dump();
  s.Keys(kEnter);  // Fill Character
  ASSERT_TRUE(s.WaitFor("Enter character to be used to fill emply place values")) << s.Dump();
  // The box from column 54 of row 8; the field at column 56 of row 9.
  EXPECT_EQ(s.screen().CellText(8, 54), "█");
  EXPECT_EQ(s.screen().CellText(9, 56), "*");
  EXPECT_EQ(s.screen().ColourAt(9, 56).background, 9);
  // Ctrl-Y empties the field. Enter on the empty field must keep the old "*", since the record
  // needs some character here.
  s.Keys(kCtrlY);
  s.Keys(kEnter);  // emptied: unchanged
  EXPECT_FALSE(s.ScreenHas("Enter character to be used")) << s.Dump();  // the help line is cleared
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("Enter character to be used")) << s.Dump();
  EXPECT_EQ(s.screen().CellText(9, 56), "*");
  // The field holds one character and "*" already fills it, so this key does nothing. Retype
  // clears the field first, which is why the same character is accepted there.
  s.Keys("#");  // the field is full: ignored
  s.Retype("#");
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("Enter character to be used")) << s.Dump();
  EXPECT_EQ(s.screen().CellText(9, 56), "#");
  s.Keys(kCtrlY);
  s.Keys("x");
  s.Esc();  // left with Esc: unchanged
  s.Keys(kRight);
  s.Keys(kRight);
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
  SaveAndExit(s);
  // Offset 81 follows the 80-byte header and its end mark. It holds "#" and not "x": the later
  // entry was left with Esc.
  EXPECT_EQ(ReadBytes(dir / "Tolvane.Cfg")[81], '#');
}

TEST(SetdeskConfig, ProgramInfoAndDefaultColours) {
  TempDir dir;
  SetdeskSession s(dir.path());
  Started(s);
  // Up from the first entry wraps to Program Info, the last one.
  s.Keys(kUp);
  s.Keys(kEnter);  // Program Info
  ASSERT_TRUE(s.WaitFor("Tolvane v0.50  Program Information")) << s.Dump();
  EXPECT_TRUE(s.ScreenHas("Press a key to continue.."));
  s.Keys("x");
  for (int i = 0; i < 3; ++i) s.Keys(kLeft);  // File -> Account -> Other -> Colors
  ASSERT_TRUE(s.WaitFor("Default Settings")) << s.Dump();
  s.Keys(kEnter);  // Lines (Dark): Red
  ASSERT_TRUE(s.WaitFor("[Lines (Dark)] Select color you wish to use with cursor keys")) << s.Dump();
  // The stored colour is 1, so three steps down give 4, Red. Without a changed colour the reset
  // below would have nothing to undo.
  for (int i = 1; i < 4; ++i) s.Keys(kDown);
  s.Keys(kEnter);
  s.Keys(kLeft);
  s.Keys(kLeft);  // Toggles: Flashing Prompts off
  ASSERT_TRUE(s.WaitFor("Flashing Prompts   YES")) << s.Dump();
  s.Keys(kEnter);
  s.Keys(kRight);
  s.Keys(kRight);
  ASSERT_TRUE(s.WaitFor("Default Settings")) << s.Dump();
  // The highlight is on the first colour, so one step up wraps to Default Settings at the end of
  // the list.
  s.Keys(kUp);
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("Colors have now been reset to their original installation settings")) << s.Dump();
  EXPECT_TRUE(s.ScreenHas("Default color settings now being used - Press a key"));
  s.Keys("x");
  for (int i = 0; i < 3; ++i) s.Keys(kRight);
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
  SaveAndExit(s);
  // Only the fourteen colours went back; the toggle stays off.
  auto expected = DefaultConfigurationBytes(TodayText(), HomeLog(dir));
  // Byte 450 is FlashingPrompts, the first of the switches. All other bytes must equal a first
  // start's, including the colour that was set to Red.
  expected[450] = 0;
  EXPECT_EQ(ReadBytes(dir / "Tolvane.Cfg"), expected);
}

}  // namespace
