// The transfer screen's branch to another board, with a scripted caller:
// choosing the board, the user name, the amount, and what reaches the files
// (the pending record, the packet, the account, the bank book, the log) and
// in which order, with a stand-in Farlink.Exe that notes what it found.

#include "door/screens/interbbs_transfer.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "bank_screen_fixture.h"
#include "door/screens/menu_commands.h"
#include "records/limits_file.h"

namespace door::bank_screen_test {
namespace {

namespace fs = std::filesystem;
using testing_support::Hex;
using testing_support::ReadBytes;
using testing_support::ReadText;
using testing_support::WriteBytes;
using testing_support::WriteText;

// Name hashes worked out apart from the code under test (zlib's CRC-32 with
// its final inversion undone), for the caller Ann Smith at 14:20:07.
constexpr int32_t kFirstId = static_cast<int32_t>(0xBFBBE006);   // "ANN SMITH14:20:07", packet 8186
constexpr int32_t kSecondId = static_cast<int32_t>(0xB8021EEF);  // "ANN SMITH14:20:071", packet 57617
constexpr int32_t kThirdId = 0x210B4F55;                         // "ANN SMITH14:20:072", packet 20309

// Rows of the transfer screen: the balance line, and below it the line the
// questions use.
constexpr int kBalanceRow = 14;
constexpr int kQuestionRow = 15;

const char* const kTwoBoards =
    "/in\r\n/net\r\nTolvane network\r\n"
    "1\r\nAlpha BBS\r\n2:250/10\r\n-\r\n"
    "2\r\nBeta BBS\r\n2:250/20\r\n-\r\n";

int32_t S32At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(uint32_t{b.at(at)} | (uint32_t{b.at(at + 1)} << 8) | (uint32_t{b.at(at + 2)} << 16) |
                              (uint32_t{b.at(at + 3)} << 24));
}

// RowHistory: every text a row showed while the output was fed to the
// terminal, byte by byte, in order, each once when it was complete (the row
// unchanged by the next byte that touched the screen elsewhere or replaced
// it). Questions that wait for a key are seen this way, one after another.
std::vector<std::string> RowHistory(const std::string& output, int row) {
  testing_support::VtermScreen screen;
  std::vector<std::string> seen;
  std::string last;
  for (char byte : output) {
    screen.Feed(std::string_view(&byte, 1));
    const std::string now = screen.RowCp437(row);
    if (now == last) continue;
    // A text that only grew is the same text still being written.
    if (!seen.empty() && !last.empty() && now.size() > last.size() && now.compare(0, last.size(), last) == 0) seen.pop_back();
    if (!now.empty()) seen.push_back(now);
    last = now;
  }
  return seen;
}

struct BookEntry {
  std::string action;
  uint16_t dk, wk, dt, wt, kbal, tbal;
  friend bool operator==(const BookEntry&, const BookEntry&) = default;
};

// The bank book's entries (records 1 on) straight from the file's bytes.
std::vector<BookEntry> BookEntries(const std::string& path) {
  std::vector<BookEntry> entries;
  if (!fs::exists(path)) return entries;
  std::vector<uint8_t> b = ReadBytes(path);
  for (size_t at = 130; at + 130 <= b.size(); at += 130)
    entries.push_back({CountedAt(b, at + 97), U16At(b, at + 85), U16At(b, at + 87), U16At(b, at + 89),
                       U16At(b, at + 91), U16At(b, at + 93), U16At(b, at + 95)});
  return entries;
}

class InterBbsTransferTest : public BankScreenTest {
 protected:
  InterBbsTransferTest() {
    door.configuration.BbsName = "Alpha BBS";
    records::LimitsTable table{};
    table[0].SecurityLevel = 10;
    table[0].MaxTimeBalance = 500;
    table[0].MaxKbyteBalance = 5000;
    records::WriteLimitsTable(home / "Limits.Cfg", table);
  }

  void WriteList(const std::string& text) { WriteText(home / "Farlink.Cfg", text); }

  // A stand-in for Farlink.Exe: it keeps its arguments, copies of the
  // account file and the bank book as it found them, and where its
  // standard input, output and error led.
  void InstallFarlink() {
    const std::string path = home / "Farlink.Exe";
    WriteText(path,
              "#!/bin/sh\n"
              "echo \"$@\" > launch-args\n"
              "cp Tolvane.Dat launch-Tolvane.Dat\n"
              "cp BankBook.Dat launch-BankBook.Dat\n"
              "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
              "echo \"$streams\" > launch-streams\n");
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }

