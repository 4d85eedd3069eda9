// The door under each host profile, through the host simulator: Synchronet
// (/HOST:SBBS), whose user record moves by exactly what the caller deposits
// and withdraws, also when the door is stopped at any step; and the hosts
// that read nothing back (/HOST:DOOR32, /HOST:DOORSYS), where deposits and
// withdrawals are grey, the between-caller business works, and nothing is
// written into the drop directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bank_business_fixture.h"
#include "door_start.h"
#include "interbbs_boards.h"
#include "support/crash_point.h"
#include "support/program_runner.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace host_profiles_e2e {
namespace {

namespace fs = std::filesystem;
using bank_business_e2e::AccountBytes;
using bank_business_e2e::ConfigurationBytes;
using bank_business_e2e::LimitsBytes;
using bank_business_e2e::U16;
using door_e2e::kBin;
using door_e2e::kWait;
using testing_support::CrashPoint;
using testing_support::PtyOptions;
using testing_support::PtyProcess;
using testing_support::ReadBytes;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::VtermScreen;
using testing_support::WriteBytes;
using testing_support::WriteText;

constexpr size_t kAccount = 356;
constexpr uint16_t kAnnTime = 100, kAnnKbytes = 300;
constexpr long long kCredits = 10485760, kBank = 100;

// The simulated Synchronet user record (hostsim's --user file).
struct SbbsUser {
  long long credits = 0, free_credits = 0, minutes = 0;
};

SbbsUser ReadUser(const std::string& path) {
  const std::string text = ReadText(path);
  auto value = [&](const std::string& key) {
    const size_t at = text.find(key + "=");
    EXPECT_NE(at, std::string::npos) << key << " in " << text;
    return at == std::string::npos ? -1 : std::stoll(text.substr(at + key.size() + 1));
  };
  return {value("credits"), value("free_credits"), value("minutes")};
}

// A board with Ann Smith (record 0) and Bob Brown (record 1), and a node
// directory for each of two nodes.
struct Board {
  TempDir dir;
  std::string home = dir / "home/";
  std::string drop = dir / "node1";
  std::string drop2 = dir / "node2";
  std::string user = dir / "sbbs-ann.user";

  Board() {
    for (const std::string& d : {home, drop, drop2}) fs::create_directories(d);
    WriteBytes(home + "Tolvane.Cfg", ConfigurationBytes(door_e2e::TodayText(), 0, 0));
    WriteBytes(home + "Limits.Cfg", LimitsBytes({{10, 500, 5000, 100, 1000, 1000, 100, 10}}));
    WriteBytes(home + "Tolvane.Dat",
               AccountBytes({{"Ann Smith", kAnnKbytes, kAnnTime, 10, 0}, {"Bob Brown", 200, 50, 10, 0}}));
  }
  uint16_t Time(size_t i) const { return U16(ReadBytes(home + "Tolvane.Dat"), i * kAccount + 339); }
  uint16_t Kbytes(size_t i) const { return U16(ReadBytes(home + "Tolvane.Dat"), i * kAccount + 337); }

