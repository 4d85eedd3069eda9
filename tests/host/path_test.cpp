/*
 * Checks how DOS-style names become paths on a case-sensitive file system, and how the file
 * operations beside that lookup succeed or refuse. Tests of lookups and file operations build a
 * small tree in a TempDir, call the function, then compare the returned path or look at the disk
 * afterwards. Failures come back as a FileResult, so the error number, text, path or step is
 * checked there and not in errno. The environment, the umask and the current directory belong to
 * the whole process, so tests that change them clear them, put them back or use a guard.
 */
#include "host/path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace host {
namespace {

using testing_support::TempDir;
using testing_support::WriteText;

TEST(HostPath, FindsExistingComponentsIgnoringCase) {
  TempDir dir;
  std::filesystem::create_directories(dir / "srv/bank");
  WriteText(dir / "srv/bank/Tolvane.Cfg", "x");
  // Only the part below the temporary directory is misspelled, so the lookup has three components
  // to correct: SRV, BANK and the file name.
  std::string upper = dir.path() + "/SRV/BANK/TOLVANE.CFG";
  EXPECT_EQ(HostPath(upper), dir / "srv/bank/Tolvane.Cfg");
  // Backslashes separate too.
  std::string mixed = dir.path() + "\\Srv\\Bank\\tolvane.cfg";
  EXPECT_EQ(HostPath(mixed), dir / "srv/bank/Tolvane.Cfg");
  // A file that does not exist keeps the spelling it was given.
  EXPECT_EQ(HostPath(dir.path() + "/SRV/BANK/BankBook.Dat"), dir / "srv/bank/BankBook.Dat");
}

// Needs a file system that tells case apart. On one that does not, the second write would land in
// the first file and there would be nothing to choose between.
TEST(HostPath, ExactMatchWins) {
  TempDir dir;
  WriteText(dir / "abc", "1");
  WriteText(dir / "ABC", "2");
  EXPECT_EQ(HostPath(dir.path() + "/ABC"), dir / "ABC");
  EXPECT_EQ(HostPath(dir.path() + "/abc"), dir / "abc");
  // In byte order 'A' (65) comes before 'a' (97), so with no exact match "ABC" is taken and not
  // "abc".
  EXPECT_EQ(HostPath(dir.path() + "/Abc"), dir / "ABC");  // first in name order
}

// What a lookup remembers never hides what changed on the disk since: each
// case looks a path up once, changes the directory behind the lookup's back
// (as another program would), and looks it up again.
TEST(HostPath, RememberedLookupsFollowChangesMadeMeanwhile) {
  namespace fs = std::filesystem;
  // One change on disk between two lookups of the same path. The paths in before and looked_up
  // leave out the directory, while after includes it because a change may rename the directory
  // itself.
  struct Case {
    const char* what;
    std::vector<std::string> before;  // files under board/, made first
    std::string looked_up;            // under BOARD/
    // Gets the root and uses the real spellings with plain file calls, never HostPath, so the
    // lookup is not told of the change.
    std::function<void(const std::string& root)> change;
    std::string after;                // what the second lookup gives, under the root
  };
  // Each case starts with limits.cfg alone. In the third both spellings exist after the change and
  // the exact one must win over the remembered one. In the last the directory still resolves to
  // "board", and only the missing file name keeps its capitals.
  const std::vector<Case> cases = {
      {"a new file in a remembered directory", {"limits.cfg"}, "NEW.TXT",
       [](const std::string& root) { WriteText(root + "/board/new.txt", "x"); }, "board/new.txt"},
      {"a remembered spelling renamed", {"limits.cfg"}, "LIMITS.CFG",
       [](const std::string& root) { fs::rename(root + "/board/limits.cfg", root + "/board/Limits.Cfg"); },
       "board/Limits.Cfg"},
      {"the exact spelling created later", {"limits.cfg"}, "LIMITS.CFG",
       [](const std::string& root) { WriteText(root + "/board/LIMITS.CFG", "x"); }, "board/LIMITS.CFG"},
      {"a remembered directory renamed", {"limits.cfg"}, "LIMITS.CFG",
       [](const std::string& root) { fs::rename(root + "/board", root + "/Board"); }, "Board/limits.cfg"},
      {"a file gone keeps the spelling given", {"limits.cfg"}, "LIMITS.CFG",
       [](const std::string& root) { fs::remove(root + "/board/limits.cfg"); }, "board/LIMITS.CFG"},
  };
  for (const Case& c : cases) {
    // A new directory for each case, so nothing remembered under one root can answer for the next.
    TempDir dir;
    fs::create_directories(dir / "board");
    for (const std::string& f : c.before) WriteText(dir / ("board/" + f), "x");
    const std::string dos = dir.path() + "/BOARD/" + c.looked_up;
    // The result is dropped on purpose: the call is made only so that there is something to
    // remember. In the first case it is a miss, since NEW.TXT does not exist yet.
    HostPath(dos);
    HostPath(dir.path() + "/BOARD/LIMITS.CFG");  // the directory remembered too
    c.change(dir.path());
    EXPECT_EQ(HostPath(dos), dir / c.after) << c.what;
  }
}

// Walks one name through five states: unchanged, replaced, rewritten, removed and turned into a
// directory. The order matters, as each comparison is with the identity taken in the state before.
TEST(IdentityOf, ChangesWhenTheFileIsReplacedOrRewritten) {
  namespace fs = std::filesystem;
  TempDir dir;
  fs::create_directories(dir / "board");
  WriteText(dir / "board/Limits.Cfg", "first");
  const std::string dos = dir.path() + "/BOARD/LIMITS.CFG";
  const std::optional<FileIdentity> first = IdentityOf(dos);
  // An assertion that stops the test, because the next line dereferences the optional.
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size, 5u);
  EXPECT_EQ(IdentityOf(dos), first);  // nothing changed
  // Replaced by a rename, as setdesk writes it: another inode.
  WriteText(dir / "board/new", "other");
  // "other" has five bytes just like "first", so the size cannot tell the two files apart and the
  // identity must differ in something else.
  fs::rename(dir / "board/new", dir / "board/Limits.Cfg");
  const std::optional<FileIdentity> second = IdentityOf(dos);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  // Rewritten in place with more bytes.
  WriteText(dir / "board/Limits.Cfg", "longer text");
  // The text grows from 5 to 11 bytes, so the identities differ even if the inode is the same and
  // the clock has not visibly moved.
  EXPECT_NE(IdentityOf(dos), second);
  fs::remove(dir / "board/Limits.Cfg");
  EXPECT_FALSE(IdentityOf(dos));
  // Named exactly as it is looked up, so the path is found and only its being a directory can make
  // the result empty.
  fs::create_directories(dir / "board/LIMITS.CFG");
  EXPECT_FALSE(IdentityOf(dos));  // a directory is no file
}