  // Files the branch may have written: everything in the home directory but
  // the fixture's own.
  std::set<std::string> WrittenFiles() const {
    const std::set<std::string> fixture = {"Farlink.Cfg", "Limits.Cfg", "Tolvane.Dat", "BankBook.Dat",
                                           "TOLVANE.LOG", "Farlink.Exe"};
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(home.path())) {
      const std::string name = e.path().filename().string();
      if (!fixture.count(name)) names.insert(name);
    }
    return names;
  }

  records::UserAccount OnFile(const std::string& path, uint64_t index = 0) const {
    host::RecordFile f = host::RecordFile::Open(path, records::UserAccount::kSize, host::Access::ReadOnly);
    return records::ReadAccount(f, index);
  }

  bool RunTransfer() { return Run(TransferScreen); }

  testing_support::CurrentDirectoryGuard in_home{home.path()};
};

TEST_F(InterBbsTransferTest, NoBoardToOfferEndsWithTheSorryText) {
  struct Case {
    const char* what;
    std::string list;
    std::string keys;
    std::vector<std::string> offered;  // each board question, as the question row showed it
  } cases[] = {
      {"only the own board", "/in\r\n/net\r\nnet\r\n1\r\nALPHA bbs\r\n2:250/10\r\n-\r\n", "B", {}},
      {"N to every board",
       "/in\r\n/net\r\nnet\r\n2\r\nBeta BBS\r\n2:250/20\r\n-\r\n1\r\nAlpha BBS\r\n2:250/10\r\n-\r\n"
       "3\r\nGamma BBS\r\n2:250/30\r\n-\r\n",
       "BNxN",
       {" Transfer To: Beta BBS? (Y/N/Q):", " Transfer To: Gamma BBS? (Y/N/Q):"}},
      {"Q at the first", kTwoBoards, "Bq", {" Transfer To: Beta BBS? (Y/N/Q):"}},
      // Without the own entry no transfer could ever come back: nothing is
      // offered and nothing taken.
      {"the own board missing", "/in\r\n/net\r\nnet\r\n2\r\nBeta BBS\r\n2:250/20\r\n-\r\n", "B", {}},
      {"only the header lines", "/in\r\n/net\r\nnet\r\n", "B", {}},
      // Farlink would refuse the packet as damaged after the amount had
      // been taken: such boards are skipped as the own entry is ...
      {"boards whose address Farlink refuses",
       "/in\r\n/net\r\nnet\r\n1\r\nAlpha BBS\r\n2:250/10\r\n-\r\n"
       "2\r\nBeta BBS\r\n2:250/20.0\r\n-\r\n3\r\nGamma BBS\r\n2:250/30@fidonet\r\n-\r\n"
       "4\r\nDelta BBS\r\n2:250/40\r\n-\r\n5\r\nEpsilon BBS\r\n2:250/50\t\r\n-\r\n",
       "BN",
       {" Transfer To: Delta BBS? (Y/N/Q):"}},
      // ... and with such an own address nothing is offered.
      {"the own address with a point",
       "/in\r\n/net\r\nnet\r\n1\r\nAlpha BBS\r\n2:250/10.1\r\n-\r\n2\r\nBeta BBS\r\n2:250/20\r\n-\r\n", "B", {}},
      {"the last own entry's address unreadable",
       "/in\r\n/net\r\nnet\r\n1\r\nAlpha BBS\r\n2:250/10\r\n-\r\n2\r\nBeta BBS\r\n2:250/20\r\n-\r\n"
       "1\r\nAlpha BBS\r\nnode 10\r\n-\r\n",
       "B",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BankScreenTest::OpenFiles({Account(kCaller, 30, 200)});
    WriteList(c.list);
    caller.ClearOutput();
    vterm.Feed("\x1b[2J\x1b[H");
    fed = 0;
    caller.Type(c.keys).Type("x");  // the last key for the Sorry text
    ASSERT_TRUE(RunTransfer());
    std::vector<std::string> offered;
    for (const std::string& text : RowHistory(caller.output(), kQuestionRow))
      if (text.find("Transfer To:") != std::string::npos) offered.push_back(text);
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(Row(kQuestionRow), " Sorry, no more BBS's are available. Press a key ...");
    EXPECT_EQ(door.account.TimeBalance, 30);
    EXPECT_EQ(door.account.KbyteBalance, 200);
    EXPECT_EQ(WrittenFiles(), std::set<std::string>{});
    EXPECT_TRUE(BookEntries(BankBookPath()).empty());
    EXPECT_EQ(LogText().find("InterBBS"), std::string::npos);
  }
}

TEST_F(InterBbsTransferTest, TheBoardQuestionShowsTheNameInTheOptionColour) {
  OpenFiles({Account(kCaller, 30, 200)});
  WriteList(kTwoBoards);
  caller.Type("B");
  EXPECT_FALSE(RunTransfer());  // the script ends while the question waits
  EXPECT_EQ(Row(kBalanceRow), " You have 30 minutes and 200 Kbytes available for Transfer.");
  EXPECT_EQ(Row(kQuestionRow), " Transfer To: Beta BBS? (Y/N/Q):");
  EXPECT_EQ(Foreground(kQuestionRow, 15), door.configuration.ColorMenuOptionText);
  EXPECT_EQ(Foreground(kQuestionRow, 22), door.configuration.ColorMenuOptionText);
}

// A kbyte transfer to "jane doe": the record as it stands in Farlink.Dat and
// in the packet, byte for byte at the layout's offsets, and the order of the
// writes: the bank book entry, then the record and the packet, then the
// account, then Farlink.
TEST_F(InterBbsTransferTest, KbytesToJaneDoe) {
  // The own name twice: the door takes the last entry.
  WriteList(
      "/in\r\n/net\r\nnet\r\n1\r\nAlpha BBS\r\n2:250/10\r\n-\r\n2\r\nBeta BBS\r\n2:250/20\r\n-\r\n"
      "7\r\nalpha bbs\r\n2:250/17\r\n-\r\n");
  OpenFiles({Account("Bob Brown", 5, 5), Account(kCaller, 30, 200)});
  InstallFarlink();
  caller.Type("B").Type("Y").Type("jane doe\r");
  caller.Type("k").Type("150\r");
  ASSERT_TRUE(RunTransfer());

  EXPECT_EQ(Row(kQuestionRow), " How many Kbytes to transfer [200 Available] : 150");
  EXPECT_EQ(door.account.KbyteBalance, 50);
  EXPECT_EQ(door.account.TimeBalance, 30);
  EXPECT_EQ(OnFile(UserPath(), 1).KbyteBalance, 50);
  EXPECT_EQ(OnFile(UserPath(), 0).KbyteBalance, 5);

  const std::vector<uint8_t> pending = ReadBytes(home / "Farlink.Dat");
  ASSERT_EQ(pending.size(), 678u);
  EXPECT_EQ(ReadBytes(home / "8186.XFR"), pending);
  EXPECT_EQ(WrittenFiles(), (std::set<std::string>{"Farlink.Dat", "8186.XFR", "Farlink.Ldg", "launch-args",
                                                    "launch-Tolvane.Dat", "launch-BankBook.Dat", "launch-streams"}));
  // The ledger notes the packet as waiting to be posted (kind 2, state 0,
  // its name at 5, the record at 18), for a farlink run should this one
  // never come.
  const std::vector<uint8_t> ledger = ReadBytes(home / "Farlink.Ldg");
  ASSERT_EQ(ledger.size(), 696u);
  EXPECT_EQ(ledger[0], 2);
  EXPECT_EQ(ledger[1], 0);
  EXPECT_EQ(CountedAt(ledger, 5), "8186.XFR");
  EXPECT_EQ(std::vector<uint8_t>(ledger.begin() + 18, ledger.end()), pending);
  std::vector<uint8_t> header(pending.begin(), pending.begin() + 81);
  EXPECT_EQ(header, Hex("54 6f 6c 76 61 6e 65 20 49 6e 74 65 72 42 42 53 20 54 72 61 6e 73 61 63 74 69 6f 6e"
                        "20 52 65 63 6f 72 64 73"
                        "20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20"
                        "20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20"
                        "1a"));
  EXPECT_EQ(std::vector<uint8_t>(pending.begin() + 81, pending.begin() + 85), Hex("02 00 07 00"));
  EXPECT_EQ(CountedAt(pending, 85), "2:250/20");
  EXPECT_EQ(CountedAt(pending, 341), "2:250/17");
  EXPECT_EQ(CountedAt(pending, 597), "ANN SMITH");
  EXPECT_EQ(CountedAt(pending, 633), "JANE DOE");
  EXPECT_EQ(std::vector<uint8_t>(pending.begin() + 669, pending.end()), Hex("00 00 96 00 00 06 e0 bb bf"));
  EXPECT_EQ(S32At(pending, 674), kFirstId);

  EXPECT_NE(LogText().find("> 05-Jan 14:20:07 - InterBBS Kbyte Transaction processed to 2:250/20\r\n"),
            std::string::npos)
      << LogText();
  EXPECT_EQ(BookEntries(BankBookPath()), (std::vector<BookEntry>{{"TRANS-K", 0, 150, 0, 0, 50, 0}}));

  // What Farlink found: its packet, the account already written, the bank
  // book entry already there.
  EXPECT_EQ(ReadText(home / "launch-args"), "8186.XFR\n");
  EXPECT_EQ(OnFile(home / "launch-Tolvane.Dat", 1).KbyteBalance, 50);
  EXPECT_EQ(BookEntries(home / "launch-BankBook.Dat").size(), 1u);
}

// Minutes: as for kbytes, the account, the record, the packet and the bank
// book entry are one unit that a crash cannot split, all there before
// Farlink runs.
TEST_F(InterBbsTransferTest, MinutesAreRecordedInOneUnitBeforeFarlinkRuns) {
  WriteList(kTwoBoards);
  OpenFiles({Account(kCaller, 30, 200)});
  InstallFarlink();
  caller.Type("B").Type("y").Type("Joe\r").Type("t").Type("30\r");
  ASSERT_TRUE(RunTransfer());

  EXPECT_EQ(Row(kQuestionRow), " How much Time to transfer [30 Available] : 30");
  EXPECT_EQ(OnFile(UserPath()).TimeBalance, 0);
  const std::vector<uint8_t> pending = ReadBytes(home / "Farlink.Dat");
  ASSERT_EQ(pending.size(), 678u);
  EXPECT_EQ(ReadBytes(home / "8186.XFR"), pending);
  EXPECT_EQ(std::vector<uint8_t>(pending.begin() + 81, pending.begin() + 85), Hex("02 00 01 00"));
  EXPECT_EQ(CountedAt(pending, 341), "2:250/10");
  EXPECT_EQ(CountedAt(pending, 633), "JOE");
  EXPECT_EQ(std::vector<uint8_t>(pending.begin() + 669, pending.begin() + 674), Hex("1e 00 00 00 00"));
  EXPECT_NE(LogText().find(" - InterBBS Time Transaction processed to 2:250/20\r\n"), std::string::npos);
  EXPECT_EQ(BookEntries(BankBookPath()), (std::vector<BookEntry>{{"TRANS-T", 0, 0, 0, 30, 0, 0}}));

  EXPECT_EQ(ReadText(home / "launch-args"), "8186.XFR\n");
  EXPECT_EQ(OnFile(home / "launch-Tolvane.Dat").TimeBalance, 0);
  EXPECT_EQ(BookEntries(home / "launch-BankBook.Dat").size(), 1u);
  EXPECT_FALSE(fs::exists(home / "Tolvane.Jnl"));
}

// The caller's connection is the door's standard input and output: with no
// local screen's terminal, Farlink reads nothing and writes to nothing, and
// the terminals are given their normal mode around it.
TEST_F(InterBbsTransferTest, FarlinksConsoleNeverReachesTheCaller) {
  WriteList(kTwoBoards);
  OpenFiles({Account(kCaller, 30, 200)});
  InstallFarlink();
  caller.Type("B").Type("Y").Type("Joe\r").Type("K").Type("10\r");
  ASSERT_TRUE(RunTransfer());
  EXPECT_EQ(ReadText(home / "launch-args"), "8186.XFR\n");
  EXPECT_EQ(ReadText(home / "launch-streams"), "/dev/null\n/dev/null\n/dev/null\n");
  EXPECT_EQ(caller.suspends(), 1);
}

TEST_F(InterBbsTransferTest, AmountsOutsideTheBalanceChangeNothing) {
  struct Case {
    uint16_t time;
    const char* typed;
    const char* question;  // the question row after the answer
    bool refused;          // the refusal text stands there instead
  } cases[] = {
      // A balance of 0 gets a field of one character: the 5 fits, and is refused.
      {0, "5", " How much Time to transfer [0 Available] : 5", true},
      {0, "55", " How much Time to transfer [0 Available] : 5", true},
      {30, "-5", " How much Time to transfer [30 Available] : -5", true},
      {30, "31", " How much Time to transfer [30 Available] : 31", true},
      {30, "0", " How much Time to transfer [30 Available] : 0", false},
      {30, "", " How much Time to transfer [30 Available] :", false},
      {30, "x", " How much Time to transfer [30 Available] : x", false},
      // Peers read the amount as signed: more than 32767 would arrive as
      // a negative amount and never be credited.
      {40000, "32768", " How much Time to transfer [40000 Available] : 32768", true},
      {40000, "39999", " How much Time to transfer [40000 Available] : 39999", true},
  };
  WriteList(kTwoBoards);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    OpenFiles({Account(kCaller, c.time, 200)});
    InstallFarlink();
    caller.ClearOutput();
    fed = 0;
    const std::string log_before = LogText();
    caller.Type("B").Type("Y").Type("Joe\r").Type("T").Type(std::string(c.typed) + "\r");
    if (c.refused) caller.Type(" ");
    ASSERT_TRUE(RunTransfer());
    testing_support::VtermScreen screen;
    screen.Feed(caller.output());
    EXPECT_EQ(screen.RowCp437(kQuestionRow),
              c.refused ? " This would exceed maximum transfer amount. Press a key ..." : c.question);
    EXPECT_EQ(door.account.TimeBalance, c.time);
    EXPECT_EQ(OnFile(UserPath()).TimeBalance, c.time);
    EXPECT_EQ(WrittenFiles(), std::set<std::string>{});
    EXPECT_TRUE(BookEntries(BankBookPath()).empty());
    EXPECT_EQ(LogText(), log_before);
  }
}