  // Write: the host simulator's drop files for Ann, under the host given.
  void Write(const std::string& node_dir, std::vector<std::string> options) const {
    std::vector<std::string> all = {"--name", "Ann Smith", "--minutes", "60", "--user", user};
    all.insert(all.end(), options.begin(), options.end());
    ASSERT_TRUE(door_e2e::WriteDropFiles(node_dir, all));
  }
  // Run: hostsim running the door on the drop files already there.
  PtyOptions Run(const std::string& node_dir, const std::string& host, int node = 1,
                 const testing_support::EnvList& extra = {}) const {
    PtyOptions o{.argv = {kBin + "/hostsim", "run", node_dir, "--keep", "--host", host, "--user", user, "--home",
                          home, "--cwd", home, "--node", std::to_string(node), "--door", kBin + "/tolvane"},
                 .env = extra,
                 .raw = true,
                 .separate_stderr = true};
    o.unset_env.push_back("TOLVN_LOCAL");
    return o;
  }
};

// Refused: the door run straight from the command line (no host around it)
// to its end, which must be a refusal with exit code 0.
void Refused(PtyProcess& p) {
  auto status = p.WaitForExit(20000);
  ASSERT_TRUE(status && status->exited) << p.Output();
  EXPECT_EQ(status->code, 0);
}

PtyOptions DoorAlone(const Board& board, std::vector<std::string> switches) {
  std::vector<std::string> argv = {kBin + "/tolvane", "/D:" + board.drop, "/N:1"};
  argv.insert(argv.end(), switches.begin(), switches.end());
  return {.argv = argv, .env = {{"TOLVN", board.home}}, .working_directory = board.home, .raw = true,
          .separate_stderr = true};
}

// Quit: Q at the main menu, and hostsim's report of the user record after.
void QuitAndWait(PtyProcess& p) {
  ASSERT_TRUE(p.Write("q"));
  auto status = p.WaitForExit(30000);
  ASSERT_TRUE(status && status->exited) << p.Output() << p.ErrorOutput();
  EXPECT_EQ(status->code, 0) << p.Output();
}

#define AT_MENU(p, s) ASSERT_TRUE(door_e2e::AtMainMenu(p, s))

TEST(SynchronetHost, DepositsAndWithdrawalsMoveTheUserRecordExactly) {
  Board board;
  board.Write(board.drop, {"--host", "sbbs", "--bank", std::to_string(kBank), "--credits", std::to_string(kCredits)});
  PtyProcess p(board.Run(board.drop, "sbbs"));
  VtermScreen s;
  AT_MENU(p, s);
  STEP(p, s, "d", "Kbytes : ");
  STEP(p, s, "t", "Available");
  STEP(p, s, "30\r", "Make A Transaction");
  STEP(p, s, "w", "Kbytes : ");
  STEP(p, s, "t", "Available");
  STEP(p, s, "12\r", "Make A Transaction");
  STEP(p, s, "d", "Kbytes : ");
  STEP(p, s, "k", "Available");
  STEP(p, s, "200\r", "Make A Transaction");
  STEP(p, s, "w", "Kbytes : ");
  STEP(p, s, "k", "Available");
  STEP(p, s, "75\r", "Make A Transaction");
  ASSERT_NO_FATAL_FAILURE(QuitAndWait(p));

  EXPECT_EQ(board.Time(0), kAnnTime + 30 - 12);
  EXPECT_EQ(board.Kbytes(0), kAnnKbytes + 200 - 75);
  const SbbsUser after = ReadUser(board.user);
  EXPECT_EQ(after.minutes, kBank - 30 + 12);
  EXPECT_EQ(after.credits, kCredits - (200 - 75) * 1024);
  // Synchronet deletes MODUSER.DAT once it has applied it.
  EXPECT_FALSE(fs::exists(board.drop + "/MODUSER.DAT"));
  EXPECT_NE(p.Output().find("User record after: credits " + std::to_string(after.credits)), std::string::npos)
      << p.Output();
}

TEST(SynchronetHost, DepositsPastTheMinuteBankOrTheCreditsAreRefused) {
  Board board;
  // 20 minutes in the bank, 50 kbytes of credits (and a part kbyte).
  board.Write(board.drop, {"--host", "sbbs", "--bank", "20", "--credits", std::to_string(50 * 1024 + 512)});
  PtyProcess p(board.Run(board.drop, "sbbs"));
  VtermScreen s;
  AT_MENU(p, s);
  STEP(p, s, "d", "Kbytes : ");
  STEP(p, s, "t", "[15 Available]");
  STEP(p, s, "21\r", " This would exceed your maximum daily deposit");
  ASSERT_TRUE(testing_support::WaitForScreenText(p, s, "Make A Transaction", kWait));
  STEP(p, s, "d", "Kbytes : ");
  STEP(p, s, "k", "[50 Available]");
  STEP(p, s, "51\r", "This would exceed your maximum daily deposit");
  ASSERT_TRUE(testing_support::WaitForScreenText(p, s, "Make A Transaction", kWait));
  ASSERT_NO_FATAL_FAILURE(QuitAndWait(p));
  EXPECT_EQ(board.Time(0), kAnnTime);
  EXPECT_EQ(board.Kbytes(0), kAnnKbytes);
  const SbbsUser after = ReadUser(board.user);
  EXPECT_EQ(after.minutes, 20);
  EXPECT_EQ(after.credits, 50 * 1024 + 512);
}

TEST(SynchronetHost, TheSameAccountOnASecondNodeIsRefused) {
  Board board;
  board.Write(board.drop, {"--host", "sbbs"});
  board.Write(board.drop2, {"--host", "sbbs"});
  PtyProcess first(board.Run(board.drop, "sbbs", 1));
  VtermScreen s;
  AT_MENU(first, s);

  PtyProcess second(board.Run(board.drop2, "sbbs", 2));
  Refused(second);
  EXPECT_NE(second.Output().find("The bank is closed: your account is open on another node. Returning to the BBS."),
            std::string::npos)
      << second.Output();
  EXPECT_NE(ReadText(board.home + "TOLVANE.LOG").find(" - Ann Smith's account is open on another node, program aborted."),
            std::string::npos);
  ASSERT_NO_FATAL_FAILURE(QuitAndWait(first));

  // Once the first node has left, the account opens on the second.
  PtyProcess again(board.Run(board.drop2, "sbbs", 2));
  VtermScreen s2;
  AT_MENU(again, s2);
  ASSERT_NO_FATAL_FAILURE(QuitAndWait(again));
}

TEST(SynchronetHost, StaleRemoteAccessFilesInTheNodeDirectoryAreIgnored) {
  Board board;
  // An earlier call's DORINFO1.DEF and EXITINFO.BBS, for someone else.
  ASSERT_TRUE(door_e2e::WriteDropFiles(board.drop, {"--name", "Bob Brown", "--minutes", "7", "--port", "1"}));
  const std::vector<uint8_t> dorinfo = ReadBytes(board.drop + "/DORINFO1.DEF");
  const std::vector<uint8_t> exitinfo = ReadBytes(board.drop + "/EXITINFO.BBS");
  board.Write(board.drop, {"--host", "sbbs"});
  PtyProcess p(board.Run(board.drop, "sbbs"));
  VtermScreen s;
  AT_MENU(p, s);
  // Ann's 60 minutes from DOOR32.SYS, not Bob's 7 from EXITINFO.BBS.
  EXPECT_TRUE(s.Find("Time Remaining   : [***60] Mins")) << s.Dump();
  STEP(p, s, "d", "Kbytes : ");
  STEP(p, s, "t", "Available");
  STEP(p, s, "10\r", "Make A Transaction");
  ASSERT_NO_FATAL_FAILURE(QuitAndWait(p));
  EXPECT_EQ(board.Time(0), kAnnTime + 10);
  EXPECT_EQ(board.Time(1), 50);
  EXPECT_EQ(ReadUser(board.user).minutes, kBank - 10);
  EXPECT_EQ(ReadBytes(board.drop + "/DORINFO1.DEF"), dorinfo);
  EXPECT_EQ(ReadBytes(board.drop + "/EXITINFO.BBS"), exitinfo);
}

TEST(SynchronetHost, ABankSwitchThatTheHostDidNotFillInIsRefused) {
  Board board;
  board.Write(board.drop, {"--host", "sbbs"});
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"/HOST:SBBS", "/CREDITS:1024"},
        std::vector<std::string>{"/HOST:SBBS", "/BANK:%M", "/CREDITS:1024"},
        std::vector<std::string>{"/HOST:SBBS", "/BANK:5", "/CREDITS:lots"}}) {
    const std::string which = line.size() == 2 || line[1] == "/BANK:%M" ? "/BANK:" : "/CREDITS:";
    SCOPED_TRACE(which);
    PtyProcess p(DoorAlone(board, line));
    Refused(p);
    EXPECT_NE(p.ErrorOutput().find(which + " is missing or not a number"), std::string::npos) << p.ErrorOutput();
    EXPECT_NE(p.Output().find("The bank is closed: the BBS did not give it " + which + ". Returning to the BBS."),
              std::string::npos)
        << p.Output();
  }
}

