/*
 * Checks that a file's content is replaced or created as a whole, looking at inodes, modes, links
 * and directory listings afterwards. A file with one name is replaced by a new file renamed over
 * it, one with several names is rewritten in place, and creation refuses a name already taken. The
 * new content is written to a copy beside the target, so the tests also check that no stray copies
 * remain.
 */
#include "host/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace host {
namespace {

using testing_support::DirectoryNames;
using testing_support::Hex;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

const std::vector<uint8_t> kOld = Hex("01 02 03 04 05 06");
// Shorter than kOld, 3 bytes against 6, so a tail left from the old content would show.
const std::vector<uint8_t> kNew = Hex("0a 0b 0c");

// Uses lstat, so a symbolic link is described itself and not the file it points at.
struct stat Stat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(WholeFile, ReplacesByRenameKeepingModeAndFollowsEverySymbolicLink) {
  TempDir dir;
  testing_support::CurrentDirectoryGuard here(dir.path());
  ASSERT_EQ(mkdir((dir / "shared").c_str(), 0755), 0);
  WriteBytes(dir / "shared/limits.cfg", kOld);
  ASSERT_EQ(chmod((dir / "shared/limits.cfg").c_str(), 0640), 0);
  const ino_t before = Stat(dir / "shared/limits.cfg").st_ino;
  // A relative link to a link to the file.
  ASSERT_EQ(symlink("shared/limits.cfg", (dir / "middle").c_str()), 0);
  ASSERT_EQ(symlink("middle", (dir / "Limits.Cfg").c_str()), 0);

  // Follows Limits.Cfg to middle and on to the file. The result stays relative to the current
  // directory.
  EXPECT_EQ(ResolvedTarget("Limits.Cfg"), "./shared/limits.cfg");
  const FileResult o = ReplaceWholeFile("LIMITS.CFG", kNew);  // found without regard to case
  ASSERT_TRUE(o.Ok()) << o.Text();
  // A rename onto the name as given would have put a plain file in place of the link.
  EXPECT_TRUE(S_ISLNK(Stat(dir / "Limits.Cfg").st_mode));
  EXPECT_TRUE(S_ISLNK(Stat(dir / "middle").st_mode));
  EXPECT_EQ(ReadBytes(dir / "shared/limits.cfg"), kNew);
  EXPECT_NE(Stat(dir / "shared/limits.cfg").st_ino, before);  // a new file took its place
  EXPECT_EQ(Stat(dir / "shared/limits.cfg").st_mode & 0777, 0640u);
  EXPECT_EQ(DirectoryNames(dir / "shared"), std::vector<std::string>{"limits.cfg"});
}

TEST(WholeFile, AFileWithTwoNamesIsRewrittenInPlaceAndShrinks) {
  TempDir dir;
  WriteBytes(dir / "a", kOld);
  ASSERT_EQ(link((dir / "a").c_str(), (dir / "b").c_str()), 0);
  const ino_t before = Stat(dir / "a").st_ino;
  const FileResult o = ReplaceWholeFile(dir / "b", kNew);
  ASSERT_TRUE(o.Ok()) << o.Text();
  // A rename would give "b" a new inode and leave "a" with the old content.
  EXPECT_EQ(Stat(dir / "b").st_ino, before);  // the same file, both names kept
  EXPECT_EQ(ReadBytes(dir / "a"), kNew);
  EXPECT_EQ(Stat(dir / "a").st_nlink, 2u);
}

TEST(WholeFile, CreateMakesAWholeFileOrNoneAndNeverReplaces) {
  TempDir dir;
  // Fixes the expected mode below: 0666 without the bits of 022 is 0644.
  mode_t mask = umask(022);
  const FileResult made = CreateWholeFile(dir / "Tolvane.Cfg", kNew);
  umask(mask);
  ASSERT_TRUE(made.Ok()) << made.Text();
  EXPECT_EQ(ReadBytes(dir / "Tolvane.Cfg"), kNew);
  EXPECT_EQ(Stat(dir / "Tolvane.Cfg").st_mode & 0777, 0644u);  // not mkstemp's 0600

  const FileResult again = CreateWholeFile(dir / "Tolvane.Cfg", kOld);
  EXPECT_TRUE(again.IsTargetExists());
  EXPECT_EQ(ReadBytes(dir / "Tolvane.Cfg"), kNew);

  const FileResult nowhere = CreateWholeFile(dir / "no/such/dir/x", kNew);
  EXPECT_EQ(nowhere.ErrorNumber(), ENOENT);
  EXPECT_EQ(nowhere.Text(), "create x in " + dir.path() + "/no/such/dir: No such file or directory");
  // Neither the refused nor the failed creation may leave a copy behind.
  EXPECT_EQ(DirectoryNames(dir.path()), std::vector<std::string>{"Tolvane.Cfg"});
}

TEST(WholeFile, AnAbandonedCopyIsRemovedAndALiveOneKept) {
  TempDir dir;
  WriteBytes(dir / "Limits.Cfg", kOld);
  // One copy whose writer died, one still held by a writer, one of another
  // file.
  WriteBytes(dir / ".Limits.Cfg.new-dead01", kOld);
  WriteBytes(dir / ".Limits.Cfg.new-live01", kOld);
  WriteBytes(dir / ".Other.Cfg.new-dead02", kOld);
  int held = open((dir / ".Limits.Cfg.new-live01").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  // This lock belongs to the open file description, so it conflicts with other descriptors even in
  // the same process. An ordinary fcntl lock would not stop the code under test here. Start and
  // length are zero, which covers the whole file.
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);

  // Abandoned copies are cleared as part of a replacement. The lock is held until it has returned.
  ASSERT_TRUE(ReplaceWholeFile(dir / "Limits.Cfg", kNew).Ok());
  close(held);
  // The unlocked copy of Limits.Cfg is gone. The one for Other.Cfg is unlocked too, but stays
  // because its name belongs to another file.
  EXPECT_EQ(DirectoryNames(dir.path()),
            (std::vector<std::string>{".Limits.Cfg.new-live01", ".Other.Cfg.new-dead02", "Limits.Cfg"}));
  EXPECT_EQ(ReadBytes(dir / "Limits.Cfg"), kNew);
}

}  // namespace
}  // namespace host