// 32767, the most a peer reads as a positive amount, still goes.
TEST_F(InterBbsTransferTest, The32767ThatPeersReadSignedIsTheMostSent) {
  WriteList(kTwoBoards);
  OpenFiles({Account(kCaller, 40000, 0)});
  caller.Type("B").Type("Y").Type("Joe\r").Type("T").Type("32767\r");
  ASSERT_TRUE(RunTransfer());
  EXPECT_EQ(OnFile(UserPath()).TimeBalance, 7233);
  const std::vector<uint8_t> pending = ReadBytes(home / "Farlink.Dat");
  ASSERT_EQ(pending.size(), 678u);
  EXPECT_EQ(std::vector<uint8_t>(pending.begin() + 669, pending.begin() + 673), Hex("ff 7f 00 00"));
}

TEST_F(InterBbsTransferTest, TheFieldIsAsWideAsTheAvailableAmount) {
  struct Case {
    uint16_t time;
    int width;
  } cases[] = {{0, 1}, {9, 1}, {120, 3}, {65535, 5}};
  WriteList(kTwoBoards);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    OpenFiles({Account(kCaller, c.time, 0)});
    caller.ClearOutput();
    caller.Type("B").Type("Y").Type("Joe\r").Type("T").Type("\r");
    ASSERT_TRUE(RunTransfer());
    testing_support::VtermScreen screen;
    screen.Feed(caller.output());
    const std::string prompt = " How much Time to transfer [" + std::to_string(c.time) + " Available] : ";
    ASSERT_EQ(screen.RowCp437(kQuestionRow), prompt.substr(0, prompt.size() - 1));
    const int first = static_cast<int>(prompt.size()) + 1;
    int width = 0;
    while (screen.ColourAt(kQuestionRow, first + width).background == door.configuration.ColorHeaderBackground)
      ++width;
    EXPECT_EQ(width, c.width);
  }
}