// ---- stopped at every step --------------------------------------------------

// WalkSynchronetCrashPoints: the door stopped (and only the door: the host
// lives on and applies MODUSER.DAT, as Synchronet does) before each
// file-changing step of the transaction, then the next call's door run and
// quit. The caller never shows a gain he did not pay for: the host's side
// moved by what the bank's side moved the other way, or, at the one step
// between the two, he lost the amount in flight.
void WalkSynchronetCrashPoints(const char* what, const std::vector<std::pair<std::string, std::string>>& keys,
                               bool minutes, int amount_to_bank) {
  TempDir scratch;
  CrashPoint cp(scratch.path());
  long first = 0, last = 0;
  auto fresh = [](Board& b) { b.Write(b.drop, {"--host", "sbbs"}); };
  auto drive = [&](PtyProcess& p) {
    VtermScreen s;
    if (!door_e2e::AtMainMenu(p, s)) return false;
    for (const auto& [k, text] : keys) {
      if (!p.Write(k) || !testing_support::WaitForScreenText(p, s, text, kWait)) return false;
    }
    return true;
  };
  {
    Board board;
    fresh(board);
    testing_support::EnvList env = cp.Env(0, {board.home, board.drop});
    PtyProcess p(board.Run(board.drop, "sbbs", 1, env));
    VtermScreen s;
    ASSERT_TRUE(door_e2e::AtMainMenu(p, s));
    first = cp.Steps() + 1;
    for (const auto& [k, text] : keys) {
      ASSERT_TRUE(p.Write(k));
      ASSERT_TRUE(testing_support::WaitForScreenText(p, s, text, kWait)) << text;
    }
    last = cp.Steps();
    ASSERT_NO_FATAL_FAILURE(QuitAndWait(p));
  }
  ASSERT_LT(first, last);
  long stops = 0;
  bool seen_lost = false;
  for (long n = first; n <= last; ++n) {
    SCOPED_TRACE(std::string(what) + ", stopped before step " + std::to_string(n));
    Board board;
    fresh(board);
    {
      testing_support::EnvList env = cp.Env(n, {board.home, board.drop});
      env.emplace_back("TOLVN_CRASH_KILL", "process");
      PtyProcess p(board.Run(board.drop, "sbbs", 1, env));
      if (drive(p)) p.Write("q");
      p.WaitForExit(30000);
    }
    EXPECT_TRUE(cp.Stopped());
    if (!cp.Stopped()) break;
    ++stops;
    // The next call: its door finishes what the stop left, and quits.
    {
      PtyProcess again(board.Run(board.drop, "sbbs"));
      VtermScreen s;
      EXPECT_TRUE(door_e2e::AtMainMenu(again, s)) << s.Dump() << again.ErrorOutput();
      QuitAndWait(again);
    }
    const SbbsUser user = ReadUser(board.user);
    const long long host_moved = minutes ? user.minutes - kBank : (user.credits - kCredits) / 1024;
    const int bank_moved = minutes ? board.Time(0) - kAnnTime : board.Kbytes(0) - kAnnKbytes;
    if (!minutes) {
      EXPECT_EQ((user.credits - kCredits) % 1024, 0);
    }
    // Whole, none, or lost to the caller: never a gain.
    const bool whole = host_moved == -amount_to_bank && bank_moved == amount_to_bank;
    const bool none = host_moved == 0 && bank_moved == 0;
    const bool lost = amount_to_bank > 0 ? (host_moved == -amount_to_bank && bank_moved == 0)
                                         : (host_moved == 0 && bank_moved == amount_to_bank);
    seen_lost = seen_lost || lost;
    EXPECT_TRUE(whole || none || lost) << "host moved " << host_moved << ", bank moved " << bank_moved;
    EXPECT_LE(host_moved + bank_moved, 0);
    EXPECT_FALSE(fs::exists(board.home + "Tolvane.Jnl"));
    if (testing::Test::HasFailure()) break;
  }
  std::cout << what << ": crash points tried: " << stops << (seen_lost ? " (one lost the amount)" : "") << "\n";
  EXPECT_GT(stops, 2);
}

