// tolvane --check on real boards: the demo board and a board set up as the
// sysop guide says pass; then one damaged board for each finding, each
// giving its line and the exit code of its class. The check writes
// nothing: every file of the board is the same before and after.

#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

#include <ctime>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "interbbs_boards.h"

namespace interbbs_e2e {
namespace {

using bank_business_e2e::Put16;
using bank_business_e2e::Put32;
using testing_support::ReadBytes;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteBytes;
using testing_support::WriteText;

// The directory of the built programs, set by the build; a program's path is this plus "/tolvane"
// or "/demoboard".
const std::string kBin = TOLVANE_BIN_DIR;

struct CheckRun {
  // -1 is none of the codes the tests wait for (0, 1 and 2), so a result never filled in cannot
  // pass.
  int code = -1;
  std::string out;
};

// RunCheck: tolvane with one argument, TOLVN naming the home; stdout and
// stderr together. prefix: programs put before it (setpriv ...).
CheckRun RunCheck(const std::string& home, const std::string& argument, const std::string& log,
                  const std::vector<std::string>& env = {}, const std::vector<std::string>& prefix = {}) {
  // The order matters: the prefix program comes first and starts env, env sets TOLVN and the extra
  // variables, and only then tolvane starts. A prefix such as setpriv has therefore already
  // changed the user when the check begins.
  std::vector<std::string> argv = prefix;
  argv.push_back("/usr/bin/env");
  argv.push_back("TOLVN=" + home);
  argv.insert(argv.end(), env.begin(), env.end());
  argv.push_back(kBin + "/tolvane");
  argv.push_back(argument);
  // Several runs in one test share a log name; the old log goes first, so the text read back can
  // only come from this run.
  fs::remove(log);
  const int code = RunProgram(Logged(argv, "/", log)).code;
  return {code, ReadText(log)};
}

// Snapshot: every file under a directory with its bytes, mode and time.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // lstat describes a symbolic link itself, not its target. An entry that is gone by the time it
    // is looked at is left out, so a file that disappears still shows as a missing key when two
    // snapshots are compared.
    struct stat st {};
    if (lstat(entry.path().c_str(), &st) != 0) continue;
    // Mode, modification time to the nanosecond and size are recorded for directories too. A file
    // created and removed again inside a subdirectory would thus show in that directory's time.
    // The access time is not recorded, as reading a file may change it.
    std::string state = std::to_string(st.st_mode) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(st.st_size);
    // Only regular files with at least one read bit have their bytes added; a directory or a file
    // of mode 0000 is compared by its mode, time and size alone.
    if (S_ISREG(st.st_mode) && (st.st_mode & 0444) != 0) {
      const std::vector<uint8_t> bytes = ReadBytes(entry.path());
      state += "/" + std::string(bytes.begin(), bytes.end());
    }
    files[entry.path()] = state;
  }
  return files;
}

// Patch: a file's bytes changed in place by the test.
void Patch(const std::string& path, const std::function<void(std::vector<uint8_t>&)>& change) {
  // The whole file is read, changed in memory and written back, so the change may also alter the
  // length, as the 471-byte configuration case does with push_back.
  std::vector<uint8_t> bytes = ReadBytes(path);
  change(bytes);
  WriteBytes(path, bytes);
}