// Identifiers and packet names already in use are never given out again:
// a pending record with the same identifier, a pending record with the same
// packet name, a packet of that name lying in the directory. Acknowledged
// records (-1) hold no name.
TEST_F(InterBbsTransferTest, ANewTransferNeverSharesAnIdOrAPacketName) {
  WriteList(kTwoBoards);
  OpenFiles({Account(kCaller, 30, 200)});
  auto pending_with = [](int32_t id) {
    std::vector<uint8_t> r(678, 0);
    for (size_t i = 0; i < 4; ++i) r[674 + i] = static_cast<uint8_t>(static_cast<uint32_t>(id) >> (8 * i));
    return r;
  };
  std::vector<uint8_t> file = pending_with(-1);
  // Same packet name as the first identifier (8186), another identifier.
  const std::vector<uint8_t> same_name = pending_with(8186);
  file.insert(file.end(), same_name.begin(), same_name.end());
  WriteBytes(home / "Farlink.Dat", file);
  // The second identifier's packet (57617) still lies here.
  WriteBytes(home / "57617.xfr", {1, 2, 3});
  caller.Type("B").Type("Y").Type("Joe\r").Type("K").Type("10\r");
  ASSERT_TRUE(RunTransfer());

  const std::vector<uint8_t> pending = ReadBytes(home / "Farlink.Dat");
  ASSERT_EQ(pending.size(), 3 * 678u);
  EXPECT_EQ(std::vector<uint8_t>(pending.begin(), pending.begin() + 2 * 678), file);
  EXPECT_EQ(S32At(pending, 2 * 678 + 674), kThirdId);
  EXPECT_EQ(ReadBytes(home / "20309.XFR"), std::vector<uint8_t>(pending.begin() + 2 * 678, pending.end()));
  EXPECT_EQ(ReadBytes(home / "57617.xfr"), (std::vector<uint8_t>{1, 2, 3}));
}