TEST(HostPath, DriveLetters) {
  TempDir dir;
  std::filesystem::create_directories(dir / "bbs/node1");
  // Maps drive C to the bbs directory. The final 1 replaces a value the variable may already have.
  setenv("TOLVN_DRIVE_C", (dir / "bbs").c_str(), 1);
  // The separator at the end is dropped, and the drive letter works in either case, as the next
  // check shows.
  EXPECT_EQ(HostPath("C:\\NODE1\\"), dir / "bbs/node1");
  EXPECT_EQ(HostPath("c:/node1/DORINFO1.DEF"), dir / "bbs/node1/DORINFO1.DEF");
  unsetenv("TOLVN_DRIVE_C");
  // With no variable for the drive, the letter is dropped and the rest is taken from the root, so
  // D:\tmp becomes /tmp. It is cleared first because the caller's environment might set it.
  unsetenv("TOLVN_DRIVE_D");
  EXPECT_EQ(HostPath("D:\\tmp"), "/tmp");
}

TEST(HostPath, RelativeStaysRelative) {
  TempDir dir;
  // Declared after dir, so it is destroyed first, while the directory is still there.
  testing_support::CurrentDirectoryGuard cd(dir.path());
  WriteText(dir / "Farlink.Cfg", "x");
  // The spelling is corrected, but no "./" or absolute directory is put in front.
  EXPECT_EQ(HostPath("FARLINK.CFG"), "Farlink.Cfg");
  EXPECT_EQ(HostPath("New.Dat"), "New.Dat");
  // An empty path would make system calls fail with ENOENT, while "." names the current directory.
  EXPECT_EQ(HostPath(""), ".");
}

// A text that already ends in either separator comes back unchanged, so a second call adds
// nothing. Without any separator in it, a slash is added.
TEST(AppendSeparator, UsesTheSeparatorTheTextUses) {
  EXPECT_EQ(AppendSeparator("C:\\BANK"), "C:\\BANK\\");
  EXPECT_EQ(AppendSeparator("C:\\BANK\\"), "C:\\BANK\\");
  EXPECT_EQ(AppendSeparator("/srv/bank"), "/srv/bank/");
  EXPECT_EQ(AppendSeparator("/srv/bank/"), "/srv/bank/");
  EXPECT_EQ(AppendSeparator("C:\\mixed/dir"), "C:\\mixed/dir/");
  EXPECT_EQ(AppendSeparator("C:\\mixed/dir\\"), "C:\\mixed/dir\\");
  EXPECT_EQ(AppendSeparator("BANK"), "BANK/");
  // A slash added here would turn "no directory" into the root directory.
  EXPECT_EQ(AppendSeparator(""), "");
}