uint16_t PackedDate(int days_ago) {
  // Days are taken off as spans of 24 hours before the conversion to local time, so 0 gives
  // today's date.
  const std::time_t then = std::time(nullptr) - days_ago * 24 * 3600;
  std::tm t{};
  localtime_r(&then, &t);
  // The DOS date layout: years since 1980 from bit 9 up, the month in bits 5 to 8, the day in bits
  // 0 to 4. tm_year counts from 1900 and tm_mon from 0, hence the corrections. 15 March 2024 gives
  // (44 << 9) | (3 << 5) | 15 = 22528 + 96 + 15 = 22639.
  return static_cast<uint16_t>(((t.tm_year + 1900 - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

// LedgerEntryBytes: a 696-byte Farlink.Ldg entry: kind, state, verdict,
// packed date, counted string of 12 (the file), the 678-byte record.
std::vector<uint8_t> LedgerEntryBytes(uint8_t kind, uint8_t state, uint16_t date, const std::string& file,
                                      const std::vector<uint8_t>& record) {
  // The offsets add up without gaps: three single bytes, the date at 3 and 4, the length byte and
  // 12 characters at 5 to 17, and the record from 18 to 695 (18 + 678 = 696). The file name may
  // have at most 12 characters and the record at most 678 bytes, for the copy does not check the
  // size.
  std::vector<uint8_t> e(696, 0);
  e[0] = kind;
  e[1] = state;
  e[2] = 1;
  Put16(e, 3, date);
  bank_business_e2e::PutCounted(e, 5, file);
  std::copy(record.begin(), record.end(), e.begin() + 18);
  return e;
}

// The board as the guide sets it up: home and mail directories 2770 in the
// shared group, files 0660, an absolute log path, the network list.
struct GuideBoard {
  // Everything is written before the modes are set, so the last loop covers each file in the home
  // directory, the patched configuration included. That loop gives every entry 0660, which suits
  // files only: a directory there would lose its search permission.
  GuideBoard() {
    board_ = MakeBoard(root_ / "alpha", "Alpha BBS", 10,
                       {{"John Doe", 100, 50, 10, 0}, {"Ann Smith", 20, 20, 10, 1}});
    // board_.home ends in a slash, so file names can be added to it directly; home_ is the same
    // path without the slash, the form passed in TOLVN and expected in the check's first output
    // line.
    home_ = board_.home.substr(0, board_.home.size() - 1);
    // An absolute path is part of a clean board: a relative one earns a warning, which is one of
    // the damages below.
    SetConfigText(286, home_ + "/TOLVANE.LOG");  // LogfilePath
    for (const std::string& dir : {board_.dir, home_, board_.inbound, board_.netmail}) chmod(dir.c_str(), 02770);
    for (const auto& entry : fs::directory_iterator(home_)) chmod(entry.path().c_str(), 0660);
  }
  // Names the user running the test as the mailer. The check warns about a mailer's user outside
  // the group, and a board meant to pass must not give that warning.
  std::vector<std::string> MailerIsMe() const { return {"TOLVN_MAILER_USER=" + std::string(getlogin_r_name())}; }
  static std::string getlogin_r_name() {
    // The name comes from the effective user ID, not from a login session, so it also works where
    // nobody is logged in; an ID without a passwd entry falls back to "root".
    const passwd* user = getpwuid(geteuid());
    return user ? user->pw_name : "root";
  }
  // Writes a counted string at a byte offset of Tolvane.Cfg. The tests use 286, the log path, and
  // 164, the BBS name.
  void SetConfigText(size_t offset, const std::string& text) {
    Patch(board_.home + "Tolvane.Cfg", [&](std::vector<uint8_t>& b) { bank_business_e2e::PutCounted(b, offset, text); });
  }
  // The list opens with three lines: inbound directory, netmail directory and title. The caller
  // supplies the rest, four lines for each board: number, name, address and "-", every line ended
  // by CR LF.
  void WriteNetworkList(const std::string& boards) {
    WriteText(board_.home + "Farlink.Cfg",
              board_.inbound + "\r\n" + board_.netmail + "\r\nTolvane network\r\n" + boards);
  }

  // Holds the board in "alpha" and the check's log beside it. The log must stay outside
  // board_.dir, or writing it would alter the snapshots.
  TempDir root_;
  Board board_;
  std::string home_;
};

// GuideBoard is a base and not the fixture itself, so that a test can also make more boards of its
// own, as FindsEachDamage does for each case.
class BoardCheck : public ::testing::Test, public GuideBoard {};

TEST_F(BoardCheck, TheDemoBoardAndTheGuidesBoardPass) {
  {
    TempDir demo;
    const std::string dir = demo / "board";
    ASSERT_EQ(RunProgram(Logged({kBin + "/demoboard", dir + "/"}, "/", demo / "make.log")).code, 0)
        << ReadText(demo / "make.log");
    const auto before = Snapshot(dir);
    const CheckRun run = RunCheck(dir, "--check", demo / "check.log");
    EXPECT_EQ(run.code, 0) << run.out;
    // The number of notes is left open for the demo board; only errors and warnings must be 0. The
    // leading newline ties the match to the start of a line.
    EXPECT_NE(run.out.find("\ntolvane --check: 0 errors, 0 warnings, "), std::string::npos) << run.out;
    EXPECT_EQ(Snapshot(dir), before);
  }
  const auto before = Snapshot(board_.dir);
  const CheckRun run = RunCheck(home_, "--check", root_ / "check.log", MailerIsMe());
  EXPECT_EQ(run.code, 0) << run.out;
  // Here the whole output is compared, so one extra note on the guide's board would fail the test.
  EXPECT_EQ(run.out, "Checking the board in " + home_ + "\ntolvane --check: 0 errors, 0 warnings, 0 notes\n");
  EXPECT_EQ(Snapshot(board_.dir), before);
  // Spelt in capitals, as --help is; with another parameter beside it, the
  // door reads its switches as ever (and stops at the missing drop file).
  for (const std::string spelling : {"--CHECK", "--Check", "--check=14"}) {
    const CheckRun again = RunCheck(home_, spelling, root_ / "check.log", MailerIsMe());
    EXPECT_EQ(again.code, 0) << spelling << "\n" << again.out;
    // The answer names the option in small letters however the argument was spelt.
    EXPECT_NE(again.out.find("tolvane --check: 0 errors"), std::string::npos) << spelling;
  }
}

TEST_F(BoardCheck, RefusesWhatItCannotRunOn) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--check=soon", "tolvane --check: \"soon\" is no number of days from 0 to 3650\n"},
      {"--check=", "tolvane --check: \"\" is no number of days from 0 to 3650\n"},
      {"--check=4000", "tolvane --check: \"4000\" is no number of days from 0 to 3650\n"},
  };
  for (const auto& [argument, said] : cases) {
    const CheckRun run = RunCheck(home_, argument, root_ / "check.log");
    // Code 2 means the check did not take place, apart from 1 for errors found and 0 for a board
    // with at most warnings and notes.
    EXPECT_EQ(run.code, 2) << argument;
    // The refusal is the entire output: the line "Checking the board in" does not come before it,
    // although the home directory given here is a good one.
    EXPECT_EQ(run.out, said);
  }
  const CheckRun run = RunCheck(root_ / "no-such-home", "--check", root_ / "check.log");
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.out, "tolvane --check: the home directory " + (root_ / "no-such-home") +
                         " cannot be reached: No such file or directory\n");
}

