// setdesk where things go wrong, run for real on a pseudo-terminal: no
// terminal at all, a read-only home directory, linked files, a full disk,
// a door changing files while setdesk has them open, signals and resizes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "bank_business_fixture.h"
#include "setdesk_session.h"
#include "support/program_runner.h"
#include "support/record_bytes.h"

namespace {

using namespace setdesk_test;
using testing_support::DirectoryNames;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::U16;
using testing_support::WriteBytes;

constexpr size_t kLastMaintenanceDate = 82, kLogfilePath = 286, kEnableRobbing = 451;

std::vector<uint8_t> Configuration() { return bank_business_e2e::ConfigurationBytes("01-05-2026", 0, 0); }
std::vector<uint8_t> EmptyLimits() { return bank_business_e2e::LimitsBytes({}); }

ino_t Inode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// PutInPlace: bytes over a file where another program (the door) would
// write them: same file, same inode.
void PutInPlace(const std::string& path, size_t at, const std::vector<uint8_t>& bytes) {
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

std::vector<uint8_t> Counted(const std::string& text) {
  std::vector<uint8_t> b = {static_cast<uint8_t>(text.size())};
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

// FromFileMenuTo: from the File pull-down's first entry to its n-th.
void FromFileMenuTo(SetdeskSession& s, int n) {
  for (int i = 1; i < n; ++i) s.Keys(kDown);
  s.Keys(kEnter);
}

// FlipEnableRobbing: from the File pull-down to Toggles, the second
// toggle, and back to File.
void FlipEnableRobbing(SetdeskSession& s) {
  s.Keys(kRight);
  s.Keys(kRight);
  ASSERT_TRUE(s.WaitFor("Enable Robbing     YES")) << s.Dump();
  s.Keys(kDown);
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("Enable Robbing     NO")) << s.Dump();
  s.Keys(kLeft);
  s.Keys(kLeft);
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
}

// ---- No terminal ------------------------------------------------------------

TEST(SetdeskRefusal, WithoutATerminalItSaysWhyAndCreatesNothing) {
  TempDir dir;
  const auto run = testing_support::RunProgram({.argv = {kSetdesk}, .working_directory = dir.path()});
  ASSERT_TRUE(run.exited) << run.Ending();
  EXPECT_NE(run.code, 0);
  EXPECT_NE(run.output.find("standard input is not a terminal"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("\x1b["), std::string::npos) << "no screen escapes without a terminal";
  EXPECT_TRUE(DirectoryNames(dir.path()).empty());
}

// ---- First start ------------------------------------------------------------

TEST(SetdeskFirstStart, ProposesTheLogInTheHomeDirectoryWhenTheFieldShowsItWhole) {
  TempDir dir;
  // A home whose path with "/TOLVANE.LOG" fills the 58-cell editor
  // exactly, and one a character longer.
  const std::string base = dir.path() + "/";
  const size_t fits = 58 - std::string("/TOLVANE.LOG").size() - base.size();
  ASSERT_GT(fits, 0u);
  struct Case {
    std::string home;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {base + std::string(fits, 'h'), base + std::string(fits, 'h') + "/TOLVANE.LOG"},
      {base + std::string(fits + 1, 'l'), "TOLVANE.LOG"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(mkdir(c.home.c_str(), 0755), 0) << c.home;
    SetdeskSession s(c.home);
    Started(s);
    auto config = ReadBytes(c.home + "/Tolvane.Cfg");
    ASSERT_EQ(config.size(), 470u);
    EXPECT_EQ(testing_support::Counted(config, kLogfilePath), c.expected) << c.home;
    // The sysop sees the whole path in the editor, and Enter keeps it.
    s.Keys(kRight);
    s.Keys(kDown);
    s.Keys(kEnter);  // Logfile Path
    ASSERT_TRUE(s.WaitFor("Enter path and filename of the Tolvane Log")) << s.Dump();
    s.Keys(kEnter);
    s.Keys(kLeft);
    ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
    s.Keys(kEnter);  // Save & Exit
    EXPECT_EQ(s.Finish(), 0);
    std::string upper = c.expected;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(testing_support::Counted(ReadBytes(c.home + "/Tolvane.Cfg"), kLogfilePath), upper);
  }
}

// ---- A read-only home directory ---------------------------------------------

// AsUnprivileged: the launcher that runs setdesk as nobody when the test
// runs as root (root writes wherever it likes); empty otherwise.
std::vector<std::string> AsUnprivileged() {
  if (geteuid() != 0) return {};
  return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

TEST(SetdeskReadOnlyHome, RewritesInPlaceToldFailuresAndNeverEndsWithUnsavedEdits) {
  if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to become nobody";
  TempDir dir;
  const std::string home = dir / "home";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  WriteBytes(home + "/Tolvane.Cfg", Configuration());
  WriteBytes(home + "/Limits.Cfg", EmptyLimits());
  WriteBytes(home + "/Tolvane.Dat", Account("Ann Smith", kLive));
  for (const char* name : {"/Tolvane.Cfg", "/Limits.Cfg", "/Tolvane.Dat"}) {
    if (geteuid() == 0) {
      ASSERT_EQ(chown((home + name).c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod((home + name).c_str(), 0644), 0);
  }
  ASSERT_EQ(chmod((home + "/Tolvane.Dat").c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(home.c_str(), 0555), 0);
  const ino_t limits_inode = Inode(home + "/Limits.Cfg");

  SetdeskSession s(home, {}, {"RA"}, true, AsUnprivileged());
  OpenLimitsManager(s);
  EditLimitsRow(s, 1, "100");
  s.Esc();
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump() << s.process().ErrorOutput();
  // The directory takes no new file, so the writable table was rewritten
  // in place.
  EXPECT_EQ(Level(ReadBytes(home + "/Limits.Cfg"), 0), 100u);
  EXPECT_EQ(Inode(home + "/Limits.Cfg"), limits_inode);
  EXPECT_EQ(DirectoryNames(home), (std::vector<std::string>{"Limits.Cfg", "Tolvane.Cfg", "Tolvane.Dat"}));

  // Now neither the directory nor the table takes a write: the box names
  // the file and the reason, and setdesk goes on.
  ASSERT_EQ(chmod((home + "/Limits.Cfg").c_str(), 0444), 0);
  s.Keys(kEnter);  // Limits Manager again
  ASSERT_TRUE(s.WaitFor("Sec     MTime")) << s.Dump();
  s.Esc();
  ASSERT_TRUE(s.WaitFor("Limits.Cfg could not be written:")) << s.Dump();
  EXPECT_TRUE(s.ScreenHas("Permission denied")) << s.Dump();
  s.Keys("x");
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
  EXPECT_EQ(Level(ReadBytes(home + "/Limits.Cfg"), 0), 100u);

  // A user file the sysop may only read: editing is refused with the box,
  // listing still works.
  s.Keys(kLeft);
  ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
  Pick(s, 1, 2);
  ASSERT_TRUE(s.WaitFor("Tolvane.Dat could not be written:")) << s.Dump();
  EXPECT_TRUE(s.ScreenHas("Permission denied")) << s.Dump();
  s.Keys("x");
  ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
  Pick(s, 2, 4);
  ASSERT_TRUE(s.WaitFor("END OF USER LIST (Total: 1)")) << s.Dump();
  s.Keys("x");
  ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
  s.Keys(kRight);
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();

  // An edit, then a save that fails: told, and the edit is still there for
  // the save that works.
  FlipEnableRobbing(s);  // File opens again on Save & Exit
  ASSERT_EQ(chmod((home + "/Tolvane.Cfg").c_str(), 0444), 0);
  s.Keys(kEnter);  // Save & Exit
  ASSERT_TRUE(s.WaitFor("Tolvane.Cfg could not be written:")) << s.Dump();
  EXPECT_TRUE(s.ScreenHas("Permission denied")) << s.Dump();
  s.Keys("x");
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
  EXPECT_EQ(ReadBytes(home + "/Tolvane.Cfg")[kEnableRobbing], 1);
  ASSERT_EQ(chmod((home + "/Tolvane.Cfg").c_str(), 0644), 0);
  s.Keys(kEnter);  // Save & Exit again
  EXPECT_EQ(s.Finish(), 0) << s.process().ErrorOutput();
  EXPECT_EQ(ReadBytes(home + "/Tolvane.Cfg")[kEnableRobbing], 0);
  EXPECT_EQ(DirectoryNames(home), (std::vector<std::string>{"Limits.Cfg", "Tolvane.Cfg", "Tolvane.Dat"}));
  chmod(home.c_str(), 0755);
}

// ---- Linked files ------------------------------------------------------------

// The first start in a home it may not write: the report names the file
// it was making and the directory's whole path, and the exit code is the
// error number.
TEST(SetdeskReadOnlyHome, TheFirstStartNamesTheFileAndTheDirectory) {
  if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to become nobody";
  TempDir dir;
  const std::string home = dir / "bank";
  ASSERT_EQ(mkdir(home.c_str(), 0555), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  SetdeskSession s(home, {}, {"RA"}, true, AsUnprivileged());
  EXPECT_EQ(s.Finish(), EACCES);
  EXPECT_NE(s.process().ErrorOutput().find("Runtime error 13: create Tolvane.Cfg in " + home + ": Permission denied"),
            std::string::npos)
      << s.process().ErrorOutput();
  EXPECT_TRUE(DirectoryNames(home).empty());
}

TEST(SetdeskLinks, ALinkedLimitsTableAndUserFileStayLinked) {
  enum class Kind { Symbolic, Hard };
  for (Kind kind : {Kind::Symbolic, Kind::Hard}) {
    SCOPED_TRACE(kind == Kind::Symbolic ? "symbolic links" : "hard links");
    TempDir dir;
    const std::string board = dir / "board", shared = dir / "shared";
    ASSERT_EQ(mkdir(board.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    WriteBytes(board + "/Tolvane.Cfg", Configuration());
    WriteBytes(shared + "/Limits.Cfg", EmptyLimits());
    auto zed = Account("Zed Adams", kLive, 1), bob = Account("Bob Adams", kLive, 2), gone = Account("Old One", kMarked);
    WriteBytes(shared + "/Tolvane.Dat", Cat({zed, gone, bob}));
    for (const char* name : {"/Limits.Cfg", "/Tolvane.Dat"}) {
      const int made = kind == Kind::Symbolic
                           ? symlink(("../shared" + std::string(name)).c_str(), (board + name).c_str())
                           : link((shared + name).c_str(), (board + name).c_str());
      ASSERT_EQ(made, 0) << name;
    }
    SetdeskSession s(board);
    OpenLimitsManager(s);
    EditLimitsRow(s, 1, "100");
    s.Esc();
    ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
    s.Keys(kLeft);
    ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
    Pick(s, 1, 5);
    ASSERT_TRUE(s.WaitFor("Press A Key ..")) << s.Dump();
    s.Keys("x");
    ExitWithoutSave(s);

    for (const char* name : {"/Limits.Cfg", "/Tolvane.Dat"}) {
      struct stat st {};
      ASSERT_EQ(lstat((board + name).c_str(), &st), 0);
      if (kind == Kind::Symbolic)
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
      else
        EXPECT_EQ(st.st_nlink, 2u) << name;
      EXPECT_EQ(ReadBytes(board + name), ReadBytes(shared + name)) << name;
    }
    EXPECT_EQ(Level(ReadBytes(shared + "/Limits.Cfg"), 0), 100u);
    EXPECT_EQ(ReadBytes(shared + "/Tolvane.Dat"), Cat({bob, zed}));
    EXPECT_EQ(DirectoryNames(shared), (std::vector<std::string>{"Limits.Cfg", "Tolvane.Dat"}));
    EXPECT_EQ(DirectoryNames(board),
              (std::vector<std::string>{"Limits.Cfg", "Tolvane.Cfg", "Tolvane.Dat", "Tolvane.Lck"}));
  }
}

// ---- A full disk ---------------------------------------------------------------

// SmallDisk: a tmpfs of a few pages, unmounted at the end.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& path) : path_(path) {
    mkdir(path.c_str(), 0755);
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Fill: a file that takes every free block.
  void Fill() {
    int fd = open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    std::vector<char> block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    close(fd);
  }
  void Free() { unlink((path_ + "/filler").c_str()); }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST(SetdeskFullDisk, AFailedCreationLeavesNoFileAndAFailedRewriteLeavesTheTable) {
  TempDir dir;
  SmallDisk disk(dir / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
  const std::string home = dir / "disk";

  // First start on a full disk: the error report, and no Tolvane.Cfg that
  // would read as a version conflict at the next start.
  disk.Fill();
  {
    SetdeskSession s(home);
    EXPECT_EQ(s.Finish(), ENOSPC);
    EXPECT_NE(s.process().ErrorOutput().find("Tolvane.Cfg: No space left on device"), std::string::npos)
        << s.process().ErrorOutput();
  }
  EXPECT_EQ(DirectoryNames(home), std::vector<std::string>{"filler"});

  disk.Free();
  SetdeskSession s(home);
  Started(s);
  ASSERT_EQ(ReadBytes(home + "/Tolvane.Cfg").size(), 470u);
  // The limits table cannot be created: told, nothing left behind.
  disk.Fill();
  FromFileMenuTo(s, 4);
  ASSERT_TRUE(s.WaitFor("Limits.Cfg could not be written:")) << s.Dump();
  EXPECT_TRUE(s.ScreenHas("No space left on device")) << s.Dump();
  s.Keys("x");
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
  EXPECT_EQ(DirectoryNames(home), (std::vector<std::string>{"Tolvane.Cfg", "filler"}));

  // With room it is created; then a rewrite on the full disk leaves the
  // table as it was and no new copy.
  disk.Free();
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("Sec     MTime")) << s.Dump();
  EditLimitsRow(s, 1, "100");
  disk.Fill();
  const auto table = ReadBytes(home + "/Limits.Cfg");
  s.Keys(kDown);
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("Enter User Security Level")) << s.Dump();
  s.Retype("50");
  for (int column = 2; column <= 8; ++column) s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("Limits.Cfg could not be written:")) << s.Dump();
  EXPECT_TRUE(s.ScreenHas("No space left on device")) << s.Dump();
  s.Keys("x");
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
  EXPECT_EQ(ReadBytes(home + "/Limits.Cfg"), table);
  EXPECT_EQ(Level(table, 0), 100u);
  EXPECT_EQ(DirectoryNames(home), (std::vector<std::string>{"Limits.Cfg", "Tolvane.Cfg", "filler"}));

  // A new account that finds no room: told, and no empty user file left.
  s.Keys(kLeft);
  ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
  Pick(s, 1, 1);
  ASSERT_TRUE(s.WaitFor("Enter UserName :")) << s.Dump();
  s.Keys("Bob Jones");
  for (int field = 0; field < 4; ++field) s.Keys(kEnter);  // name, kbytes, time, level
  s.Keys("y");
  ASSERT_TRUE(s.WaitFor("Save This User, Are You SURE?")) << s.Dump();
  s.Keys("y");
  ASSERT_TRUE(s.WaitFor("Tolvane.Dat could not be written:")) << s.Dump();
  EXPECT_TRUE(s.ScreenHas("No space left on device")) << s.Dump();
  s.Keys("x");
  ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
  EXPECT_EQ(DirectoryNames(home), (std::vector<std::string>{"Limits.Cfg", "Tolvane.Cfg", "filler"}));
  ExitWithoutSave(s);
}

// ---- A door at work while setdesk is open ------------------------------------

TEST(SetdeskAndADoor, TheEditorAppliesOnlyTheSysopsChangeOverTheDoorsDeposit) {
  TempDir dir;
  WriteBytes(dir / "Tolvane.Cfg", Configuration());
  WriteBytes(dir / "Tolvane.Dat", Account("Ann Smith", kLive, /*kbytes=*/5, /*minutes=*/10, /*level=*/10));
  SetdeskSession s(dir.path());
  OpenAccountManager(s);
  Pick(s, 1, 2);
  ASSERT_TRUE(s.WaitFor("Enter UserName :")) << s.Dump();
  s.Keys("ann");
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("Edit? (Y/N/Q):")) << s.Dump();
  s.Keys("y");
  ASSERT_TRUE(s.WaitFor("Editing Account:")) << s.Dump();
  // The door deposits 15 minutes and 2 kbytes meanwhile.
  PutInPlace(dir / "Tolvane.Dat", 337, {0x07, 0x00, 0x19, 0x00});
  for (int i = 1; i < 9; ++i) s.Keys(kDown);
  s.Keys(kEnter);  // User Security Level
  s.Retype("50");
  s.Esc();
  ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
  auto account = ReadBytes(dir / "Tolvane.Dat");
  ASSERT_EQ(account.size(), 356u);
  EXPECT_EQ(U16(account, 337), 7);   // the door's kbytes
  EXPECT_EQ(U16(account, 339), 25);  // the door's minutes
  EXPECT_EQ(U16(account, 353), 50);  // the sysop's level
  ExitWithoutSave(s);
}

TEST(SetdeskAndADoor, ASaveKeepsTheMaintenanceDateTheDoorWrote) {
  TempDir dir;
  WriteBytes(dir / "Tolvane.Cfg", Configuration());
  SetdeskSession s(dir.path());
  Started(s);
  FlipEnableRobbing(s);
  // The day's maintenance ran in a door after setdesk read the file.
  PutInPlace(dir / "Tolvane.Cfg", kLastMaintenanceDate, Counted("01-06-2026"));
  FromFileMenuTo(s, 2);  // Save Without Exit
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
  auto saved = ReadBytes(dir / "Tolvane.Cfg");
  EXPECT_EQ(testing_support::Counted(saved, kLastMaintenanceDate), "01-06-2026");
  EXPECT_EQ(saved[kEnableRobbing], 0);
  s.Keys(kDown);
  s.Keys(kEnter);  // Exit Without Save
  EXPECT_EQ(s.Finish(), 0);
}

// ---- Signals and the terminal's size --------------------------------------------

TEST(SetdeskTerminal, HangUpAndQuitGiveTheTerminalBackAndEndBySignal) {
  for (int sig : {SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    WriteBytes(dir / "Tolvane.Cfg", Configuration());
    SetdeskSession s(dir.path());
    Started(s);
    auto raw = s.process().TerminalSettings();
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->c_lflag & ICANON, 0u);
    s.process().Signal(sig);
    auto status = s.process().WaitForExit(5000);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, sig);
    auto normal = s.process().TerminalSettings();
    ASSERT_TRUE(normal);
    EXPECT_NE(normal->c_lflag & ICANON, 0u);
    EXPECT_NE(normal->c_lflag & ECHO, 0u);
    const std::string& out = s.process().Output();
    size_t entered = out.rfind("\x1b[?1049h");
    ASSERT_NE(entered, std::string::npos);
    EXPECT_NE(out.find("\x1b[?1049l", entered), std::string::npos) << "the alternate screen was left";
  }
}

TEST(SetdeskTerminal, ASmallTerminalGetsTheNoticeAndTheWholeScreenReturns) {
  TempDir dir;
  WriteBytes(dir / "Tolvane.Cfg", Configuration());
  SetdeskSession s(dir.path());
  Started(s);
  s.process().Resize(24, 80);
  ASSERT_TRUE(s.WaitFor("Please enlarge this terminal to 80x25; it is 80x24.")) << s.Dump();
  EXPECT_FALSE(s.ScreenHas("Save Without Exit")) << s.Dump();
  s.Keys(kDown);  // unseen: dropped
  s.Keys(kEnter);
  s.process().Resize(25, 80);
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump() << s.process().ErrorOutput() << s.process().Running();
  EXPECT_FALSE(s.ScreenHas("Please enlarge")) << s.Dump();
  EXPECT_TRUE(s.ScreenHas("Tolvane; Configuration Utility 0.50")) << s.Dump();
  // Still on the first entry, and still running.
  const int row = s.RowWith("Save & Exit");
  ASSERT_GT(row, 0);
  EXPECT_EQ(s.screen().ColourAt(row, 3).background, 9) << s.Dump();
  s.process().Resize(40, 120);
  s.Keys(kDown);
  s.Keys(kDown);
  s.Keys(kEnter);  // Exit Without Save
  EXPECT_EQ(s.Finish(), 0);
}

}  // namespace
