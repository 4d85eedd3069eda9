// The account screen, the command loop, the status line and the sysop keys,
// driven in-process by a scripted caller on a fake clock and read back
// through libvterm.

#include <gtest/gtest.h>

#include "door_fixture.h"
#include "records/user_file.h"

#include <sys/stat.h>

namespace door_testing {
namespace {

using testing_support::VtermColour;
using testing_support::VtermScreen;

constexpr const char* kUp = "\x1b[A";
constexpr const char* kDown = "\x1b[B";
constexpr const char* kPageUp = "\x1b[5~";
constexpr const char* kPageDown = "\x1b[6~";
constexpr const char* kAltC = "\x1b" "c";

// Before: the bytes up to the nth screen clear (1-based), to see a screen
// that a later one replaced.
std::string Before(const std::string& output, size_t nth_clear) {
  size_t at = 0;
  for (size_t i = 0; i < nth_clear; ++i) {
    at = output.find("\x1b[2J", i ? at + 1 : 0);
    if (at == std::string::npos) return output;
  }
  return output.substr(0, at);
}

records::UserAccount AnnsAccount() {
  records::UserAccount a = records::NewDoorAccount("Ann Smith", 10, true);
  a.TimeBalance = 7;
  a.KbyteBalance = 12345;
  a.TimeDepositedToday = 0;
  a.KbytesDepositedToday = 250;
  a.TimeWithdrawnToday = 3;
  a.KbytesWithdrawnToday = 40;
  return a;
}

class MainMenuTest : public ::testing::Test {
 protected:
  void Start(const Caller& caller = Caller()) {
    caller_ = caller;
    board_.WriteFiles(caller);
    board_.AddAccount(account_);
  }
  DoorBoard board_;
  Caller caller_;
  records::UserAccount account_ = AnnsAccount();
};

TEST_F(MainMenuTest, AccountScreenRowsFiguresAndFrames) {
  Start();
  board_.caller.Idle(200).HangUp();
  EXPECT_EQ(board_.Run(), 0);
  VtermScreen s;
  board_.FeedCallerScreen(s);

  EXPECT_EQ(s.RowText(5), " ╒═══════════════════════════════════╕   ┌───────────────────────────────────┐");
  EXPECT_EQ(s.RowText(6),
            " │     User Account Information      │     Time Remaining   : [***40] Mins");
  EXPECT_EQ(s.RowText(7), " ╘═══════════════════════════════════╛   └───────────────────────────────────┘");
  EXPECT_EQ(s.RowText(8), "    Time Balance            [****7]      ┌───────────────────────────────────┐");
  EXPECT_EQ(s.RowText(9), "    KByte Balance           [12345]        KBytes Remaining : [**100] Kbytes");
  EXPECT_EQ(s.RowText(10), "    Time Deposited Today    [****0]      └───────────────────────────────────┘");
  EXPECT_EQ(s.RowText(11), "    KBytes Deposited Today  [**250]");
  EXPECT_EQ(s.RowText(12), "    Time Withdrawn Today    [****3]      ╒═══════════════════════════════════╕");
  EXPECT_EQ(s.RowText(13), "    KBytes Withdrawn Today  [***40]      │    Bank Policies & Limitations    │");
  EXPECT_EQ(s.RowText(14), "                                         ╘═══════════════════════════════════╛");
  EXPECT_EQ(s.RowText(15), "    (D)eposit       (W)ithdraw                       Max Time Balance[**300]");
  EXPECT_EQ(s.RowText(16), "    (S)tats         (R)ob User/Bank                 Max KByte Balance[**900]");
  EXPECT_EQ(s.RowText(17), "    (T)ransfer      (B)uy Time/KBytes            Max Time Deposit/Day[***60]");
  EXPECT_EQ(s.RowText(18), "    ($)Bank Book    (M)essage to User           Max KByte Deposit/Day[**500]");
  EXPECT_EQ(s.RowText(19), "    (U)ser Listing  (Q)uit                    Max Time Withdrawal/Day[***45]");
  EXPECT_EQ(s.RowText(20), "                                             Max KByte Withdrawal/Day[**400]");
  EXPECT_EQ(s.RowText(22).substr(0, 40), "Make A Transaction [10:00:01] [05-Jan] :");
  // The banner sits above it.
  EXPECT_NE(s.RowText(2).find("Tolvane"), std::string::npos);

  const records::ConfigurationRecord& c = board_.configuration;
  // A balance of 7: four fill characters in their colour, then the digit.
  for (int col = 30; col < 34; ++col) EXPECT_EQ(s.ColourAt(8, col).foreground, c.ColorFillCharacter) << col;
  EXPECT_EQ(s.ColourAt(8, 34).foreground, c.ColorNumbers);
  EXPECT_EQ(s.ColourAt(8, 29).foreground, 15);  // "[" in white
  EXPECT_EQ(s.ColourAt(8, 5).foreground, c.ColorInformationText);
  // Title rows in the header colours.
  EXPECT_EQ(s.ColourAt(6, 10), (VtermColour{c.ColorHeaderText, c.ColorHeaderBackground, true, false}));
  EXPECT_EQ(s.ColourAt(13, 50).background, c.ColorHeaderBackground);
  // Frames: corners dark, runs light.
  EXPECT_EQ(s.ColourAt(5, 2).foreground, c.ColorLinesDark);
  EXPECT_EQ(s.ColourAt(5, 3).foreground, c.ColorLinesLight);
  // Menu entries: "(" white, key in hot-key colour, the word in option colour.
  EXPECT_EQ(s.ColourAt(15, 5).foreground, 15);
  EXPECT_EQ(s.ColourAt(15, 6).foreground, c.ColorHotKeys);
  EXPECT_EQ(s.ColourAt(15, 8).foreground, c.ColorMenuOptionText);
  // Prompt line: brackets in hot-key colour, the clock in option colour,
  // ": " in dark grey.
  EXPECT_EQ(s.ColourAt(22, 20).foreground, c.ColorHotKeys);
  EXPECT_EQ(s.ColourAt(22, 21).foreground, c.ColorMenuOptionText);
  EXPECT_EQ(s.ColourAt(22, 40).foreground, 8);
}

TEST_F(MainMenuTest, EntriesWhoseConditionFailsAreGreyAndTheirKeysDoNothing) {
  struct Case {
    bool transfers, buying, robbing, caller_allows_robbery;
    bool t_grey, b_grey, r_grey;
  } cases[] = {
      {true, true, true, true, false, false, false},
      {false, true, true, false, true, false, true},  // robbery on but the caller opted out
      {true, false, false, true, false, true, true},  // robbery off whatever the account says
  };
  for (const Case& c : cases) {
    DoorBoard board;
    board.configuration.EnableTransfers = c.transfers;
    board.configuration.EnableBuying = c.buying;
    board.configuration.EnableRobbing = c.robbing;
    Caller caller;
    board.WriteFiles(caller);
    records::UserAccount a = AnnsAccount();
    a.RobberyAllowed = c.caller_allows_robbery;
    board.AddAccount(a);
    // Every refused key, in small letters too, then the line drops.
    std::string refused;
    if (c.t_grey) refused += "tT";
    if (c.b_grey) refused += "bB";
    if (c.r_grey) refused += "rR";
    board.caller.Idle(100).Type(refused + "xZ!").Idle(100).HangUp();
    EXPECT_EQ(board.Run(), 0);
    VtermScreen s;
    board.FeedCallerScreen(s);
    auto grey = [&](int row, int col) { return s.ColourAt(row, col).foreground == 8 && s.ColourAt(row, col + 1).foreground == 8; };
    EXPECT_EQ(grey(17, 5), c.t_grey);
    EXPECT_EQ(grey(17, 21), c.b_grey);
    EXPECT_EQ(grey(16, 21), c.r_grey);
    EXPECT_EQ(s.RowText(17).substr(0, 40), "    (T)ransfer      (B)uy Time/KBytes   ");
    // Opening screen and one account screen: the refused keys redrew nothing.
    EXPECT_EQ(Count(board.caller.output(), "\x1b[2J"), 2u);
  }
}

TEST_F(MainMenuTest, CommandsThatLeaveTheScreenRedrawIt) {
  Start();
  // The user listing and the bank book each end on an Enter wait.
  board_.caller.Idle(100).Type("u").Idle(100).Type("\r").Idle(100).Type("$").Idle(100).Type("\r").Idle(100).HangUp();
  EXPECT_EQ(board_.Run(), 0);
  VtermScreen s;
  board_.FeedCallerScreen(s);
  EXPECT_NE(s.RowText(6).find("User Account Information"), std::string::npos);
  // opening, account, listing, account, bank book, account
  EXPECT_EQ(Count(board_.caller.output(), "\x1b[2J"), 6u);
}

// StatusLine: the row-25 text expected for the figures.
std::string StatusLine(const std::string& name, const std::string& speed, const char* kl, const char* tl) {
  std::string row = " " + name;
  row.resize(34, ' ');
  row += "│Alt-C=Chat│" + speed + "│";
  row += std::string(60 - 47 - speed.size(), ' ');
  row += std::string("│KL=") + kl + "│TL=" + tl;
  return row;
}

TEST_F(MainMenuTest, StatusLineAndTheSysopKeys) {
  // A local session: the sysop is the caller and sees the local screen.
  Caller caller;
  caller.port = 0;
  caller.baud = 0;
  board_.configuration.EnableTransfers = 0;
  Start(caller);
  board_.caller.ShowLocalScreen();
  size_t local_mark = 0;
  board_.after_tick = [&](door::Door&) { local_mark = board_.caller.local_output().size(); };
  // Up twice, PgUp, Down; T (transfers are off) ends the wait without a
  // redraw, and the command loop shows the session figures again.
  board_.caller.Idle(100).TypeLocal(kUp).TypeLocal(kUp).TypeLocal(kPageUp).TypeLocal(kDown).Idle(100);
  board_.caller.Type("t").Idle(100).Type("q");
  EXPECT_EQ(board_.Run(), 0);

  VtermScreen local;
  local.FeedUtf8(board_.caller.local_output().substr(0, local_mark));
  EXPECT_EQ(local.RowText(25), StatusLine("Ann Smith", "Local", "00101", "00040"));
  EXPECT_EQ(local.ColourAt(25, 2).foreground, 11);
  EXPECT_EQ(local.ColourAt(25, 2).background, 1);
  EXPECT_EQ(local.ColourAt(25, 35).foreground, 0);
  EXPECT_EQ(local.ColourAt(25, 35).background, 1);
  EXPECT_EQ(local.ColourAt(25, 36).foreground, 9);
  EXPECT_EQ(local.ColourAt(25, 62).foreground, 15);
  EXPECT_EQ(local.ColourAt(25, 64).foreground, 9);
  EXPECT_EQ(local.ColourAt(25, 74).foreground, 15);
  EXPECT_EQ(local.RowText(24), "");
  // The account screen's figure follows at the next command.
  VtermScreen& seen = local;
  EXPECT_NE(seen.RowText(6).find("[***40] Mins"), std::string::npos);
  EXPECT_NE(seen.RowText(9).find("[**101] Kbytes"), std::string::npos);

  // The BBS gets 40 - 1 (first tick) + 2 - 1 = 40 minutes and 101 kbytes;
  // minutes used and kbytes downloaded move the other way.
  std::string exitinfo = board_.ExitInfoOnFile();
  auto u16 = [&](size_t at) { return (uint8_t)exitinfo[at] | ((uint8_t)exitinfo[at + 1] << 8); };
  EXPECT_EQ(u16(1293), 40);
  EXPECT_EQ(u16(1305), 101);
  EXPECT_EQ(static_cast<int16_t>(u16(721)), 20);  // 20 + 1 - 2 + 1
  EXPECT_EQ(static_cast<int32_t>(u16(717) | (u16(719) << 16)), -1);
}

TEST_F(MainMenuTest, RemoteCallersArrowKeysAreOrdinaryBytes) {
  Start();
  board_.caller.ShowLocalScreen();
  size_t local_mark = 0;
  board_.after_tick = [&](door::Door&) { local_mark = board_.caller.local_output().size(); };
  board_.caller.Idle(100).Type(kUp).Type(kPageUp).Type(kAltC).Idle(100).Type("q");
  EXPECT_EQ(board_.Run(), 0);
  VtermScreen local;
  local.FeedUtf8(board_.caller.local_output().substr(0, local_mark));
  EXPECT_EQ(local.RowText(25), StatusLine("Ann Smith", "19200", "00100", "00039"));
  // The caller never gets the status line, and his ESC c started no chat.
  EXPECT_EQ(board_.caller.output().find("Alt-C=Chat"), std::string::npos);
  EXPECT_EQ(Count(board_.caller.output(), "\x1b[2J"), 3u);  // opening, account, goodbye
  VtermScreen before_goodbye;
  before_goodbye.Feed(Before(board_.caller.output(), 3));
  EXPECT_EQ(before_goodbye.RowText(22).find("Breaking"), std::string::npos);
  EXPECT_EQ(before_goodbye.RowText(22).substr(0, 18), "Make A Transaction");
  std::string exitinfo = board_.ExitInfoOnFile();
  EXPECT_EQ((uint8_t)exitinfo[1293], 39);
  EXPECT_EQ((uint8_t)exitinfo[1305], 100);
}

TEST_F(MainMenuTest, FiguresNeverWrapBelowZero) {
  Caller caller;
  caller.minutes_left = 2;
  caller.kbytes_left = 0;
  caller.kbytes_today = 5;
  Start(caller);
  // The first tick leaves 1; Down twice reaches 0 and then does nothing;
  // PgDn at 0 kbytes does nothing. The next minute's tick ends the session.
  board_.caller.Idle(100).TypeLocal(kDown).TypeLocal(kDown).TypeLocal(kPageDown).Idle(61000);
  EXPECT_EQ(board_.Run(), 0);
  VtermScreen s;
  board_.FeedCallerScreen(s);
  EXPECT_NE(board_.caller.output().find("Time Expired."), std::string::npos);
  std::string exitinfo = board_.ExitInfoOnFile();
  auto u16 = [&](size_t at) { return (uint8_t)exitinfo[at] | ((uint8_t)exitinfo[at + 1] << 8); };
  EXPECT_EQ(u16(1293), 0);
  EXPECT_EQ(static_cast<int16_t>(u16(721)), 22);  // 20 + the tick + one Down
  EXPECT_EQ(u16(1305), 0);
  EXPECT_EQ(u16(717), 5);
}

TEST_F(MainMenuTest, AltCWithoutAChatProgramShowsTheMessageAndRedraws) {
  Start();
  board_.caller.Idle(100).TypeLocal(kAltC).Idle(100).HangUp();
  EXPECT_EQ(board_.Run(), 0);
  EXPECT_EQ(Count(board_.caller.output(), "\x1b[2J"), 3u);  // opening + two account screens
  VtermScreen before_redraw;
  before_redraw.Feed(Before(board_.caller.output(), 3));
  EXPECT_EQ(before_redraw.RowText(22), "The SysOp Is Breaking Into Chat ...");
}

TEST_F(MainMenuTest, AltCRunsTheChatProgramAroundTheExitFile) {
  // The chat program copies EXITINFO.BBS as it finds it, then gives the
  // caller 100 minutes there; the door must write before and reload after.
  std::string script = board_.Path("chat.sh");
  testing_support::WriteText(script,
                             "#!/bin/sh\ncp \"$1EXITINFO.BBS\" \"$1seen.bbs\"\n"
                             "printf 'd\\000' | dd of=\"$1EXITINFO.BBS\" bs=1 seek=1293 conv=notrunc 2>/dev/null\n");
  chmod(script.c_str(), 0755);
  board_.configuration.ExternalChat = script + " " + board_.home();
  Start();
  board_.caller.Idle(100).TypeLocal(kAltC).Idle(100).Type("q");
  EXPECT_EQ(board_.Run(), 0);
  auto seen = testing_support::ReadBytes(board_.Path("seen.bbs"));
  ASSERT_EQ(seen.size(), 2363u);
  EXPECT_EQ(seen[1293], 39);  // the first tick was written before the chat
  std::string exitinfo = board_.ExitInfoOnFile();
  EXPECT_EQ((uint8_t)exitinfo[1293], 100);  // the chat program's figure is kept
  EXPECT_EQ((uint8_t)exitinfo[1294], 0);
}

}  // namespace
}  // namespace door_testing