// One row of the table: the damage is done to a new board, the check runs with the argument, and
// the line and exit code are compared. The line may hold "@FIDO@" for the board's directory, which
// is not known until the board is made, and may span several lines of output.
struct Damage {
  std::string what;
  std::function<void(GuideBoard&)> damage;
  std::string line;  // the finding's whole line, or its start when it ends in "..."
  int code;
  std::string argument = "--check";
};

TEST_F(BoardCheck, FindsEachDamage) {
  // A pending transfer of 25 kbytes to joe on Beta BBS, sent 20 days ago,
  // and its ledger entry; a receipt made here still to post.
  const std::vector<uint8_t> transfer = TransferBytes("JOHN DOE", "joe", 0, 25, 0x1234);
  auto pending = [&](GuideBoard& t) {
    WriteBytes(t.board_.home + "Farlink.Dat", transfer);
    // Kind 2 with state 1 is read as a pending transfer; the receipt case uses kind 1 with state
    // 2. At 20 days it is past the 14 days of a plain --check and draws a note, but under the 30
    // of --check=30, where the same board must give 0 notes.
    WriteBytes(t.board_.home + "Farlink.Ldg", LedgerEntryBytes(2, 1, PackedDate(20), "4660.XFR", transfer));
    // New files take their mode from the umask. The 30-day case wants 0 warnings, so both files
    // get the 0660 of the other data files.
    for (const char* name : {"Farlink.Dat", "Farlink.Ldg"}) chmod((t.board_.home + name).c_str(), 0660);
  };
  // Numbers behind the rows: the configuration is 470 bytes, so one byte more makes 471; 14 limit
  // entries of 103 bytes make 1442; two accounts of 356 bytes and one byte over make 713. An
  // account has its mark at 80 and its level at 353, so 356 + 80 and 356 + 353 reach those of
  // account 1, the second. Offset 97 of Limits.Cfg is the cost in its first entry, level 10.
  const std::vector<Damage> cases = {
      // Errors: exit 1.
      {"no configuration", [](GuideBoard& t) { fs::remove(t.board_.home + "Tolvane.Cfg"); },
       "error: Tolvane.Cfg is missing: the door does not start without it (run setdesk in the home directory)", 1},
      {"no limits", [](GuideBoard& t) { fs::remove(t.board_.home + "Limits.Cfg"); },
       "error: Limits.Cfg is missing: the door does not start without it (define the limits in setdesk)", 1},
      {"configuration of 471 bytes",
       [](GuideBoard& t) { Patch(t.board_.home + "Tolvane.Cfg", [](std::vector<uint8_t>& b) { b.push_back(0); }); },
       "error: Tolvane.Cfg is 471 bytes, not 470: the door refuses it as a version conflict", 1},
      {"limits cut short",
       [](GuideBoard& t) { fs::resize_file(t.board_.home + "Limits.Cfg", 1000); },
       "error: Limits.Cfg is 1000 bytes, fewer than the 1442 of its 14 entries", 1},
      {"accounts with a partial record",
       [](GuideBoard& t) { fs::resize_file(t.board_.home + "Tolvane.Dat", 2 * 356 + 1); },
       "error: Tolvane.Dat is 713 bytes, not a whole number of 356-byte records: it is damaged", 1},
      {"an account with no mark",
       [](GuideBoard& t) { Patch(t.board_.home + "Tolvane.Dat", [](std::vector<uint8_t>& b) { b[356 + 80] = 0x00; }); },
       "error: Tolvane.Dat: record 1 is no account (its mark is 0x00): the file is damaged", 1},
      {"a directory for the bank book", [](GuideBoard& t) { fs::create_directory(t.board_.home + "BankBook.Dat"); },
       "error: BankBook.Dat is not a file (a directory or a device stands there)", 1},
      {"a log nobody can write", [](GuideBoard& t) { t.SetConfigText(286, "/nonexistent-dir/TOLVANE.LOG"); },
       "error: the log \"/nonexistent-dir/TOLVANE.LOG\" cannot be written: No such file or directory (the door ends "
       "with error level 4)",
       1},
      {"an account above the highest level",
       [](GuideBoard& t) { Patch(t.board_.home + "Tolvane.Dat", [](std::vector<uint8_t>& b) { Put16(b, 353, 200); }); },
       "error: account 0 \"John Doe\": level 200 has no entry in Limits.Cfg (above the highest, 10): the door ends "
       "with \"Error locating User Limit\" for that caller",
       1},
      {"no own entry in the network list", [](GuideBoard& t) { t.SetConfigText(164, "Gamma BBS"); },
       "error: Farlink.Cfg has no entry for this board, \"Gamma BBS\" (the BBS name of Tolvane.Cfg): farlink stops "
       "with \"Recieving BBS can't be found in FARLINK.CFG\"",
       1},
      {"an invalid address",
       [](GuideBoard& t) { t.WriteNetworkList("1\r\nAlpha BBS\r\n2:250/10\r\n-\r\n2\r\nBeta BBS\r\n2:250\r\n-\r\n"); },
       "error: Farlink.Cfg: board 2 \"Beta BBS\" has the address \"2:250\", which is no zone:net/node", 1},
      {"a repeated address",
       [](GuideBoard& t) {
         // Addresses are compared by their numbers, not as text: 010 and 10 are the same node, and
         // the finding shows the address as 2:250/10.
         t.WriteNetworkList("1\r\nAlpha BBS\r\n2:250/10\r\n-\r\n2\r\nBeta BBS\r\n2:250/010\r\n-\r\n");
       },
       "error: Farlink.Cfg: board 2 \"Beta BBS\" has the address 2:250/10 of board \"Alpha BBS\" too: transfers for "
       "one would reach the other",
       1},
      {"no inbound directory", [](GuideBoard& t) { fs::remove(t.board_.inbound); },
       "error: the inbound directory \"@FIDO@/inbound\" of Farlink.Cfg is missing", 1},
      {"a file for the netmail directory",
       [](GuideBoard& t) {
         // The directory has to go first, since no file can be created under a name a directory
         // holds. fs::remove takes away only an empty directory, which the netmail directory still
         // is.
         fs::remove(t.board_.netmail);
         WriteText(t.board_.netmail, "");
       },
       "error: the netmail directory \"@FIDO@/netmail\" of Farlink.Cfg is not a directory", 1},
      // Warnings: exit 0.
      {"a relative log path", [](GuideBoard& t) { t.SetConfigText(286, "TOLVANE.LOG"); },
       "warning: the log path \"TOLVANE.LOG\" is relative: the log lands in whatever directory the door runs in "
       "(give it an absolute path in setdesk, Paths)",
       0},
      {"the BBS name in other letters", [](GuideBoard& t) { t.SetConfigText(164, "ALPHA BBS"); },
       "warning: the BBS name \"ALPHA BBS\" of Tolvane.Cfg is spelt \"Alpha BBS\" in Farlink.Cfg: the other boards "
       "show their own spelling",
       0},
      {"an account below the lowest level",
       [](GuideBoard& t) { Patch(t.board_.home + "Tolvane.Dat", [](std::vector<uint8_t>& b) { Put16(b, 356 + 353, 5); }); },
       "warning: account 1 \"Ann Smith\": level 5 is below the lowest entry of Limits.Cfg (10): all its limits are 0",
       0},
      {"a block cost of 0",
       [](GuideBoard& t) { Patch(t.board_.home + "Limits.Cfg", [](std::vector<uint8_t>& b) { Put16(b, 97, 0); }); },
       "warning: Limits.Cfg: the entry for level 10 has COST 0: callers of that level buy 50 kbytes for nothing", 0},
      {"a journal left behind", [](GuideBoard& t) { WriteText(t.board_.home + "Tolvane.Jnl", "x"); },
       "warning: Tolvane.Jnl is left from a run that was cut short: the next door or farlink run finishes its change",
       0},
      {"a unit a conflict stopped", [](GuideBoard& t) { WriteText(t.board_.home + "Tolvane.J01", "x"); },
       "warning: Tolvane.J01 is a change a conflict stopped before it was applied, kept for you to look at: nothing "
       "of it reached the files",
       0},
      {"a mail directory without the set-group-ID bit",
       [](GuideBoard& t) { chmod(t.board_.netmail.c_str(), 0770); },
       "warning: the netmail directory \"@FIDO@/netmail\" has no set-group-ID bit: new files in it would not take the group ...",
       0},
      {"a data file closed to the group",
       [](GuideBoard& t) { chmod((t.board_.home + "Tolvane.Dat").c_str(), 0600); },
       "warning: Tolvane.Dat is not readable and writable by the group ...", 0},
      // Notes: exit 0.
      {"no network list", [](GuideBoard& t) { fs::remove(t.board_.home + "Farlink.Cfg"); },
       "note: no Farlink.Cfg: this board takes no part in interBBS transfers", 0},
      {"a receipt still to post",
       [&](GuideBoard& t) {
         // The entry is dated today, so the note about a waiting receipt cannot come from the age
         // limit that applies to pending transfers.
         WriteBytes(t.board_.home + "Farlink.Ldg", LedgerEntryBytes(1, 2, PackedDate(0), "4660.RET", transfer));
         chmod((t.board_.home + "Farlink.Ldg").c_str(), 0660);
       },
       "note: 1 receipt still waiting to be posted (the next farlink run posts it): 4660.RET", 0},
      {"a transfer pending for 20 days", pending,
       "note: 1 transfer pending more than 14 days for \"Beta BBS\" (2:250/20): 25 kbytes\n"
       "  4660.XFR JOHN DOE to joe, 25 kbytes, 20 days",
       0},
      {"pending for 20 days, asked for 30", pending, "tolvane --check: 0 errors, 0 warnings, 0 notes", 0,
       "--check=30"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own board, so damages do not add up and the expected exit code belongs to
    // this one alone.
    GuideBoard fresh;
    c.damage(fresh);
    // Taken after the damage is done, so any difference later is the check's own doing.
    const auto before = Snapshot(fresh.board_.dir);
    const CheckRun run = RunCheck(fresh.home_, c.argument, fresh.root_ / "check.log", MailerIsMe());
    EXPECT_EQ(run.code, c.code) << run.out;
    const bool prefix = c.line.ends_with("...");
    // Without the dots the line must match to its end, so a newline is added. With them, the three
    // dots are cut and what follows is free, as where the name of the machine's group comes next.
    std::string wanted = prefix ? c.line.substr(0, c.line.size() - 3) : c.line + "\n";
    // The mark is 6 characters long and only its first occurrence is replaced; no row has more
    // than one.
    if (const size_t at = wanted.find("@FIDO@"); at != std::string::npos) wanted.replace(at, 6, fresh.board_.dir);
    EXPECT_NE(run.out.find("\n" + wanted), std::string::npos) << run.out;
    EXPECT_EQ(Snapshot(fresh.board_.dir), before) << "the check changed a file";
  }
}

// A mail directory on another file system than the home: packets are then
// copied, not moved. /dev/shm is a file system of its own on most machines.
TEST_F(BoardCheck, FindsAMailDirectoryOnAnotherFileSystem) {
  struct stat shm {}, home {};
  // The test needs a second file system it can write to. Equal device numbers mean both
  // directories lie on the same one, and then there would be nothing to find.
  if (stat("/dev/shm", &shm) != 0 || stat(home_.c_str(), &home) != 0 || shm.st_dev == home.st_dev ||
      access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no writable file system besides the temporary directory's";
  TempDir unused;  // a name no other test takes
  const std::string inbound = "/dev/shm/" + fs::path(unused.path()).filename().string();
  fs::create_directory(inbound);
  chmod(inbound.c_str(), 02770);
  // Written out here because WriteNetworkList puts in the board's own inbound directory. The board
  // keeps its own entry in the list, for without it the check would report an error and end with
  // 1.
  WriteText(board_.home + "Farlink.Cfg", inbound + "\r\n" + board_.netmail + "\r\nTolvane network\r\n" +
                                             "1\r\nAlpha BBS\r\n2:250/10\r\n-\r\n");
  chmod((board_.home + "Farlink.Cfg").c_str(), 0660);
  const CheckRun run = RunCheck(home_, "--check", root_ / "check.log", MailerIsMe());
  // No TempDir owns this directory, so it is removed by hand, straight after the run and before
  // the results are looked at.
  fs::remove_all(inbound);
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("\nwarning: the inbound directory \"" + inbound +
                         "\" is on another file system than the home directory: arrived packets are copied, not moved\n"),
            std::string::npos)
      << run.out;
}

// Owners that keep the BBS user out: a file a sysop left as root, and a
// mailer's user outside the shared group. Needs root to hand the home to
// another user.
TEST_F(BoardCheck, FindsOwnersThatKeepTheBbsUserOrTheMailerOut) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the home directory to another user";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // Only the directory changes hands; the files in it still belong to root. The check takes the
  // home directory's owner for the BBS user, which is why its advice below names nobody.
  ASSERT_EQ(chown(home_.c_str(), nobody->pw_uid, getgid()), 0);
  const CheckRun run = RunCheck(home_, "--check", root_ / "check.log", {"TOLVN_MAILER_USER=daemon"});
  // Wrong owners are warnings as long as the user running the check can still reach the files, and
  // root can.
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("\nwarning: Tolvane.Dat belongs to root: run the programs as the BBS user (runuser -u nobody "
                         "-- ...), or give it back with chown\n"),
            std::string::npos)
      << run.out;
  // The text stops before the group's name, which differs from machine to machine.
  EXPECT_NE(run.out.find("\nwarning: the mailer's user daemon is not in the group "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nnote: run as root, which may read and write everything: run it as the BBS user (runuser "
                         "-u nobody -- tolvane --check) to see what that user may\n"),
            std::string::npos)
      << run.out;

  // A file the running user cannot write: run as nobody, the home open to
  // it, one file not.
  if (const std::optional<std::string> setpriv = FindTool("setpriv")) {
    // nobody shares no group with the board, so access has to come from the bits for others. The
    // 0644 must follow the loop, which would set it back to 0666: it leaves Tolvane.Dat readable
    // but not writable. The directories above the home are opened too, as a path can be followed
    // only if each directory on it may be searched.
    chmod(home_.c_str(), 02777);
    for (const auto& entry : fs::directory_iterator(home_)) chmod(entry.path().c_str(), 0666);
    chmod((board_.home + "Tolvane.Dat").c_str(), 0644);
    chmod(board_.dir.c_str(), 0777);
    chmod(root_.path().c_str(), 0755);
    // Root passes over the mode bits, so the refusal shows only under another user. --clear-groups
    // drops the groups inherited from root, which might otherwise still open files.
    const CheckRun as_nobody = RunCheck(home_, "--check", root_ / "nobody.log", {},
                                        {*setpriv, "--reuid=" + std::to_string(nobody->pw_uid),
                                         "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"});
    // The same file that was a warning for root is an error here, because this user really cannot
    // write it, and the exit code goes from 0 to 1.
    EXPECT_EQ(as_nobody.code, 1) << as_nobody.out;
    EXPECT_NE(as_nobody.out.find("\nerror: Tolvane.Dat cannot be read and written by the user nobody: Permission "
                                 "denied\n"),
              std::string::npos)
        << as_nobody.out;
  }
}

}  // namespace
}  // namespace interbbs_e2e