TEST(SynchronetCrash, EachStopOfADepositOfMinutesNeverGivesTheCallerAnything) {
  WalkSynchronetCrashPoints("a deposit of 30 minutes",
                            {{"d", "Kbytes : "}, {"t", "Available"}, {"30\r", "Make A Transaction"}}, true, 30);
}

TEST(SynchronetCrash, EachStopOfAWithdrawalOfKbytesNeverGivesTheCallerAnything) {
  WalkSynchronetCrashPoints("a withdrawal of 50 kbytes",
                            {{"w", "Kbytes : "}, {"k", "Available"}, {"50\r", "Make A Transaction"}}, false, -50);
}

// ---- hosts that read nothing back -------------------------------------------

// DropContents: every file of the drop directory and its bytes.
std::map<std::string, std::vector<uint8_t>> DropContents(const std::string& drop) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : fs::directory_iterator(drop)) files[e.path().filename().string()] = ReadBytes(e.path().string());
  return files;
}

struct ReadOnlyHost {
  const char* what;
  std::vector<std::string> write;  // hostsim's options
  const char* host;
};
const ReadOnlyHost kReadOnlyHosts[] = {
    {"ENiGMA's door32.sys", {"--host", "door32", "--spelling", "enigma"}, "door32"},
    {"Synchronet's DOOR.SYS", {"--host", "doorsys", "--port", "1"}, "doorsys"},
    {"ENiGMA's DOOR.SYS of 31 lines", {"--host", "doorsys", "--port", "1", "--spelling", "enigma",
                                       "--doorsys-lines", "31"}, "doorsys"},
};

