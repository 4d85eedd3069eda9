/*
 * Loads the configuration record into memory, lets the sysop change it through pull-down menus,
 * and writes it back when a save is chosen. OpenConfiguration yields the record with its open
 * file, and ConfigurationEditor hands that one object to the menus, which edit its fields
 * directly. An edit therefore counts at once in memory but reaches the disk only through
 * SaveConfiguration, called from the File menu. Each menu loops until its pull-down returns 0,
 * which leads back to the menu bar; the editor itself is left by the exception that ThankYouScreen
 * throws.
 */
#include "setup/config_editor.h"

#include <array>

#include "host/exit.h"
#include "host/path.h"
#include "host/whole_file.h"
#include "records/configuration_file.h"
#include "records/identity.h"
#include "records/text.h"
#include "setup/account_manager.h"
#include "setup/file_rewrite.h"
#include "setup/limits_manager.h"
#include "setup/ra_import.h"
#include "setup/top_menu.h"

namespace setup {

using screen::Attribute;

namespace {

const std::string kProgram(records::ProgramName);
const std::string kVersion(records::VersionText);

}  // namespace

// A size that cannot be read counts as WrongSize, so Present means that the file had exactly one
// record's length at that moment. The contents are not looked at.
ConfigurationFileCheck CheckConfigurationFile() {
  if (!host::FileExists(kConfigurationFileName)) return ConfigurationFileCheck::Missing;
  auto size = host::FileSize(kConfigurationFileName);
  if (!size || *size != records::ConfigurationRecord::kSize) return ConfigurationFileCheck::WrongSize;
  return ConfigurationFileCheck::Present;
}

// Without texts to import the record keeps what it had, so the caller fills in the defaults first.
// Only memory changes here: OpenConfiguration has to call this before Encode for the texts to
// reach the new file.
void RaImport(records::ConfigurationRecord& record) {
  auto texts = ReadConfigRa();
  if (!texts) return;
  record.ExternalChat = texts->external_chat;
  record.BbsName = texts->bbs_name;
  record.SysOpName = texts->sysop_name;
  record.MessagePath = texts->message_path;
}

// With a field of 58 cells and a log name of 11 characters, the home path may take 47 characters
// including its separator: 47 + 11 = 58 is kept whole, while 48 + 11 = 59 falls back to the bare
// name.
std::string ProposedLogPath(std::string_view home) {
  const std::string log = "TOLVANE.LOG";
  if (home.empty()) return log;
  std::string absolute = host::AppendSeparator(home) + log;
  // Only a path the Logfile Path editor shows whole: a longer one would be
  // cut the first time the sysop takes the field with Enter.
  return absolute.size() <= kLogfileFieldLength ? absolute : log;
}

// Defaults are built only when no file has the name, so an existing configuration is not
// overwritten here. The failures tested on the way end in IoErrorStop, so a caller that gets a
// result has an open file and a filled record.
OpenedConfiguration OpenConfiguration(host::Clock& clock) {
  OpenedConfiguration c;
  constexpr size_t kSize = records::ConfigurationRecord::kSize;
  if (host::FileExists(kConfigurationFileName)) {
    int error = 0;
    auto file = host::RecordFile::TryOpen(kConfigurationFileName, kSize, host::Access::ReadWrite, &error);
    // A file the sysop may not write can still be looked at; saving it
    // then says why it failed.
    if (!file && (error == EACCES || error == EPERM || error == EROFS))
      file = host::RecordFile::TryOpen(kConfigurationFileName, kSize, host::Access::ReadOnly, &error);
    // The number reported is the last attempt's: the read-only one if it was made, else the first.
    // IoErrorStop must not return, because the next line dereferences file.
    if (!file) host::IoErrorStop("open", host::HostPath(kConfigurationFileName), error);
    c.file = std::move(*file);
    // The size was tested before; a file changed since then is still
    // refused rather than read short.
    if (c.file.file().Size() != kSize) host::IoErrorStop("read", c.file.name(), EIO);
    c.record = records::ReadConfiguration(c.file);
    return c;
  }
  c.record = records::DefaultConfiguration(clock.Now());
  c.record.LogfilePath = ProposedLogPath(host::CurrentDirectory());
  RaImport(c.record);
  // Created whole or not at all: a file cut short by a full disk would
  // read as a version conflict, whose advice wipes every account.
  auto bytes = c.record.Encode();
  const host::FileResult created = host::CreateWholeFile(kConfigurationFileName, bytes);
  if (!created.Ok()) host::IoErrorStop(created);
  // CreateWholeFile hands back only a result, so the new file is opened here for the handle that
  // the caller keeps. The record is not read again, as the bytes on disk were encoded from it.
  c.file = host::RecordFile::Open(kConfigurationFileName, kSize, host::Access::ReadWrite);
  return c;
}

host::FileResult SaveConfiguration(OpenedConfiguration& c) {
  constexpr size_t kSize = records::ConfigurationRecord::kSize;
  const std::string path = host::HostPath(kConfigurationFileName);
  int error = 0;
  // Opened by its name: a program that replaced the file meanwhile must
  // find the save in the file it reads.
  auto file = host::BinaryFile::TryOpen(kConfigurationFileName, host::Access::ReadWrite, &error);
  if (!file) return host::FileResult::Failure(error, "open", path);
  // Taken before the date is read and held until the function returns, so a program that honours
  // the lock cannot change the file between that read and the write.
  host::FileLock lock(*file);
  // The daily maintenance's date is the door's: the one on disk is kept, so
  // a save from a session opened before the maintenance cannot make it run
  // (and pay the interest) again.
  if (file->Size() == kSize) {
    // Only the date is taken from the disk; every other field goes out as this session holds it.
    // If the session was opened with the 10th and the maintenance has since stored the 11th, the
    // 11th is written back. A file of another size offers no record to decode, so the date in
    // memory is used.
    records::ConfigurationRecord::Bytes fresh{};
    file->ReadAt(0, fresh);
    c.record.LastMaintenanceDate = records::ConfigurationRecord::Decode(fresh).LastMaintenanceDate;
  }
  auto bytes = c.record.Encode();
  if (const host::FileResult written = file->TryWriteAt(0, bytes); !written.Ok())
    return host::FileResult::Failure(written.ErrorNumber(), "write", path);
  // Success is reported only after the sync, so "Save & Exit" does not end the program while the
  // bytes have merely been handed to the system.
  if (const host::FileResult synced = file->TrySync(); !synced.Ok())
    return host::FileResult::Failure(synced.ErrorNumber(), "sync", path);
  return host::FileResult::Done();
}

// ---- Screens ---------------------------------------------------------------

namespace {

// Our block logo: '#' full block, '^' upper half, '_' lower half.
constexpr std::array<const char*, 7> kLogo = {
    "#######  ^#####^  ##       ##   ##   ^###^   ##   ##  #######",
    "  ###    ##   ##  ##       ##   ##  ##   ##  ###  ##  ##     ",
    "  ###    ##   ##  ##       ##   ##  ##   ##  #### ##  ##     ",
    "  ###    ##   ##  ##       ^## ##^  #######  ## ####  #####  ",
    "  ###    ##   ##  ##        ## ##   ##   ##  ##  ###  ##     ",
    "  ###    ##   ##  ##         ###    ##   ##  ##   ##  ##     ",
    "  ###    _#####_  #######     #     ##   ##  ##   ##  #######",
};
// One colour for each row of kLogo, from bright white at the top to blue at the bottom.
// TitleScreen indexes both arrays by the same row, so they must keep the same length.
constexpr std::array<int, 7> kLogoColours = {15, 15, 11, 11, 9, 9, 1};

}  // namespace

void TitleScreen(Desk& desk) {
  auto& s = desk.screen();
  UseWholeScreen(desk);
  s.SetAttribute(Attribute(15, 0));
  s.ClearWindow();
  s.SetCursor({1, 1});
  SetupRule(desk, 80);
  s.FillRun(2, 1, 1, 80, ' ', Attribute(15, 1));
  s.SetCursor({3, 1});
  SetupRule(desk, 80);
  for (size_t r = 0; r < kLogo.size(); ++r) {
    uint8_t attribute = Attribute(kLogoColours[r], 0);
    int column = 12;
    for (const char* p = kLogo[r]; *p; ++p, ++column) {
      // The codes are the block shapes of code page 437, and any other character becomes a blank.
      // The 61 characters of a row run from column 12 to column 72, and the seven rows fill screen
      // rows 7 to 13.
      uint8_t c = *p == '#' ? 219 : *p == '^' ? 223 : *p == '_' ? 220 : ' ';
      s.Put(7 + static_cast<int>(r), column, screen::Cell{c, attribute});
    }
  }
  s.SetCursor({16, 21});
  s.SetAttribute(Attribute(15, 0));
  LocalColourText(desk, " " + kProgram + "; Configuration Utility " + kVersion + " ");
  s.FillRun(24, 1, 1, 80, 223, Attribute(1, 0));
}

void ProgramInfoScreen(Desk& desk) {
  auto& s = desk.screen();
  HelpLine(desk, kProgram + " v" + kVersion);
  UseWholeScreen(desk);
  ShadowedBox(desk, 10, 16, 14, 60);
  // The box covers rows 10 to 23 and columns 16 to 75, so this is the inside of its frame. It is
  // 74 - 17 + 1 = 58 columns wide, the length the rule below needs to fill a row exactly; a change
  // to the box has to change both.
  ConfineWriting(desk, 11, 17, 22, 74, false);
  s.SetAttribute(Attribute(15, 0));
  LocalColourText(desk, std::string(12, ' ') + kProgram + " v" + kVersion + " Program Information");
  LineBreak(desk);
  SetupRule(desk, 58);  // fills the row; the cursor wraps to the next one
  const std::string lines[] = {
      " Release date: 20 December 2026",
      "",
      " Version " + kVersion + "is the first released version of the bank.",  // the version ends in its blank
      " Please send your feature requests, any problems you find",
      " and your comments through your usual network support",
      " conference; every report helps the next release.",
      "",
  };
  for (const std::string& line : lines) {
    s.SetAttribute(Attribute(15, 0));
    LocalColourText(desk, line);
    LineBreak(desk);
  }
  LocalColourText(desk, " Press a key to continue..");
  desk.WaitKey();
  UseWholeScreen(desk);
}

std::string ThankYouText() { return "Thank you for using " + kProgram + " v" + kVersion + " Sysop Configuration Utility"; }

void ThankYouScreen(Desk& desk) {
  auto& s = desk.screen();
  ShowCursor(desk);
  UseWholeScreen(desk);
  s.SetAttribute(Attribute(7, 0));
  s.ClearWindow();
  LineBreak(desk);
  LocalColourText(desk, ThankYouText());
  LineBreak(desk);
  BrightBackgroundMode(desk, false);
  desk.io().Finish(s);
  // Set before the throw, since nothing after it runs: whoever catches ProgramExit finds the
  // closing line in desk.
  desk.farewell = {"", ThankYouText()};
  throw host::ProgramExit(0);
}

// ---- The top menu ----------------------------------------------------------

namespace {

// EditTextSetting: the path and name editors.
template <size_t N>
void EditTextSetting(Desk& desk, std::string_view help, bool wide, std::string_view title, size_t field_length,
                     records::CountedString<N>& setting, bool capitals) {
  HelpLine(desk, help);
  if (wide)
    WideDialog(desk, title);
  else
    NarrowDialog(desk, title);
  LineBreak(desk);
  desk.screen().Write(" ");
  // The editor works on a std::string copy, because the setting is a counted string inside the
  // record. Its return value is not used: whatever the copy holds afterwards is stored.
  std::string text = setting.str();
  FieldEditor(desk, text, kFieldFillCharacter, field_length, kFieldTextColour, kFieldFillColour);
  // Also a text left with Esc is stored again in capitals.
  setting = capitals ? records::Capitals(text) : text;
  UseWholeScreen(desk);
}

// SaveOrSay: the save; a failure is told in the failure box, and the
// edits stay in memory for another try.
bool SaveOrSay(Desk& desk, OpenedConfiguration& c) {
  const host::FileResult saved = SaveConfiguration(c);
  if (saved.Ok()) return true;
  FileFailureBox(desk, kConfigurationFileName, saved.Text());
  return false;
}

void FileMenu(Desk& desk, OpenedConfiguration& c) {
  const std::vector<std::string> entries = {"Save & Exit", "Save Without Exit", "Exit Without Save",
                                            "Limits Manager", "Program Info"};
  // Remembers the last choice so that the pull-down opens on it again; the other menus keep their
  // current in the same way.
  int current = 1;
  for (;;) {
    int choice = TopPullDown(desk, 1, current, entries);
    if (choice == 0) return;
    current = choice;
    switch (choice) {
      case 1:
        // Never ends with the edits unsaved.
        if (SaveOrSay(desk, c)) ThankYouScreen(desk);
        break;
      case 2:
        SaveOrSay(desk, c);
        break;
      case 3:
        // ThankYouScreen throws and never returns, so control cannot run on into the Limits
        // Manager and no break is needed.
        ThankYouScreen(desk);
      case 4:
        LimitsManager(desk);
        break;
      case 5:
        ProgramInfoScreen(desk);
        break;
    }
  }
}

void PathsMenu(Desk& desk, OpenedConfiguration& c) {
  const std::vector<std::string> entries = {"External Chat", "Logfile Path"};
  int current = 1;
  for (;;) {
    int choice = TopPullDown(desk, 2, current, entries);
    if (choice == 0) return;
    current = choice;
    if (choice == 1)
      EditTextSetting(desk, "Enter path & filename of External Chat Utility", true, "Chatter", 68,
                      c.record.ExternalChat, true);
    else
      EditTextSetting(desk, "Enter path and filename of the Tolvane Log", false, "Logfile", kLogfileFieldLength, c.record.LogfilePath,
                      true);
  }
}

void TogglesMenu(Desk& desk, OpenedConfiguration& c) {
  auto& r = c.record;
  // Each label stands beside a pointer to its field, so the entry shown and the byte flipped
  // cannot drift apart when the list is reordered.
  const std::array<std::pair<const char*, uint8_t*>, 5> toggles = {{
      {"Flashing Prompts   ", &r.FlashingPrompts},
      {"Enable Robbing     ", &r.EnableRobbing},
      {"Enable Transfers   ", &r.EnableTransfers},
      {"Enable T/K Buying  ", &r.EnableBuying},
      {"Show Success Rate  ", &r.ShowSuccessRate},
  }};
  int current = 1;
  for (;;) {
    // Built anew on every pass, so that YES or NO shows the value just flipped.
    std::vector<std::string> entries;
    for (const auto& [label, value] : toggles) entries.push_back(std::string(label) + (*value ? "YES" : "NO"));
    int choice = TopPullDown(desk, 3, current, entries);
    if (choice == 0) return;
    current = choice;
    // Choices count from 1, as 0 means leaving the menu. Any nonzero byte counts as YES and is
    // flipped to 0, and 0 becomes 1: a stored 5 goes to 0 and, when chosen again, to 1.
    uint8_t& value = *Chosen(toggles, choice).second;
    value = value ? 0 : 1;
  }
}

void NamesMenu(Desk& desk, OpenedConfiguration& c) {
  const std::vector<std::string> entries = {"BBS Name", "SysOp Name"};
  int current = 1;
  for (;;) {
    int choice = TopPullDown(desk, 4, current, entries);
    if (choice == 0) return;
    current = choice;
    if (choice == 1)
      EditTextSetting(desk, "Enter the name of your Bulletin Board System", false, "BBS Name", 58, c.record.BbsName,
                      false);
    else
      EditTextSetting(desk, "Enter the SysOp's name", false, "SysOp Name", 58, c.record.SysOpName, false);
  }
}

// The order is the colour number: the first name is colour 1 and the fifteenth is colour 15.
// Black, number 0, has no name here, so ColourPicker has to treat it apart.
const std::vector<std::string> kColourNames = {"Blue",      "Green",      "Cyan",      "Red",      "Magenta",
                                               "Brown",     "LightGray",  "DarkGray",  "LightBlue", "LightGreen",
                                               "LightCyan", "LightRed",   "LightMagenta", "Yellow", "White"};

void ColourPicker(Desk& desk, const std::string& label, uint8_t& colour, bool header_background) {
  HelpLine(desk, "[" + label + "] Select color you wish to use with cursor keys");
  UseWholeScreen(desk);
  int count = header_background ? 8 : 15;
  ColourSwatch(desk, count);
  std::vector<std::string> names(kColourNames.begin(), kColourNames.begin() + count);
  // The header background has no black entry: a stored 0 shows as, and is
  // chosen through, the eighth entry.
  int current = colour;
  // For the header background a stored 0 opens the list on entry 8, and taking entry 8 stores 0
  // again, while taking entry 4 stores 4.
  if (header_background && colour == 0) current = 8;
  // A value without an entry, such as 0 for a text colour or 12 for the header background, opens
  // on the first name. Leaving the list returns 0 and keeps the stored value.
  if (current < 1 || current > count) current = 1;
  int choice = ListPicker(desk, current, names, MenuLayout::At(19, 6, 12));
  if (choice == 0) return;
  colour = header_background && choice == 8 ? 0 : static_cast<uint8_t>(choice);
}

void ColorsMenu(Desk& desk, OpenedConfiguration& c) {
  auto& r = c.record;
  // The order matters: the fourth pair must stay the header background, because choice == 4 below
  // selects the eight-colour list. The count 14 is also the limit that tells a colour from
  // "Default Settings", which is entry 15.
  const std::array<std::pair<const char*, uint8_t*>, 14> colours = {{
      {"Lines (Dark)", &r.ColorLinesDark},
      {"Lines (Light)", &r.ColorLinesLight},
      {"Header Text", &r.ColorHeaderText},
      {"Header Background", &r.ColorHeaderBackground},
      {"Fill Character", &r.ColorFillCharacter},
      {"Numbers", &r.ColorNumbers},
      {"Information Text", &r.ColorInformationText},
      {"Menu Option Text", &r.ColorMenuOptionText},
      {"Hot Keys", &r.ColorHotKeys},
      {"Str.Punctuation", &r.ColorStrPunctuation},
      {"Str.Numbers", &r.ColorStrNumbers},
      {"Str.UpperCase", &r.ColorStrUpperCase},
      {"Str.LowerCase", &r.ColorStrLowerCase},
      {"Str.High Bit", &r.ColorStrHighBit},
  }};
  std::vector<std::string> entries;
  for (const auto& [label, value] : colours) entries.push_back(label);
  entries.push_back("Default Settings");
  int current = 1;
  for (;;) {
    int choice = TopPullDown(desk, 5, current, entries);
    if (choice == 0) return;
    current = choice;
    if (choice <= 14) {
      ColourPicker(desk, Chosen(colours, choice).first, *Chosen(colours, choice).second, choice == 4);
      continue;
    }
    // Takes effect in memory at once, without a question. The file keeps its old colours until a
    // save, so "Exit Without Save" drops the reset.
    records::RestoreDefaultColours(r);
    HelpLine(desk, "Default color settings now being used - Press a key");
    WideDialog(desk, "");
    LineBreak(desk);
    LocalColourText(desk, "  Colors have now been reset to their original installation settings");
    desk.WaitKey();
    UseWholeScreen(desk);
  }
}

void OtherMenu(Desk& desk, OpenedConfiguration& c) {
  auto& r = c.record;
  const std::vector<std::string> entries = {"Fill Character  ", "Daily Time Interest", "Daily Byte Interest",
                                            "Success Rate %", "No. Of Rob Attempts"};
  int current = 1;
  for (;;) {
    int choice = TopPullDown(desk, 6, current, entries);
    if (choice == 0) return;
    current = choice;
    switch (choice) {
      case 1: {
        HelpLine(desk, "Enter character to be used to fill emply place values");
        UseWholeScreen(desk);
        ShadowedBox(desk, 8, 54, 3, 5);
        desk.screen().SetCursor({9, 56});
        std::string text(1, static_cast<char>(r.FillCharacter));
        // Unlike the text settings, the character is stored only when the editor returns true. The
        // test for an empty text matters too: its text[0] would put a 0 byte into the record.
        if (FieldEditor(desk, text, kFieldFillCharacter, 1, kFieldTextColour, kFieldFillColour) && !text.empty())
          r.FillCharacter = static_cast<uint8_t>(text[0]);
        HelpLine(desk, "");
        break;
      }
      case 2:
        PercentBox(desk, r.DailyTimeInterest, choice);
        break;
      case 3:
        PercentBox(desk, r.DailyByteInterest, choice);
        break;
      case 4:
        NumberBox(desk, r.RobSuccessRate);
        break;
      case 5:
        NumberBox(desk, r.RobAttemptLimit);
        break;
    }
  }
}

}  // namespace

void ConfigurationEditor(Desk& desk, OpenedConfiguration& c) {
  TitleScreen(desk);
  desk.SaveSnapshot();
  for (;;) {
    // Puts back the picture saved on the previous pass just after the menu bar was drawn, which
    // clears away what the last menu left on the screen. On the first pass it is the title screen
    // saved above.
    desk.RestoreSnapshot();
    UseWholeScreen(desk);
    HelpLine(desk, "");
    HideCursor(desk);
    MenuBar(desk, kTopItems, 1, 2, desk.current_top_item);
    desk.SaveSnapshot();
    // Read only after MenuBar has returned. Any item outside 1 to 6 opens the account manager, and
    // a menu that returns leads round to the bar again, as the loop has no exit of its own.
    switch (desk.current_top_item) {
      case 1:
        FileMenu(desk, c);
        break;
      case 2:
        PathsMenu(desk, c);
        break;
      case 3:
        TogglesMenu(desk, c);
        break;
      case 4:
        NamesMenu(desk, c);
        break;
      case 5:
        ColorsMenu(desk, c);
        break;
      case 6:
        OtherMenu(desk, c);
        break;
      default:
        AccountManager(desk);
        break;
    }
  }
}

}  // namespace setup