// The network list, the pending file and the packet are those of the
// current directory, where the transfer screen looked for the list and
// where Farlink finds them; Farlink.Exe is the home directory's.
TEST_F(InterBbsTransferTest, TheListPendingFileAndPacketAreTheCurrentDirectorys) {
  WriteList(kTwoBoards);
  OpenFiles({Account(kCaller, 30, 200)});
  InstallFarlink();
  testing_support::TempDir current;
  WriteText(current / "Farlink.Cfg",
            "/in\r\n/net\r\nnet\r\n1\r\nAlpha BBS\r\n2:250/11\r\n-\r\n3\r\nGamma BBS\r\n2:250/30\r\n-\r\n");
  testing_support::CurrentDirectoryGuard in_current{current.path()};
  caller.Type("B").Type("Y").Type("Joe\r").Type("K").Type("10\r");
  ASSERT_TRUE(RunTransfer());

  const std::vector<uint8_t> pending = ReadBytes(current / "Farlink.Dat");
  ASSERT_EQ(pending.size(), 678u);
  EXPECT_EQ(CountedAt(pending, 85), "2:250/30");
  EXPECT_EQ(CountedAt(pending, 341), "2:250/11");
  EXPECT_EQ(ReadBytes(current / "8186.XFR"), pending);
  EXPECT_EQ(ReadText(current / "launch-args"), "8186.XFR\n");
  EXPECT_EQ(WrittenFiles(), std::set<std::string>{});
}