TEST(ReadOnlyHosts, DepositAndWithdrawAreGreyAndDoNothingWhileATransferWorks) {
  for (const ReadOnlyHost& h : kReadOnlyHosts) {
    SCOPED_TRACE(h.what);
    Board board;
    board.Write(board.drop, h.write);
    const auto before = DropContents(board.drop);
    PtyProcess p(board.Run(board.drop, h.host));
    VtermScreen s;
    AT_MENU(p, s);
    // Both entries drawn dark grey, as an entry whose condition is not met.
    const auto d = s.Find("(D)eposit");
    const auto w = s.Find("(W)ithdraw");
    ASSERT_TRUE(d && w) << s.Dump();
    EXPECT_EQ(s.ColourAt(d->row, d->column).foreground, 8);
    EXPECT_EQ(s.ColourAt(d->row, d->column + 3).foreground, 8);
    EXPECT_EQ(s.ColourAt(w->row, w->column + 1).foreground, 8);
    // D and W do nothing: had either asked "Time Or Kbytes", the U after
    // it would be ignored and the listing would not come.
    ASSERT_TRUE(p.Write("dw"));
    STEP(p, s, "u", "Bob Brown");
    EXPECT_FALSE(testing_support::ScreenContains(s, "Time Or"));
    ASSERT_TRUE(p.Write("\r"));
    ASSERT_TRUE(testing_support::WaitForScreenText(p, s, "Make A Transaction", kWait)) << s.Dump();
    STEP(p, s, "t", "Enter Name Of Receiving User :");
    STEP(p, s, "bob\r", "Match Found: Bob Brown (Y/N/Q) ?");
    STEP(p, s, "y", "Transfer (T)ime or (K)bytes? (Q to Quit):");
    STEP(p, s, "t", "How much Time to transfer");
    STEP(p, s, "25\r", "Make A Transaction");
    ASSERT_NO_FATAL_FAILURE(QuitAndWait(p));
    EXPECT_EQ(board.Time(0), kAnnTime - 25);
    EXPECT_EQ(board.Time(1), 50 + 25);
    EXPECT_EQ(board.Kbytes(0), kAnnKbytes);
    EXPECT_EQ(DropContents(board.drop), before);
    EXPECT_NE(p.Output().find("This host reads nothing back."), std::string::npos);
  }
}