TEST(WildcardMatch, DosPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.XFR", "0001.xfr", true}, {"*.XFR", "0001.XFR.bak", false}, {"*.RET", "abc.Ret", true},
      {"????.MSG", "1234.msg", true}, {"????.MSG", "123.msg", false}, {"*", "anything", true},
      {"*.*", "noext", false},      {"A*B*C", "axxbyyc", true},      {"A*B*C", "axxbyy", false},
  };
  for (const auto& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// Plain byte order would give A, C, b. Ignoring case gives A, b, C, and c.ret is left out by the
// pattern.
TEST(ListMatching, NameOrderIgnoringCase) {
  TempDir dir;
  for (const char* n : {"b.XFR", "A.xfr", "c.ret", "C.xfr"}) WriteText(dir / n, "");
  // The name fits the pattern, so only its kind can keep it out of the list.
  std::filesystem::create_directories(dir / "d.xfr");  // directories are not files
  std::vector<std::string> expected = {"A.xfr", "b.XFR", "C.xfr"};
  EXPECT_EQ(ListMatching(dir.path(), "*.XFR"), expected);
}

// Runs three operations through the same steps. They differ in one result only: a link leaves the
// source name in place, a rename or move takes it away.
TEST(NoReplace, EachWayToGiveANameNeverReplacesAnother) {
  const struct {
    const char* what;
    std::function<FileResult(const std::string&, const std::string&)> give;
    bool source_stays;
  } ways[] = {
      {"RenameNoReplace", [](const std::string& a, const std::string& b) { return RenameNoReplace(a, b); }, false},
      {"MoveNoReplace", [](const std::string& a, const std::string& b) { return MoveNoReplace(a, b); }, false},
      {"LinkNoReplace", [](const std::string& a, const std::string& b) { return LinkNoReplace(a, b); }, true},
  };
  for (const auto& way : ways) {
    // Adds the operation's name to a failure reported from inside the loop.
    SCOPED_TRACE(way.what);
    TempDir dir;
    WriteText(dir / "a", "one");
    WriteText(dir / "b", "two");
    // Both names exist, so the call must fail and leave both files as they were, which the next
    // checks confirm.
    const FileResult refused = way.give(dir / "a", dir / "b");
    EXPECT_TRUE(refused.IsTargetExists());
    EXPECT_EQ(refused.ErrorNumber(), EEXIST);
    EXPECT_EQ(testing_support::ReadText(dir / "b"), "two");
    EXPECT_TRUE(ExistsAt(dir / "a"));
    // Uses the same source again, now with a free target, so the refusal before must not have used
    // it up.
    EXPECT_TRUE(way.give(dir / "a", dir / "c").Ok());
    EXPECT_EQ(testing_support::ReadText(dir / "c"), "one");
    EXPECT_EQ(ExistsAt(dir / "a"), way.source_stays);
    // The target "d" is free, so ENOENT can only be about the missing source.
    EXPECT_EQ(way.give(dir / "gone", dir / "d").ErrorNumber(), ENOENT);
  }
}

TEST(RenameNoReplace, AcrossFileSystems) {
  // /dev/shm is a tmpfs on Linux; the temporary directory usually is not.
  if (!std::filesystem::exists("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  // When this lies on another file system than /dev/shm, rename(2) fails with EXDEV, so success
  // means the content was copied and the source removed.
  TempDir dir;
  // mkdtemp writes the chosen name over the six X characters, so this must be a writable array and
  // not a pointer to a literal.
  char templ[] = "/dev/shm/tolvane-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  std::string shm = templ;
  WriteText(shm + "/pkt", "packet");
  EXPECT_TRUE(RenameNoReplace(shm + "/pkt", dir / "pkt").Ok());
  EXPECT_EQ(testing_support::ReadText(dir / "pkt"), "packet");
  EXPECT_FALSE(std::filesystem::exists(shm + "/pkt"));
  std::filesystem::remove_all(shm);
}

// A file right under the root gives "/" and not an empty text, and a bare name gives ".". With a
// slash at the end only that slash goes: "/srv/bank/" gives "/srv/bank", not "/srv".
TEST(DirectoryOf, TheDirectoryPartOfALinuxPath) {
  const struct {
    const char* path;
    const char* directory;
  } cases[] = {{"/srv/bank/Tolvane.Cfg", "/srv/bank"}, {"/Tolvane.Cfg", "/"}, {"Tolvane.Cfg", "."},
               {"bank/Tolvane.Cfg", "bank"},          {"/srv/bank/", "/srv/bank"}};
  for (const auto& c : cases) EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
}

TEST(MoveNoReplace, TakesLinuxPathsAsTheyStandAndSaysWhy) {
  TempDir dir;
  WriteText(dir / "a", "one");
  // No search for other spellings: "A" is not "a".
  const FileResult missing = MoveNoReplace(dir / "A", dir / "c");
  // The text is made of the step, the path as given and the system's message for the error number.
  EXPECT_EQ(missing.Text(), "move " + (dir / "A") + ": No such file or directory");
  WriteText(dir / "B", "two");
  const FileResult refused = MoveNoReplace(dir / "a", dir / "B");
  // When the target is taken, the result names the target and not the source, so the message
  // points at the file in the way.
  EXPECT_EQ(refused.Path(), dir / "B");
}

TEST(MoveNoReplace, AcrossFileSystemsMakesANewFileAndNeverReplacesEither) {
  if (!std::filesystem::exists("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  TempDir dir;
  char templ[] = "/dev/shm/tolvane-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string shm = templ;
  WriteText(shm + "/pkt", "packet");
  WriteText(dir / "taken", "mine");
  WriteText(shm + "/other", "theirs");
  // Checked again for this route because between file systems the refusal cannot be left to a
  // single rename.
  const FileResult refused = MoveNoReplace(shm + "/other", dir / "taken");
  EXPECT_TRUE(refused.IsTargetExists());
  EXPECT_EQ(testing_support::ReadText(dir / "taken"), "mine");
  EXPECT_TRUE(ExistsAt(shm + "/other"));

  // A fixed mask makes the expected mode known: 0666 without the bits of 027 is 0640.
  const mode_t mask = umask(027);
  const FileResult moved = MoveNoReplace(shm + "/pkt", dir / "pkt");
  // Put back before any check, so a failed one cannot leave the mask changed for later tests.
  umask(mask);
  EXPECT_TRUE(moved.Ok()) << moved.Text();
  EXPECT_EQ(testing_support::ReadText(dir / "pkt"), "packet");
  // As every new file: 0666 less the umask.
  EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(dir / "pkt").permissions()), 0640u);
  EXPECT_FALSE(ExistsAt(shm + "/pkt"));
  // No copy is left beside the target.
  EXPECT_EQ(testing_support::DirectoryNames(dir.path()), (std::vector<std::string>{"pkt", "taken"}));
  // The refused source is still in here, so the directory is removed with its contents.
  std::filesystem::remove_all(shm);
}

TEST(Directories, MadeListedAndEntered) {
  TempDir dir;
  ASSERT_TRUE(MakeDirectory(dir / "node1").Ok());
  EXPECT_TRUE(MakeDirectory(dir / "NODE1").IsTargetExists());  // found ignoring case
  // Only the last component is made. Its parent "no" does not exist, so the call fails and creates
  // nothing.
  EXPECT_EQ(MakeDirectory(dir / "no/such").ErrorNumber(), ENOENT);
  WriteText(dir / "Tolvane.Cfg", "");
  std::vector<std::string> names;
  // The names are copied into strings because a view need not stay valid after the callback
  // returns.
  ForEachName(dir.path(), [&names](std::string_view name) { names.emplace_back(name); });
  // Directories are read in no fixed order. Sorted by bytes, 'T' comes before 'n'.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Tolvane.Cfg", "node1"}));  // directories too, no "." or ".."
  const std::string here = CurrentDirectory();
  ASSERT_TRUE(ChangeDirectory(dir / "node1").Ok());
  EXPECT_EQ(CurrentDirectory(), dir / "node1");
  // Goes back before dir is destroyed, and so that later tests start where this one did.
  ASSERT_TRUE(ChangeDirectory(here).Ok());
  const FileResult nowhere = ChangeDirectory(dir / "absent");
  EXPECT_EQ(nowhere.Text(), "change directory " + (dir / "absent") + ": No such file or directory");
}

TEST(RemoveFileAt, RemovesTheNameOrSaysWhy) {
  TempDir dir;
  WriteText(dir / "x", "");
  // The link's target is never made, so a check that followed the link would report nothing there.
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  EXPECT_TRUE(ExistsAt(dir / "dangling"));  // a link counts, whatever it points at
  EXPECT_TRUE(RemoveFileAt(dir / "x").Ok());
  EXPECT_FALSE(ExistsAt(dir / "x"));
  const FileResult again = RemoveFileAt(dir / "x");
  EXPECT_EQ(again.ErrorNumber(), ENOENT);
  EXPECT_EQ(again.Step(), "remove");
}

TEST(SyncFileSystemsOf, SyncsTheDirectoriesFileSystemsOrSaysWhyNot) {
  TempDir dir, other;
  // One directory is given twice, and two may share a file system. Neither is an error.
  EXPECT_TRUE(SyncFileSystemsOf({dir.path(), other.path(), dir.path()}).Ok());
  // The good directory comes first, so its success must not hide the failure of the second.
  const FileResult missing = SyncFileSystemsOf({dir.path(), dir / "absent"});
  EXPECT_FALSE(missing.Ok());
  EXPECT_EQ(missing.ErrorNumber(), ENOENT);
}

}  // namespace
}  // namespace host