TEST_F(InterBbsTransferTest, WithoutFarlinkThePacketWaits) {
  WriteList(kTwoBoards);
  OpenFiles({Account(kCaller, 30, 200)});
  caller.Type("B").Type("Y").Type("Joe\r").Type("K").Type("10\r");
  ASSERT_TRUE(RunTransfer());
  // The ledger notes the packet as waiting: the next farlink INBOUND run
  // posts it.
  EXPECT_EQ(WrittenFiles(), (std::set<std::string>{"Farlink.Dat", "8186.XFR", "Farlink.Ldg"}));
  EXPECT_EQ(OnFile(UserPath()).KbyteBalance, 190);
  EXPECT_EQ(caller.suspends(), 0);
}

TEST(AddressFarlinkAccepts, TheAddressesFarlinkReads) {
  struct Case {
    const char* address;
    bool accepted;
  } cases[] = {
      {"2:250/20", true},          {"250/20", true},           {" 2:250/20", true},
      {"65535:65535/65535", true}, {"2:250/20.0", false},      {"2:250/20@fidonet", false},
      {"2:250/20.0@fidonet", false}, {"2:250", false},         {"", false},
      {"2:65536/1", false},        {"2:250/20\t", false},      {"2:250/\x1b[2J20", false},
      {"two:250/20", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressFarlinkAccepts(c.address), c.accepted) << c.address;
}

TEST(ChooseTransactionId, TakenIdentifiersAreSkippedByCounter) {
  const auto none = [](int32_t) { return false; };
  EXPECT_EQ(ChooseTransactionId("Ann Smith", "14:20:07", none), kFirstId);
  const std::set<int32_t> taken = {kFirstId, kSecondId};
  EXPECT_EQ(ChooseTransactionId("ann smith", "14:20:07", [&](int32_t id) { return taken.count(id) != 0; }),
            kThirdId);
  // The hash of an empty text is all ones, -1, which means "acknowledged":
  // the next text's hash ("1") is taken instead.
  EXPECT_EQ(ChooseTransactionId("", "", none), 0x7C231048);
  EXPECT_EQ(ChooseTransactionId("Ann Smith", "14:20:07", [](int32_t) { return true; }), std::nullopt);
}

}  // namespace
}  // namespace door::bank_screen_test