TEST(ReadOnlyHosts, AnInterBbsTransferLeavesTheDoorAndNothingLandsInTheDropDirectory) {
  TempDir root;
  const interbbs_e2e::Board a =
      interbbs_e2e::MakeBoard(root / "a", "Alpha BBS", 10, {{"John Doe", 500, 100, 10, 0}}, door_e2e::TodayText());
  fs::copy_file(kBin + "/farlink", a.home + "farlink");
  fs::permissions(a.home + "farlink", fs::perms::owner_all);
  const std::string drop = a.dir + "/node1";
  fs::create_directories(drop);
  ASSERT_TRUE(door_e2e::WriteDropFiles(drop, {"--host", "door32", "--spelling", "enigma", "--name", "John Doe"}));
  const auto before = DropContents(drop);
  PtyProcess p({.argv = {kBin + "/tolvane", "/D:" + drop, "/N:1", "/HOST:DOOR32"},
                .env = {{"TOLVN", a.home}},
                .unset_env = {"TOLVN_LOCAL"},
                .working_directory = a.home,
                .raw = true,
                .separate_stderr = true});
  VtermScreen s;
  AT_MENU(p, s);
  STEP(p, s, "t", "Transfer to account on (A) \"Alpha BBS\" or (B) another BBS? (A/B):");
  STEP(p, s, "b", "Transfer To: Beta BBS? (Y/N/Q):");
  STEP(p, s, "y", "Enter EXACT username to transfer to:");
  STEP(p, s, "joe\r", "Transfer (T)ime or (K)bytes? (T/K):");
  STEP(p, s, "k", "How many Kbytes to transfer [500 Available] :");
  STEP(p, s, "25\r", "Make A Transaction");
  ASSERT_NO_FATAL_FAILURE(QuitAndWait(p));
  EXPECT_EQ(interbbs_e2e::AccountsOnFile(a)[0].kbytes, 475);
  EXPECT_EQ(ReadBytes(a.home + "Farlink.Dat").size(), 678u);
  EXPECT_EQ(DropContents(drop), before);
}

