// The real door through a pseudo-terminal, on drop files written by the
// host simulator: start-up and its failures, a new caller, an existing
// caller's write-back, time expiry, a dropped line and /M.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "bank_business_fixture.h"
#include "support/fake_clock.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace tolvane_e2e {
namespace {

using bank_business_e2e::AccountBytes;
using bank_business_e2e::ConfigurationBytes;
using bank_business_e2e::LimitsBytes;
using bank_business_e2e::PutCounted;
using bank_business_e2e::S32;
using bank_business_e2e::U16;
using testing_support::PtyOptions;
using testing_support::PtyProcess;
using testing_support::ReadBytes;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::VtermScreen;
using testing_support::WriteBytes;
using testing_support::WriteText;

const std::string kBin = TOLVANE_BIN_DIR;
// The clock of every run: a fixed day, so the configuration's maintenance
// date matches and no minute boundary is near.
const char* kFakeTime = "@2026-01-05 10:00:00";
// Must name the same day as kFakeTime, in month-day-year order: the constructor writes it into the
// configuration as the last maintenance date, while the log spells that day as 05-Jan.
const char* kToday = "01-05-2026";

bool FileThere(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Board: a home directory with a configuration and limits, and a drop-file
// directory "node1" below it.
struct Board {
  // Declared first because home and drop are initialised from its path, in the order of
  // declaration; moving it below them would read an unconstructed object.
  TempDir dir;
  // Ends in a slash, as drop does, since file names are appended with a plain +.
  std::string home = dir.path() + "/";
  std::string drop = dir.path() + "/node1/";

  // Writes no Tolvane.Dat, BankBook.Dat or log, so a test that does not add a Tolvane.Dat itself
  // starts with the caller unknown to the bank.
  Board() {
    EXPECT_EQ(system(("mkdir -p '" + drop + "'").c_str()), 0);
    std::vector<uint8_t> config = ConfigurationBytes(kToday, 0, 0);
    // Offset 286 holds the log's path as counted text. The case with a log in a missing directory
    // rewrites this same field.
    PutCounted(config, 286, home + "TOLVANE.LOG");
    WriteBytes(home + "Tolvane.Cfg", config);
    // The first number of a row is the security level and the second its maximum time balance. A
    // caller of level 100 therefore sees 900 on the screen, and one of level 10 would have 500.
    WriteBytes(home + "Limits.Cfg", LimitsBytes({{100, 900, 9000, 60, 600, 600, 60, 5}, {10, 500, 5000, 100, 1000, 1000, 100, 10}}));
  }

  // Drop: the host simulator writes DORINFO1.DEF and EXITINFO.BBS.
  void Drop(std::vector<std::string> options) {
    std::vector<std::string> argv = {kBin + "/hostsim", "write", drop};
    argv.insert(argv.end(), options.begin(), options.end());
    PtyProcess p({.argv = argv, .raw = true});
    auto status = p.WaitForExit(10000);
    // A failed ASSERT returns from Drop alone, and the calling test runs on; its later checks then
    // fail for want of drop files, so read the first failure first.
    ASSERT_TRUE(status && status->exited && status->code == 0) << p.Output();
  }

  // Door: the door itself on the terminal, TOLVN set to the home directory.
  // Without fake_time the door runs on the real clock.
  std::unique_ptr<PtyProcess> Door(std::vector<std::string> args = {}, bool fake_time = true) {
    std::vector<std::string> argv = {kBin + "/tolvane"};
    if (args.empty()) args = {"/D:" + drop, "/N:3"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::pair<std::string, std::string>> env = {{"TOLVN", home}};
    if (fake_time)
      for (auto& variable : testing_support::FakeClockEnvironment(kFakeTime)) env.push_back(variable);
    return std::make_unique<PtyProcess>(PtyOptions{.argv = argv,
                                                   .env = env,
                                                   .working_directory = home,
                                                   .raw = true,
                                                   .separate_stderr = true});
  }

  // A log that does not exist reads as empty text, so a search for a line simply finds nothing
  // instead of failing on the read.
  std::string Log() const { return FileThere(home + "TOLVANE.LOG") ? ReadText(home + "TOLVANE.LOG") : ""; }
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A door that timed
// out or was ended by a signal gives -1, which matches none of the exit codes the tests expect,
// and its output is printed with the failure.
int Finish(PtyProcess& door, int timeout_ms = 20000) {
  auto status = door.WaitForExit(timeout_ms);
  EXPECT_TRUE(status && status->exited) << door.Output() << door.ErrorOutput();
  return status && status->exited ? status->code : -1;
}

// Upper: the drop directory as the door spells it (its switch in capitals).
std::string Upper(std::string s) {
  // Changes ASCII letters alone: 'a' (97) becomes 'A' (65), while digits, slashes and bytes above
  // 127 stay, so "/tmp/x1/node1/" becomes "/TMP/X1/NODE1/".
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

TEST(TolvaneSession, NewCallerAnswersTheRobberyQuestion) {
  Board board;
  board.Drop({"--name", "Ann Lee", "--security", "10", "--port", "1", "--minutes", "50"});
  auto door = board.Door();
  // ESC [ s saves the cursor position, so the match means the question is out and its cursor spot
  // is marked. The short read after it collects what follows before the screen is rebuilt from the
  // whole output.
  ASSERT_TRUE(door->WaitForOutput("? \x1b[s", 15000)) << door->Output() << door->ErrorOutput();
  door->ReadFor(200);
  VtermScreen welcome;
  welcome.Feed(door->Output());
  std::string rule;
  for (int i = 0; i < 79; ++i) rule += "─";
  EXPECT_EQ(welcome.RowText(4), rule);
  EXPECT_EQ(welcome.RowText(6), "Welcome to Tolvane v0.50 !");
  EXPECT_EQ(welcome.RowText(8), "This time and byte bank has a \"Rob the Bank\" feature, which allows users");
  EXPECT_EQ(welcome.RowText(14), "your preference later on.  The SysOp can change it for you if necessary.");
  // The question with its closing space is 47 characters long; cutting there keeps the spinner's
  // changing character out of the comparison.
  EXPECT_EQ(welcome.RowText(16).substr(0, 47), "Do you wish to use the \"Rob the Bank\" feature? ");
  EXPECT_EQ(welcome.Cursor().row, 16);  // back on the question, spinning
  EXPECT_EQ(welcome.RowText(18), rule);

  door->Write("x");  // not offered: ignored
  door->Write("n");
  // The word's first letter is left off, so the match holds even if the door sends colour codes
  // between that letter and the rest.
  ASSERT_TRUE(door->WaitForOutput("ransaction", 15000)) << door->Output();
  door->Write("q");
  EXPECT_EQ(Finish(*door), 0);

  std::vector<uint8_t> users = ReadBytes(board.home + "Tolvane.Dat");
  // One account record is 356 bytes, so the size shows that exactly one was added. Within it the
  // name is counted text at 81, the level a 16-bit number at 353 and the robbery choice the last
  // byte, 355.
  ASSERT_EQ(users.size(), 356u);
  EXPECT_EQ(bank_business_e2e::Counted(users, 81), "Ann Lee");
  EXPECT_EQ(users[80], 0x1A);
  EXPECT_EQ(std::string(users.begin(), users.begin() + 44), "Tolvane v0.50  User Account DataBase  -  By ");
  EXPECT_EQ(U16(users, 353), 10);  // the BBS's level
  EXPECT_EQ(users[355], 0);        // "n"
  EXPECT_EQ(ReadBytes(board.home + "BankBook.Dat").size(), 130u);

  std::string log = board.Log();
  // rfind with position 0 tests for a prefix. The text stops before the last digit of the seconds,
  // so a start anywhere from 10:00:00 to 10:00:09 passes.
  EXPECT_EQ(log.rfind("Tolvane v0.50  Logfile created on 05-Jan at 10:00:0", 0), 0u) << log;
  const std::string start = "> 05-Jan 10:00:0";
  const char* lines[] = {
      " - Tolvane v0.50  Executed (Node: 3)\r\n",
      " - UserBase not found, creating a new one.\r\n",
      " - BankBook not found, creating a new one.\r\n",
      " - Ann Lee exited Tolvane.\r\n\r\n",
  };
  // The next search begins where the last line was found, so the four lines must appear in this
  // order, though others may stand between them.
  size_t at = 0;
  for (const char* line : lines) {
    size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    // Steps back to the line break before the match and skips its two bytes to reach the start of
    // the line, where the 16 characters of the stamp must stand.
    EXPECT_EQ(log.substr(log.rfind("\r\n", found) + 2, start.size()), start) << line;
    at = found;
  }
}

// "Eve Sssrsrqprsqqqspqqppp" and "Ann Smith" have the same name hash
// (0x30C6F59E over the names in capitals): a new account of the first would
// read the second's messages and bank book. It is refused whether Ann's
// account is live or marked deleted, and also when Ann's account appears
// while the robbery question waits (another node). A pair that already
// stands in the file stays usable, and so does Ann's own name in other
// letters.
TEST(TolvaneSession, ANameWithAnotherAccountsHashOpensNoAccount) {
  const std::string eve = "Eve Sssrsrqprsqqqspqqppp";
  struct Case {
    const char* what;
    std::vector<uint8_t> users;
    std::string caller;
    bool ann_appears_meanwhile;  // written while the robbery question waits
    bool refused;
  };
  std::vector<uint8_t> marked = AccountBytes({{"Ann Smith", 7, 5, 10, 0}});
  marked[80] = 0xFF;
  const Case cases[] = {
      {"Ann's account live", AccountBytes({{"Bob Jones", 1, 2, 10, 0}, {"Ann Smith", 7, 5, 10, 0}}), eve, false, true},
      {"Ann's account marked deleted", marked, eve, false, true},
      {"Ann's account made during the question", AccountBytes({{"Bob Jones", 1, 2, 10, 0}}), eve, true, true},
      {"the pair already in the file", AccountBytes({{"Ann Smith", 7, 5, 10, 0}, {eve, 3, 4, 10, 0}}), eve, false,
       false},
      {"Ann's name in other letters", AccountBytes({{"Ann Smith", 7, 5, 10, 0}}), "ANN SMITH", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    WriteBytes(board.home + "Tolvane.Dat", c.users);
    board.Drop({"--name", c.caller, "--security", "10", "--port", "1", "--minutes", "50"});
    auto door = board.Door();
    std::vector<uint8_t> before = c.users;
    if (c.ann_appears_meanwhile) {
      ASSERT_TRUE(door->WaitForOutput("? \x1b[s", 15000)) << door->Output() << door->ErrorOutput();
      before = AccountBytes({{"Bob Jones", 1, 2, 10, 0}, {"Ann Smith", 7, 5, 10, 0}});
      WriteBytes(board.home + "Tolvane.Dat", before);
      door->Write("n");
    }
    if (c.refused) {
      EXPECT_EQ(Finish(*door), 0);
      VtermScreen screen;
      screen.Feed(door->Output());
      EXPECT_TRUE(testing_support::ScreenContains(screen, " This name cannot open an account here. Please ask the SysOp."))
          << door->Output();
      EXPECT_EQ(ReadBytes(board.home + "Tolvane.Dat"), before);
      EXPECT_FALSE(FileThere(board.home + "BankBook.Dat"));
      const std::string log = board.Log();
      EXPECT_NE(log.find(" - Name hash in use, new account refused.\r\n"), std::string::npos) << log;
      // Refused before the question, no account is announced.
      EXPECT_EQ(log.find("adding new record") != std::string::npos, c.ann_appears_meanwhile) << log;
    } else {
      ASSERT_TRUE(door->WaitForOutput("ransaction", 15000)) << door->Output() << door->ErrorOutput();
      door->Write("q");
      EXPECT_EQ(Finish(*door), 0);
      EXPECT_EQ(ReadBytes(board.home + "Tolvane.Dat").size(), c.users.size());
      EXPECT_EQ(board.Log().find("Name hash in use"), std::string::npos);
    }
  }
}

// Ann is the second record, so her fields lie 356 bytes further on than Bob's. The drop files
// spell her name in lower case, and she must still be found: the file stays at two records and the
// log has no "Username not found".
TEST(TolvaneSession, AnExistingCallerQuitsAndTheExitFileKeepsEveryUnnamedByte) {
  Board board;
  WriteBytes(board.home + "Tolvane.Dat", AccountBytes({{"Bob Jones", 1, 2, 10, 0}, {"Ann Smith", 7, 5, 0, 3}}));
  // A template of 2400 bytes: RemoteAccess's own bytes, and 37 after the
  // record the door must never touch.
  std::vector<uint8_t> pattern(2400);
  // Since 13 is odd, 256 neighbouring bytes are all different (5, 18, 31, ...), so a byte that the
  // door clears, overwrites or shifts by a little shows up in the comparison.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 13 + 5);
  WriteBytes(board.home + "template.bbs", pattern);
  board.Drop({"--name", "ann smith", "--security", "100", "--port", "1", "--minutes", "45", "--kbytes", "300",
              "--minutes-used", "15", "--kbytes-today", "-20", "--baud", "14400", "--template",
              board.home + "template.bbs", "--size", "2400", "--dorinfo-minutes", "99"});
  // Taken after the simulator has written its own fields and before the door starts, so a later
  // difference is the door's doing.
  std::vector<uint8_t> before = ReadBytes(board.drop + "EXITINFO.BBS");
  ASSERT_EQ(before.size(), 2400u);

  auto door = board.Door();
  ASSERT_TRUE(door->WaitForOutput("ransaction", 15000)) << door->Output() << door->ErrorOutput();
  door->ReadFor(300);
  VtermScreen s;
  s.Feed(door->Output());
  // Level 0 took the BBS's 100, so the 100 limits show; the 45 minutes are
  // EXITINFO.BBS's, not DORINFO1.DEF's 99.
  EXPECT_NE(s.RowText(6).find("[***45] Mins"), std::string::npos) << s.RowText(6);
  EXPECT_NE(s.RowText(15).find("Max Time Balance[**900]"), std::string::npos) << s.RowText(15);
  door->Write("Q");
  EXPECT_EQ(Finish(*door), 0);

  std::vector<uint8_t> after = ReadBytes(board.drop + "EXITINFO.BBS");
  ASSERT_EQ(after.size(), 2400u);
  // Starts from the old bytes and changes just two 16-bit fields: 45 - 1 = 44 minutes left and 15
  // + 1 = 16 used. Comparing the whole file then covers the other 2396 bytes as well.
  std::vector<uint8_t> expected = before;
  bank_business_e2e::Put16(expected, 1293, 44);  // ExitTimeLeft: the first tick
  bank_business_e2e::Put16(expected, 721, 16);   // ExitMinutesUsed
  EXPECT_EQ(after, expected);

  std::vector<uint8_t> users = ReadBytes(board.home + "Tolvane.Dat");
  ASSERT_EQ(users.size(), 2 * 356u);
  // Level 0 in her record has been replaced by the BBS's 100 and saved, while her 5 minutes and
  // Bob's level 10 stay as they were.
  EXPECT_EQ(U16(users, 356 + 353), 100);
  EXPECT_EQ(U16(users, 356 + 339), 5);
  EXPECT_EQ(U16(users, 353), 10);
  std::string log = board.Log();
  EXPECT_NE(log.find(" - ann smith exited Tolvane.\r\n\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Username not found"), std::string::npos);
}

// Every case gets a fresh board with complete drop files, and arrange then breaks it before the
// door starts. The door must put its message on standard error, leave the drop file as it was and
// create no user file.
TEST(TolvaneSession, StartUpFailuresGiveTheirMessageExitCodeAndLogLine) {
  struct Case {
    const char* what;
    std::function<void(Board&)> arrange;
    std::string message;  // on standard error, "%D" for the drop directory, "%H" for home
    int code;
    const char* log_line;  // nullptr: no log file, "" no aborted line
  } cases[] = {
      {"configuration missing", [](Board& b) { unlink((b.home + "Tolvane.Cfg").c_str()); },
       "Tolvane.Cfg Not Found - Run Setdesk.Exe", 0, nullptr},
      {"configuration of 471 bytes",
       [](Board& b) {
         auto c = ReadBytes(b.home + "Tolvane.Cfg");
         // One byte too many is enough for the door to refuse the file; its length is what changes
         // here, not its settings.
         c.push_back(0);
         WriteBytes(b.home + "Tolvane.Cfg", c);
       },
       " · Version Conflict - Tolvane.Cfg is not compatible with Tolvane v0.50  ·\n"
       " · You must delete the files Tolvane.Cfg & Tolvane.Dat and then run ·\n · Setdesk.Exe ·",
       0, nullptr},
      {"log in a missing directory",
       [](Board& b) {
         auto c = ReadBytes(b.home + "Tolvane.Cfg");
         PutCounted(c, 286, b.home + "nowhere/TOLVANE.LOG");
         WriteBytes(b.home + "Tolvane.Cfg", c);
         // With the drop files gone too, the log message shows that the log is opened before they
         // are looked for. This is also the one case with an exit code other than 0.
         unlink((b.drop + "DORINFO1.DEF").c_str());
         unlink((b.drop + "EXITINFO.BBS").c_str());
       },
       "· Error opening LogFile [%Hnowhere/TOLVANE.LOG] · ", 4, nullptr},
      {"limits missing", [](Board& b) { unlink((b.home + "Limits.Cfg").c_str()); },
       "· %UH" "LIMITS.CFG file not Found - Please configure Security limits In Setdesk.Exe ·", 0,
       " - LIMITS.CFG not found, program aborted.\r\n"},
      {"DORINFO1.DEF missing", [](Board& b) { unlink((b.drop + "DORINFO1.DEF").c_str()); },
       " · Error: %DDORINFO1.DEF Not Found ·", 0, " - DORINFO1.DEF not found, program aborted.\r\n"},
      {"EXITINFO.BBS missing", [](Board& b) { unlink((b.drop + "EXITINFO.BBS").c_str()); },
       " · Error: %DEXITINFO.BBS Not Found ·", 0, " - EXITINFO.BBS not found, program aborted.\r\n"},
      {"EXITINFO.BBS of 2362 bytes",
       [](Board& b) {
         auto e = ReadBytes(b.drop + "EXITINFO.BBS");
         // One byte short of the 2363-byte record; the 2400-byte file of the test above is
         // accepted, so extra bytes at the end are allowed and missing ones are not.
         e.resize(2362);
         WriteBytes(b.drop + "EXITINFO.BBS", e);
       },
       " ·Invalid RemoteAccess ExitInfo.BBS ·", 0, " - EXITINFO.BBS is invalid, program aborted.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.Drop({"--name", "Ann Smith", "--port", "1"});
    c.arrange(board);
    // Left empty when the case has removed the file, which skips the comparison at the end of the
    // loop.
    std::vector<uint8_t> exitinfo_before =
        FileThere(board.drop + "EXITINFO.BBS") ? ReadBytes(board.drop + "EXITINFO.BBS") : std::vector<uint8_t>{};
    auto door = board.Door();
    EXPECT_EQ(Finish(*door), c.code);
    std::string message = c.message;
    for (auto [key, value] : {std::pair<std::string, std::string>{"%UH", Upper(board.home)}, {"%H", board.home},
                              {"%D", Upper(board.drop)}}) {
      // Searches from the front again after a replacement, so the paths put in must not contain
      // the key. "%DEXITINFO.BBS" becomes the capitalised drop directory followed by EXITINFO.BBS.
      for (size_t at = message.find(key); at != std::string::npos; at = message.find(key))
        message.replace(at, key.size(), value);
    }
    EXPECT_NE(door->ErrorOutput().find(message), std::string::npos) << door->ErrorOutput();
    EXPECT_EQ(door->Output().find("\x1b["), std::string::npos);  // the caller saw nothing
    if (!c.log_line) {
      EXPECT_FALSE(FileThere(board.home + "TOLVANE.LOG"));
    } else {
      std::string log = board.Log();
      // The reason must stand on the line directly after the Executed line, so nothing else may be
      // logged between start and abort.
      EXPECT_NE(log.find(" - Tolvane v0.50  Executed (Node: 3)\r\n> 05-Jan 10:00:00" + std::string(c.log_line)),
                std::string::npos)
          << log;
    }
    EXPECT_FALSE(FileThere(board.home + "Tolvane.Dat"));
    if (!exitinfo_before.empty()) {
      EXPECT_EQ(ReadBytes(board.drop + "EXITINFO.BBS"), exitinfo_before);
    }
  }
}

// The switch is given in lower case and /D: names a directory that does not exist, yet the run
// must end with 0.
TEST(TolvaneSession, MaintenanceSwitchNeedsNoDropFilesAndEndsItsLogLine) {
  Board board;
  auto door = board.Door({"/N:2", "/m", "/D:nowhere"});
  EXPECT_EQ(Finish(*door), 0);
  EXPECT_FALSE(FileThere(board.drop + "EXITINFO.BBS"));
  // A second, normal run that fails on the missing drop files logs on a
  // line of its own.
  door = board.Door();
  EXPECT_EQ(Finish(*door), 0);
  std::string log = board.Log();
  // The maintenance run logs no node, despite /N:2, and leaves a space before its line break. The
  // ">" straight after the break shows that the next run began its own line.
  EXPECT_NE(log.find(" - Tolvane v0.50  Executed \r\n> 05-Jan 10:00:0"), std::string::npos) << log;
  EXPECT_EQ(log.find("(Node: 2)"), std::string::npos);
  EXPECT_NE(log.find(" - Tolvane v0.50  Executed (Node: 3)\r\n"), std::string::npos) << log;
}

// The first tick takes the single minute: 1 - 1 = 0 left and 30 + 1 = 31 used. The wait is 15
// seconds, so that tick has to come soon after the start, not a full minute later.
TEST(TolvaneSession, ACallerWithOneMinuteLeftLeavesWithTimeExpired) {
  Board board;
  WriteBytes(board.home + "Tolvane.Dat", AccountBytes({{"Ann Smith", 7, 5, 10, 0}}));
  board.Drop({"--name", "Ann Smith", "--port", "1", "--minutes", "1", "--minutes-used", "30"});
  auto door = board.Door();
  ASSERT_TRUE(door->WaitForOutput("Time Expired.", 15000)) << door->Output();
  EXPECT_EQ(Finish(*door), 0);
  std::vector<uint8_t> e = ReadBytes(board.drop + "EXITINFO.BBS");
  EXPECT_EQ(U16(e, 1293), 0);
  EXPECT_EQ(U16(e, 721), 31);
  std::string log = board.Log();
  EXPECT_EQ(log.find("exited"), std::string::npos) << log;
  // Time expiry updates EXITINFO.BBS but leaves the account byte for byte as it was, and logs no
  // exit line.
  EXPECT_EQ(ReadBytes(board.home + "Tolvane.Dat"), AccountBytes({{"Ann Smith", 7, 5, 10, 0}}));
  // Yellow on the caller's screen, where the prompt's spinner stood.
  size_t at = door->Output().find("Time Expired.");
  std::string before = door->Output().substr(0, at);
  // The colour sequence is 12 bytes long and must end exactly where the text begins: reset, bold,
  // yellow on black.
  EXPECT_EQ(before.substr(before.size() - 12), "\x1b[0;1;33;40m") << before.substr(before.size() - 40);
}

// A journal that cannot be finished ends the door with one exit code, 5,
// wherever the door meets it: at start-up, at a deposit's save, at an
// interBBS transfer's. The journal goes bad while the caller types the
// amount; the report names it, and nothing is written.
TEST(TolvaneSession, AJournalThatCannotBeFinishedEndsTheDoorWithFiveEverywhere) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> to_amount;  // key, then what it brings
  };
  const Case cases[] = {
      {"at start-up", {}},
      {"a deposit", {{"d", "Kbytes : "}, {"t", "Available"}}},
      {"an interBBS transfer",
       {{"t", "(A/B):"},
        {"b", "Transfer To: "},
        {"y", "Enter EXACT username to transfer to:"},
        {"joe\r", "(T/K):"},
        {"t", "How much Time to transfer"}}},
  };
  // "TOLVJNL1", one step, then nothing: not a whole journal.
  const std::vector<uint8_t> damaged = testing_support::Hex("544f4c564a4e4c31 01000000 03");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    const std::vector<uint8_t> users = AccountBytes({{"Ann Smith", 70, 50, 10, 0}});
    WriteBytes(board.home + "Tolvane.Dat", users);
    WriteText(board.home + "Farlink.Cfg", board.home + "\r\n" + board.home +
                                              "\r\nTolvane network\r\n1\r\nTest Board\r\n2:250/10\r\n-\r\n"
                                              "2\r\nBeta BBS\r\n2:250/20\r\n-\r\n");
    board.Drop({"--name", "Ann Smith", "--security", "10", "--port", "1", "--minutes", "30"});
    if (c.to_amount.empty()) WriteBytes(board.home + "Tolvane.Jnl", damaged);
    auto door = board.Door();
    if (!c.to_amount.empty()) {
      VtermScreen screen;
      ASSERT_TRUE(testing_support::WaitForScreenText(*door, screen, "Make A Transaction", 15000)) << screen.Dump();
      for (const auto& [keys, brings] : c.to_amount) {
        ASSERT_TRUE(door->Write(keys));
        ASSERT_TRUE(testing_support::WaitForScreenText(*door, screen, brings, 15000)) << brings << "\n" << screen.Dump();
      }
      WriteBytes(board.home + "Tolvane.Jnl", damaged);
      ASSERT_TRUE(door->Write("5\r"));
    }
    EXPECT_EQ(Finish(*door), 5);
    const std::string errors = door->ErrorOutput();
    EXPECT_NE(errors.find("Runtime error 5: journal (damaged) " + board.home + "Tolvane.Jnl: Input/output error"),
              std::string::npos)
        << errors;
    EXPECT_EQ(ReadBytes(board.home + "Tolvane.Jnl"), damaged);
    EXPECT_EQ(ReadBytes(board.home + "Tolvane.Dat"), users);
  }
}

// TOLVN gives the home in small letters; the door works with it in
// capitals, but a runtime error names the file as it is on disk.
TEST(TolvaneSession, ARuntimeErrorNamesThePathAsItIsOnDisk) {
  struct Case {
    const char* what;
    const char* directory;  // a directory where a data file belongs
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"the bank book at the door's start-up", "BankBook.Dat", {}},
      {"the ledger in the maintenance", "Farlink.Ldg", {"/M"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    WriteBytes(board.home + "Tolvane.Dat", AccountBytes({{"Ann Smith", 7, 5, 10, 0}}));
    board.Drop({"--name", "Ann Smith", "--port", "1", "--minutes", "30"});
    ASSERT_EQ(mkdir((board.home + c.directory).c_str(), 0755), 0);
    auto door = board.Door(c.args.empty() ? std::vector<std::string>{} : c.args);
    EXPECT_EQ(Finish(*door), EISDIR);
    const std::string errors = door->ErrorOutput();
    EXPECT_NE(errors.find(" " + board.home + c.directory + ": Is a directory"), std::string::npos) << errors;
    EXPECT_EQ(errors.find(Upper(board.home)), std::string::npos) << errors;
  }
}

TEST(TolvaneSession, ADroppedLineEndsTheDoorAndWritesNothing) {
  Board board;
  std::vector<uint8_t> account = AccountBytes({{"Ann Smith", 7, 5, 10, 0}});
  WriteBytes(board.home + "Tolvane.Dat", account);
  board.Drop({"--name", "Ann Smith", "--port", "1", "--minutes", "30"});
  std::vector<uint8_t> exitinfo = ReadBytes(board.drop + "EXITINFO.BBS");
  // The empty list keeps the usual switches; false selects the real clock, so this run's log
  // stamps cannot be compared with fixed text.
  auto door = board.Door({}, false);
  ASSERT_TRUE(door->WaitForOutput("ransaction", 15000)) << door->Output();
  door->HangUp();
  // A hang-up must lead to an ordinary exit with 0; a door killed by the signal would come back as
  // -1.
  EXPECT_EQ(Finish(*door), 0);
  EXPECT_EQ(ReadBytes(board.drop + "EXITINFO.BBS"), exitinfo);
  EXPECT_EQ(ReadBytes(board.home + "Tolvane.Dat"), account);
  EXPECT_EQ(board.Log().find("exited"), std::string::npos);
}

// A save point writes the account and EXITINFO.BBS together, so a line
// dropped after it leaves the deposited minutes in one place only.
TEST(TolvaneSession, ADroppedLineAfterASavePointLeavesTheBankAndTheBbsAgreeing) {
  Board board;
  WriteBytes(board.home + "Tolvane.Dat", AccountBytes({{"Ann Smith", 5, 7, 10, 0}}));
  board.Drop({"--name", "Ann Smith", "--port", "1", "--minutes", "30", "--minutes-used", "15"});
  std::vector<uint8_t> before = ReadBytes(board.drop + "EXITINFO.BBS");
  auto door = board.Door({}, false);  // a hang-up must reach the door itself
  ASSERT_TRUE(door->WaitForOutput("ransaction", 15000)) << door->Output();
  // Walks the menus to a deposit of 20 minutes; the carriage return ends the number.
  door->Write("d");
  door->Write("t");
  door->Write("20\r");
  ASSERT_TRUE(door->WaitForOutput("deposit", 15000)) << door->Output();
  door->ReadFor(300);
  door->Write("s");
  // The hang-up follows this screen, and a dropped line by itself writes nothing, so the deposit
  // has to be on disk by now for the checks below to hold.
  ASSERT_TRUE(door->WaitForOutput("tatistics", 15000)) << door->Output();
  door->ReadFor(300);
  door->HangUp();
  EXPECT_EQ(Finish(*door), 0);

  std::vector<uint8_t> users = ReadBytes(board.home + "Tolvane.Dat");
  ASSERT_EQ(users.size(), 356u);
  // The account began with 7 minutes, and 7 + 20 = 27.
  EXPECT_EQ(U16(users, 339), 27);
  EXPECT_EQ(U16(users, 345), 20);  // TimeDepositedToday
  std::vector<uint8_t> after = ReadBytes(board.drop + "EXITINFO.BBS");
  ASSERT_EQ(after.size(), before.size());
  // 20 minutes deposited and one or two charged by the real clock's ticks.
  const int left = U16(after, 1293);
  // Read as signed, so a count below zero would show as such. Deposited minutes count as used:
  // with one tick, 30 - 20 - 1 = 9 are left and 15 + 20 + 1 = 36 used, which again makes 45; with
  // two ticks it is 8 and 37.
  const int used = static_cast<int16_t>(U16(after, 721));
  EXPECT_TRUE(left == 9 || left == 8) << left;
  EXPECT_EQ(left + used, 30 + 15);
  for (size_t i = 0; i < after.size(); ++i) {
    // Skips both bytes of the two 16-bit fields checked above; the rest of the file must be
    // unchanged, and the first offset that differs is reported.
    if (i == 1293 || i == 1294 || i == 721 || i == 722) continue;
    ASSERT_EQ(after[i], before[i]) << "offset " << i;
  }
  EXPECT_EQ(board.Log().find("exited"), std::string::npos);
}

}  // namespace
}  // namespace tolvane_e2e
