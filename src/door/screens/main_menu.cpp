/*
 * Paints the account screen and runs the loop that turns single keys into commands. MainMenu draws
 * the screen, then on each pass rewrites the session figures and the prompt line, waits for a
 * command key and hands it to CarryOut, whose result decides whether the screen must be drawn
 * again. The session's account, configuration and limits are read through Door at each drawing.
 * Everything is placed by absolute row and column, so the labels' widths and the positions used by
 * the figure writers have to change together.
 */
#include "door/screens/main_menu.h"

#include <string>
#include <string_view>

#include "door/account_write_back.h"
#include "door/door.h"
#include "door/screens/conventions.h"
#include "door/screens/menu_commands.h"
#include "door/screens/messages_screen.h"
#include "door/session_accounting.h"
#include "host/exit.h"
#include "host/path.h"
#include "records/text.h"

namespace door {

namespace {

constexpr int kWhite = 15;
constexpr int kDarkGrey = 8;

// Code page 437 frame characters.
constexpr char kDoubleTopLeft = '\xD5';      // ╒
constexpr char kDoubleTopRight = '\xB8';     // ╕
constexpr char kDoubleBottomLeft = '\xD4';   // ╘
constexpr char kDoubleBottomRight = '\xBE';  // ╛
constexpr char kDoubleLine = '\xCD';         // ═
constexpr char kSingleTopLeft = '\xDA';      // ┌
constexpr char kSingleTopRight = '\xBF';     // ┐
constexpr char kSingleBottomLeft = '\xC0';   // └
constexpr char kSingleBottomRight = '\xD9';  // ┘
constexpr char kSingleLine = '\xC4';         // ─
constexpr char kSide = '\xB3';               // │

// Counts the fill characters only; the corners make a frame 37 columns wide. Both titles are
// padded to exactly 35 characters so that their right side lines up with the corners.
constexpr int kFrameWidth = 35;

constexpr std::string_view kAccountTitle = "     User Account Information      ";
constexpr std::string_view kPoliciesTitle = "    Bank Policies & Limitations    ";

// Each label is padded to 28 characters, which puts the bracket of the empty field at column 29
// and its first digit at column 30, where WriteAccountFigures writes.
constexpr std::string_view kAccountLabels[] = {
    "    Time Balance            ", "    KByte Balance           ", "    Time Deposited Today    ",
    "    KBytes Deposited Today  ", "    Time Withdrawn Today    ", "    KBytes Withdrawn Today  ",
};
constexpr std::string_view kLimitLabels[] = {
    "Max Time Balance",      "Max KByte Balance",       "Max Time Deposit/Day",
    "Max KByte Deposit/Day", "Max Time Withdrawal/Day", "Max KByte Withdrawal/Day",
};
// Five blanks hold the largest 16-bit figure, 65535.
constexpr std::string_view kEmptyField = "[     ]";
constexpr std::string_view kChatMessage = "The SysOp Is Breaking Into Chat ...";

void At(Door& door, int column, int row) { door.io.MoveCursor(column, row); }

// Frame pieces alternate between the dark and the light line colour: the
// corners and sides dark, the runs between them light.
void FrameRow(Door& door, char left, char fill, char right) {
  ShowInColour(door, door.configuration.ColorLinesDark, std::string(1, left));
  ShowInColour(door, door.configuration.ColorLinesLight, std::string(kFrameWidth, fill));
  ShowInColour(door, door.configuration.ColorLinesDark, std::string(1, right));
}

void TitleRow(Door& door, std::string_view title) {
  ShowInColour(door, door.configuration.ColorLinesDark, std::string(1, kSide));
  // The title has its own background, so the colours are set directly here; ShowInColour would put
  // it on black.
  SetColours(door.screen, door.configuration.ColorHeaderText, door.configuration.ColorHeaderBackground);
  door.io.Write(title);
  ShowInColour(door, door.configuration.ColorLinesDark, std::string(1, kSide));
}

struct MenuEntry {
  char key;
  std::string_view rest;
};

void WriteEntry(Door& door, MenuEntry entry, bool offered) {
  if (!offered) {
    ShowInColour(door, kDarkGrey, std::string("(") + entry.key + ")" + std::string(entry.rest));
    return;
  }
  ShowInColour(door, kWhite, "(");
  ShowInColour(door, door.configuration.ColorHotKeys, std::string(1, entry.key));
  ShowInColour(door, kWhite, ")");
  ShowInColour(door, door.configuration.ColorMenuOptionText, entry.rest);
}

// A host that reads nothing back cannot take minutes or kbytes from the
// bank or give them to it.
bool TellerOffered(const Door& door) { return ReadsAllowanceBack(door.state.Host); }
// These tests serve twice, to grey out an entry when the screen is drawn and to refuse its key in
// CarryOut, so the two cannot disagree about the rule.
bool TransfersOffered(const Door& door) { return door.configuration.EnableTransfers != 0; }
bool BuyingOffered(const Door& door) { return door.configuration.EnableBuying != 0; }
bool RobberyOffered(const Door& door) {
  return door.configuration.EnableRobbing != 0 && door.account.RobberyAllowed != 0;
}

// Clearing starts at column 40, to the right of the left-hand panel, which ends at column 38. Both
// labels are 23 characters long, so the bracket falls on column 63 and the figure on column 64.
void WriteRemainingLine(Door& door, int row, std::string_view label, std::string_view unit) {
  At(door, 40, row);
  door.io.ClearToEndOfLine();
  ColourText(door.screen, label);
  ShowInColour(door, kWhite, kEmptyField);
  ColourText(door.screen, unit);
}

// WaitForCommand: the key that ends the wait, or 0 when a sysop chat asks
// for a redraw. Sysop keys are handled here and the wait goes on.
char WaitForCommand(Door& door) {
  for (;;) {
    doorkit::Key key = WaitForKey(door.screen);
    if (key.sysop_key()) {
      if (HandleSysopKey(door, key)) continue;
      if (key.scan == doorkit::kScanAltC) {
        SysopChat(door);
        return 0;
      }
      continue;
    }
    // An extended key's code is not a character and could otherwise pass for a command letter.
    if (key.extended) continue;
    char c = static_cast<char>(doorkit::UpperCaseKey(key.code));
    // Other keys are dropped without a sign. The result 0 for a redraw cannot clash with a
    // command, as it is not in this list.
    if (std::string_view("DWTBUSR$MQ").find(c) != std::string_view::npos) return c;
  }
}

// CarryOut: one command; true when it left the account screen.
bool CarryOut(Door& door, char command) {
  switch (command) {
    case 'D':
      if (TellerOffered(door)) DepositCommand(door);
      return false;
    case 'W':
      if (TellerOffered(door)) WithdrawCommand(door);
      return false;
    case 'T':
      // The key of a greyed entry does nothing: false keeps the screen as it stands, and the
      // menu's next pass only rewrites the figures and the prompt.
      if (!TransfersOffered(door)) return false;
      TransferScreen(door);
      return true;
    case 'B':
      if (!BuyingOffered(door)) return false;
      BuyingScreen(door);
      return true;
    case 'R':
      if (!RobberyOffered(door)) return false;
      RobberyScreen(door);
      return true;
    case 'M':
      MessageScreen(door);
      return true;
    case 'U':
      UserListing(door);
      return true;
    case '$':
      BankBookListing(door);
      return true;
    case 'S':
      BankStatistics(door);
      return true;
    // MainMenu settles Q and 0 before calling, and every other key WaitForCommand returns has its
    // case above.
    default:
      return false;
  }
}

}  // namespace

// Frames, labels and empty fields go down first and the figures are written over them. The two
// session fields stay blank here until WriteSessionFigures fills them.
void DrawAccountScreen(Door& door) {
  const records::ConfigurationRecord& c = door.configuration;
  door.io.EmptyOutputBuffer();
  // Keys typed before the redraw are discarded, so a leftover one is not taken as a command.
  door.io.EmptyInputBuffer();
  ScreenBanner(door.screen);

  At(door, 1, 5);
  ShowInColour(door, c.ColorLinesDark, " ");
  FrameRow(door, kDoubleTopLeft, kDoubleLine, kDoubleTopRight);
  At(door, 42, 5);
  FrameRow(door, kSingleTopLeft, kSingleLine, kSingleTopRight);
  At(door, 1, 6);
  ShowInColour(door, c.ColorLinesDark, " ");
  TitleRow(door, kAccountTitle);
  At(door, 1, 7);
  ShowInColour(door, c.ColorLinesDark, " ");
  FrameRow(door, kDoubleBottomLeft, kDoubleLine, kDoubleBottomRight);
  At(door, 42, 7);
  FrameRow(door, kSingleBottomLeft, kSingleLine, kSingleBottomRight);

  for (int i = 0; i < 6; ++i) {
    At(door, 1, 8 + i);
    ShowInColour(door, c.ColorInformationText, kAccountLabels[i]);
    ShowInColour(door, kWhite, kEmptyField);
  }
  At(door, 42, 8);
  FrameRow(door, kSingleTopLeft, kSingleLine, kSingleTopRight);
  At(door, 42, 10);
  FrameRow(door, kSingleBottomLeft, kSingleLine, kSingleBottomRight);

  At(door, 42, 12);
  FrameRow(door, kDoubleTopLeft, kDoubleLine, kDoubleTopRight);
  At(door, 42, 13);
  TitleRow(door, kPoliciesTitle);
  At(door, 42, 14);
  FrameRow(door, kDoubleBottomLeft, kDoubleLine, kDoubleBottomRight);

  const MenuEntry rows[5][2] = {
      {{'D', "eposit"}, {'W', "ithdraw"}},
      {{'S', "tats"}, {'R', "ob User/Bank"}},
      {{'T', "ransfer"}, {'B', "uy Time/KBytes"}},
      {{'$', "Bank Book"}, {'M', "essage to User"}},
      {{'U', "ser Listing"}, {'Q', "uit"}},
  };
  // Keys without a test of their own are always offered.
  auto offered = [&](char key) {
    if (key == 'D' || key == 'W') return TellerOffered(door);
    if (key == 'T') return TransfersOffered(door);
    if (key == 'B') return BuyingOffered(door);
    if (key == 'R') return RobberyOffered(door);
    return true;
  };
  for (int i = 0; i < 5; ++i) {
    At(door, 5, 15 + i);
    WriteEntry(door, rows[i][0], offered(rows[i][0].key));
    At(door, 21, 15 + i);
    WriteEntry(door, rows[i][1], offered(rows[i][1].key));
  }
  for (int i = 0; i < 6; ++i) {
    // Right-aligns the labels against column 70: "Max Time Balance" has 16 characters, starts at
    // column 54 and ends at 69, so the bracket is at 70 and the figure at 71.
    At(door, 70 - static_cast<int>(kLimitLabels[i].size()), 15 + i);
    ShowInColour(door, c.ColorInformationText, kLimitLabels[i]);
    ShowInColour(door, kWhite, kEmptyField);
  }

  WriteAccountFigures(door);
  const records::SessionLimits& l = door.state.SessionLimits;
  // The order must match kLimitLabels, since both are walked by the same row index.
  const uint16_t limits[] = {l.MaxTimeBalance,        l.MaxKbyteBalance,         l.MaxTimeDepositPerDay,
                             l.MaxKbyteDepositPerDay, l.MaxTimeWithdrawalPerDay, l.MaxKbyteWithdrawalPerDay};
  for (int i = 0; i < 6; ++i) {
    At(door, 71, 15 + i);
    NumberField(door.screen, limits[i]);
  }

  WriteRemainingLine(door, 6, "    Time Remaining   : ", " Mins");
  WriteRemainingLine(door, 9, "    KBytes Remaining : ", " Kbytes");
}

void WriteAccountFigures(Door& door) {
  const records::UserAccount& a = door.account;
  // The order must match kAccountLabels; figure i belongs to row 8 + i.
  const uint16_t figures[] = {a.TimeBalance,          a.KbyteBalance,       a.TimeDepositedToday,
                              a.KbytesDepositedToday, a.TimeWithdrawnToday, a.KbytesWithdrawnToday};
  for (int i = 0; i < 6; ++i) {
    At(door, 30, 8 + i);
    NumberField(door.screen, figures[i]);
  }
}

void WriteSessionFigures(Door& door) {
  At(door, 64, 6);
  NumberField(door.screen, door.state.SessionTimeLeft);
  At(door, 64, 9);
  NumberField(door.screen, door.state.SessionKbytesLeft);
}

void WritePromptLine(Door& door) {
  const records::ConfigurationRecord& c = door.configuration;
  // The clock is read once, so time and date belong to the same moment even around midnight.
  host::DateTime now = door.clock.Now();
  At(door, 1, 22);
  door.io.ClearToEndOfLine();
  ColourText(door.screen, "Make A Transaction ");
  ShowInColour(door, c.ColorHotKeys, "[");
  ShowInColour(door, c.ColorMenuOptionText, records::ClockText(now));
  ShowInColour(door, c.ColorHotKeys, "] [");
  ShowInColour(door, c.ColorMenuOptionText, records::DayMonthText(now));
  ShowInColour(door, c.ColorHotKeys, "] ");
  ShowInColour(door, kDarkGrey, ": ");
  // Other screens, such as the transfer screen, save a position of their own, so this one is saved
  // anew on every pass.
  SaveCursor(door.screen);
}

void SysopChat(Door& door) {
  At(door, 1, 22);
  door.io.ClearToEndOfLine();
  ColourText(door.screen, kChatMessage, 79);
  // Without a chat program only the message is shown; WaitForCommand still asks for a redraw
  // afterwards.
  if (door.configuration.ExternalChat.empty()) return;

  // EXITINFO.BBS for the chat program, with the account saved in step so
  // that a line dropped during the chat leaves the two agreeing. Other
  // hosts have no such file; the account is saved all the same.
  const bool exit_file = door.exit_file.is_open();
  // The save comes before the close because it also brings EXITINFO.BBS up to date.
  SaveCallerAccount(door);
  CloseExitInformation(door);
  // The chat program may leave another current directory, while files such as the network list are
  // looked for in the current one, so the directory is noted and restored.
  std::string noted = host::CurrentDirectory();
  (void)RunFromDoor(door, door.configuration.ExternalChat.str());
  if (const host::FileResult back = host::ChangeDirectory(noted); !back.Ok()) host::IoErrorStop(back);
  // Reopened only if it was open before; the flag had to be taken ahead of the close.
  if (exit_file) OpenExitInformation(door);
  RefreshTimeFigure(door);
  RefreshKbyteFigure(door);
}

void MainMenu(Door& door) {
  for (;;) {
    DrawAccountScreen(door);
    bool redraw = false;
    while (!redraw) {
      WriteSessionFigures(door);
      WritePromptLine(door);
      char command = WaitForCommand(door);
      if (command == 'Q') return;
      // After a chat the command is 0 and CarryOut is skipped. D, W and refused commands give
      // false and stay in the inner loop, which spares the caller a full repaint.
      redraw = command == 0 || CarryOut(door, command);
    }
  }
}

}  // namespace door