TEST(ReadOnlyHosts, DamagedOrMissingDropFilesAreRefusedWithTheirNames) {
  struct Case {
    const char* what;
    const char* host;
    std::string file;      // written into the drop directory ("" none)
    std::string contents;
    std::string message;   // on standard error
    std::string log;
  } cases[] = {
      {"no DOOR32.SYS", "/HOST:DOOR32", "", "", "DOOR32.SYS Not Found", " - DOOR32.SYS not found, program aborted."},
      {"an empty DOOR32.SYS", "/HOST:DOOR32", "DOOR32.SYS", "", "Invalid DOOR32.SYS",
       " - DOOR32.SYS is invalid, program aborted."},
      {"a DOOR32.SYS of ten lines", "/HOST:SBBS", "door32.sys", "0\n-1\n38400\nX\n1\nAnn\nAnn\n10\n60\n1\n",
       "Invalid DOOR32.SYS", " - DOOR32.SYS is invalid, program aborted."},
      {"a level out of range", "/HOST:DOOR32", "DOOR32.SYS", "0\n-1\n38400\nX\n1\nAnn\nAnn\n99999\n60\n1\n1\n",
       "Invalid DOOR32.SYS", " - DOOR32.SYS is invalid, program aborted."},
      {"a very long minutes line", "/HOST:DOOR32", "DOOR32.SYS",
       "0\n-1\n38400\nX\n1\nAnn\nAnn\n10\n" + std::string(100000, '9') + "\n1\n1\n", "Invalid DOOR32.SYS",
       " - DOOR32.SYS is invalid, program aborted."},
      {"no DOOR.SYS", "/HOST:DOORSYS", "", "", "DOOR.SYS Not Found", " - DOOR.SYS not found, program aborted."},
      {"a DOOR.SYS of 30 lines", "/HOST:DOORSYS", "DOOR.SYS", std::string(30, '\n'), "Invalid DOOR.SYS",
       " - DOOR.SYS is invalid, program aborted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    if (!c.file.empty()) WriteText(board.drop + "/" + c.file, c.contents);
    std::vector<std::string> switches = {c.host};
    if (std::string(c.host) == "/HOST:SBBS") switches.insert(switches.end(), {"/BANK:10", "/CREDITS:1024"});
    PtyProcess p(DoorAlone(board, switches));
    Refused(p);
    EXPECT_NE(p.ErrorOutput().find(c.message), std::string::npos) << p.ErrorOutput();
    EXPECT_NE(ReadText(board.home + "TOLVANE.LOG").find(c.log), std::string::npos);
    // The caller's line (the standard output) has one plain line in code
    // page 437: nothing of UTF-8 there.
    EXPECT_NE(p.Output().find("The bank is closed: "), std::string::npos) << p.Output();
    EXPECT_EQ(p.Output().find("\xC2\xB7"), std::string::npos);
    // The sysop's message's "·" is code page 437's 250 too, for a host
    // that passes standard error to the caller.
    EXPECT_NE(p.ErrorOutput().find("\xFA"), std::string::npos) << p.ErrorOutput();
  }
}

// SocketCaller: the door started as a host with a telnet connection starts
// it: the connection inherited as descriptor 3 and named on DOOR32.SYS's
// line 2, the standard streams leading nowhere.
class SocketCaller {
 public:
  SocketCaller(const Board& board, const std::string& stderr_path) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    socket_ = fds[0];
    door_.emplace(testing_support::ProgramOptions{
        .argv = {kBin + "/tolvane", "/D:" + board.drop, "/N:1", "/HOST:DOOR32"},
        .env = {{"TOLVN", board.home}},
        .unset_env = {"TOLVN_LOCAL"},
        .working_directory = board.home,
        .log_file = stderr_path,
        .descriptors = {{3, fds[1]}},
    });
    ::close(fds[1]);
  }
  ~SocketCaller() {
    if (socket_ >= 0) ::close(socket_);
  }
  bool Send(std::string_view bytes) {
    return ::write(socket_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // WaitFor: what the door sent, fed to the screen, until it shows text.
  bool WaitFor(VtermScreen& screen, std::string_view text) {
    for (int waited = 0; waited < kWait; waited += 20) {
      pollfd p{socket_, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
        char buffer[4096];
        const ssize_t n = ::read(socket_, buffer, sizeof buffer);
        if (n <= 0) return false;
        screen.Feed(std::string_view(buffer, static_cast<size_t>(n)));
      }
      if (testing_support::ScreenContains(screen, text)) return true;
    }
    return false;
  }
  // Exit: the door's exit code once it has ended; -1 for a signal.
  std::optional<int> Exit(int timeout_ms) {
    if (!door_) return std::nullopt;
    const std::optional<testing_support::ProgramResult> end = door_->WaitFor(timeout_ms);
    if (!end) return std::nullopt;
    return end->code;
  }

 private:
  int socket_ = -1;
  std::optional<testing_support::RunningProgram> door_;
};

TEST(ReadOnlyHosts, ACallerOnTheHostsTelnetSocketHasTheCommandsSkipped) {
  Board board;
  board.Write(board.drop, {"--host", "door32", "--comm-type", "2", "--comm-handle", "3"});
  SocketCaller caller(board, board.dir / "door.err");
  VtermScreen s;
  ASSERT_TRUE(caller.WaitFor(s, "Make A Transaction")) << s.Dump() << ReadText(board.dir / "door.err");
  // The host's terminal type and echo talk, then U for the listing: only
  // the U reaches the door.
  using namespace std::string_literals;
  ASSERT_TRUE(caller.Send("\xFF\xFB\x01\xFF\xFA\x18\x00xterm\xFF\xF0\xFF\xFD\x03u"s));
  ASSERT_TRUE(caller.WaitFor(s, "Bob Brown")) << s.Dump();
  ASSERT_TRUE(caller.Send("\r\x00"s));
  ASSERT_TRUE(caller.WaitFor(s, "Make A Transaction")) << s.Dump();
  ASSERT_TRUE(caller.Send("q"));
  EXPECT_TRUE(caller.WaitFor(s, "Thank You For Using")) << s.Dump();
  EXPECT_EQ(caller.Exit(20000), 0) << ReadText(board.dir / "door.err");
}

TEST(ReadOnlyHosts, AnUnknownHostIsRefusedByName) {
  Board board;
  PtyProcess p(DoorAlone(board, {"/host:mystic"}));
  Refused(p);
  EXPECT_NE(p.ErrorOutput().find("Unknown host profile /HOST:MYSTIC"), std::string::npos) << p.ErrorOutput();
  EXPECT_NE(ReadText(board.home + "TOLVANE.LOG").find(" - Unknown host profile MYSTIC, program aborted."),
            std::string::npos);
}

}  // namespace
}  // namespace host_profiles_e2e
