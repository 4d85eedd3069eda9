/*
 * Exercises the file layer on real files in temporary directories: records of a fixed size, exact
 * reads and writes at an offset, opening and creating, locks, and the owner and mode of new files.
 * RecordFile turns record numbers into byte offsets and exposes its underlying file through
 * file(), which is what the locks are taken on. Calls named Try report failure in their return
 * value, while the plain ones end in a ProgramExit. Several tests open the same file twice, or
 * fork, to stand for separate programs sharing it.
 */
#include "host/file.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <vector>

#include "host/exit.h"
#include "host/path.h"
#include "host/whole_file.h"
#include "support/child_processes.h"
#include "support/temp_dir.h"

namespace host {
namespace {

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// Seven bytes hold 7 / 3 = 2 whole records, so the append becomes record 2 at offset 6 and covers
// the stray 9. Appending at the raw end instead would shift that record, and those after it, off
// the 3-byte grid.
TEST(RecordFile, CountRoundsDownAndAppendOverwritesAPartialRecord) {
  TempDir dir;
  WriteBytes(dir / "r.dat", {1, 1, 1, 2, 2, 2, 9});  // two records of 3 and one stray byte
  RecordFile f = RecordFile::Open(dir / "r.dat", 3, Access::ReadWrite);
  EXPECT_EQ(f.Count(), 2u);
  std::vector<uint8_t> rec(3);
  f.Read(1, rec);
  EXPECT_EQ(rec, (std::vector<uint8_t>{2, 2, 2}));
  std::vector<uint8_t> add = {7, 7, 7};
  EXPECT_EQ(f.Append(add), 2u);
  EXPECT_EQ(ReadBytes(dir / "r.dat"), (std::vector<uint8_t>{1, 1, 1, 2, 2, 2, 7, 7, 7}));
  f.TruncateTo(1);
  EXPECT_EQ(f.Count(), 1u);
}

TEST(RecordFile, ReadPastTheEndIsAnIoError) {
  TempDir dir;
  WriteBytes(dir / "r.dat", {1, 2, 3, 4});
  RecordFile f = RecordFile::Open(dir / "r.dat", 3, Access::ReadOnly);
  std::vector<uint8_t> rec(3);
  // Record 1 starts at offset 3, where only one of its three bytes exists.
  EXPECT_THROW(f.Read(1, rec), ProgramExit);  // a short record
  EXPECT_THROW(f.Read(5, rec), ProgramExit);  // past the end
  try {
    f.Read(1, rec);
  } catch (const ProgramExit& e) {
    EXPECT_NE(e.code(), 0);
  }
}

// The kept file must look up the end again at each append: after its own record 0 and the other's
// record 1, the next is record 2 at offset 4. A count remembered from its first append would
// overwrite the other's record.
TEST(RecordFile, AppendGoesToTheRealEndThroughAFileKeptOpen) {
  TempDir dir;
  RecordFile kept = RecordFile::Create(dir / "m.dat", 2);
  std::vector<uint8_t> a = {1, 1}, b = {2, 2}, c = {3, 3};
  kept.Append(a);
  {
    RecordFile other = RecordFile::Open(dir / "m.dat", 2, Access::ReadWrite);
    other.Append(b);
  }
  EXPECT_EQ(kept.Append(c), 2u);
  EXPECT_EQ(ReadBytes(dir / "m.dat"), (std::vector<uint8_t>{1, 1, 2, 2, 3, 3}));
}

TEST(RecordFile, ConcurrentAppendsFromProcessesLoseNothing) {
  TempDir dir;
  // Closed before the fork so that each child opens the file for itself; a descriptor inherited
  // from the parent would share one open file description among them all.
  RecordFile::Create(dir / "c.dat", 8).Close();
  constexpr int kProcesses = 4, kEach = 200;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      RecordFile f = RecordFile::Open(dir / "c.dat", 8, Access::ReadWrite);
      std::vector<uint8_t> rec(8, static_cast<uint8_t>(p + 1));
      for (int i = 0; i < kEach; ++i) f.Append(rec);
      // Ends the child here, without the exit handlers or a second flush of the stdio buffers
      // copied from the parent, and keeps it out of the rest of the test.
      _exit(0);
    }
    children.push_back(pid);
  }
  testing_support::WaitForChildren(children);
  auto bytes = ReadBytes(dir / "c.dat");
  ASSERT_EQ(bytes.size(), 8u * kProcesses * kEach);
  // The children mark their records 1 to 4, so slot 0 stays unused.
  std::vector<int> seen(kProcesses + 1, 0);
  for (size_t r = 0; r < bytes.size() / 8; ++r) {
    // A record is eight equal bytes; a mixed one means that two appends landed on the same place.
    for (size_t k = 1; k < 8; ++k) ASSERT_EQ(bytes[r * 8 + k], bytes[r * 8]) << "torn record " << r;
    seen[bytes[r * 8]]++;
  }
  for (size_t p = 1; p < seen.size(); ++p) EXPECT_EQ(seen[p], kEach);
}

TEST(FullTransfers, ReadAndWriteExactlyOrSayWhatStoppedThem) {
  TempDir dir;
  WriteBytes(dir / "r.dat", {1, 2, 3, 4, 5});
  std::optional<BinaryFile> f = BinaryFile::TryOpenAt(dir / "r.dat", Access::ReadWrite);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->name(), dir / "r.dat");
  EXPECT_EQ(f->RegularFileSize(), 5u);
  std::vector<uint8_t> three(3);
  ASSERT_TRUE(ReadFullyAt(f->fd(), 2, three, "r.dat").Ok());
  EXPECT_EQ(three, (std::vector<uint8_t>{3, 4, 5}));
  // Short of the end: EIO, never a part read as whole.
  const FileResult short_read = ReadFullyAt(f->fd(), 3, three, "r.dat");
  EXPECT_EQ(short_read.ErrorNumber(), EIO);
  EXPECT_EQ(short_read.Text(), "read r.dat: Input/output error");
  // TryReadAt reports the file's own name, where ReadFullyAt above reports the name passed to it.
  EXPECT_EQ(f->TryReadAt(3, three).Path(), dir / "r.dat");
  // A write past the end grows the file; one on a read-only descriptor is refused.
  ASSERT_TRUE(WriteFullyAt(f->fd(), 6, std::vector<uint8_t>{9, 9}, "r.dat").Ok());
  // Five bytes and a write at offset 6 leave a gap at offset 5, which reads as 0.
  EXPECT_EQ(ReadBytes(dir / "r.dat"), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 9, 9}));
  std::optional<BinaryFile> reader = BinaryFile::TryOpenAt(dir / "r.dat", Access::ReadOnly);
  ASSERT_TRUE(reader);
  const FileResult refused = reader->TryWriteAt(0, std::vector<uint8_t>{7});
  EXPECT_EQ(refused.ErrorNumber(), EBADF);
  EXPECT_EQ(refused.Step(), "write");
  EXPECT_EQ(ReadBytes(dir / "r.dat")[0], 1);
}

TEST(BinaryFile, OpenAtTakesTheLinuxPathAsItStands) {
  TempDir dir;
  WriteBytes(dir / "Pkt.Xfr", {1});
  int error = 0;
  // No search for other spellings, and a directory is no file.
  EXPECT_FALSE(BinaryFile::TryOpenAt(dir / "PKT.XFR", Access::ReadOnly, &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(BinaryFile::TryOpenAt(dir.path(), Access::ReadOnly, &error));
  EXPECT_EQ(error, EISDIR);
  // A device can be opened, but as it is not a regular file it has no size to give.
  std::optional<BinaryFile> null = BinaryFile::TryOpenAt("/dev/null", Access::ReadOnly);
  ASSERT_TRUE(null);
  EXPECT_FALSE(null->RegularFileSize());
}

TEST(HeldCopies, OnlyACopyWhoseWriterHasGoneIsRemoved) {
  TempDir dir;
  // The lock held by this open file is what marks the copy as in use, so it must stay open until
  // the removals below have been tried.
  std::optional<BinaryFile> live = BinaryFile::TryCreateHeldAt(dir / ".live.tmp");
  ASSERT_TRUE(live);
  EXPECT_EQ(live->Size(), 0u);
  {
    std::optional<BinaryFile> dead = BinaryFile::TryCreateHeldAt(dir / ".dead.tmp");
    ASSERT_TRUE(dead);
  }  // its writer stopped: the lock went with it
  WriteBytes(dir / "target", {1});
  // The target has no holder, so following the link would find a file that looks abandoned.
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / ".link.tmp").c_str()), 0);
  EXPECT_FALSE(RemoveIfAbandoned(dir / ".live.tmp"));
  EXPECT_TRUE(RemoveIfAbandoned(dir / ".dead.tmp"));
  EXPECT_FALSE(RemoveIfAbandoned(dir / ".link.tmp"));  // a link is never followed
  EXPECT_FALSE(RemoveIfAbandoned(dir / ".absent.tmp"));
  EXPECT_EQ(testing_support::DirectoryNames(dir.path()), (std::vector<std::string>{".link.tmp", ".live.tmp", "target"}));
  int error = 0;
  EXPECT_FALSE(BinaryFile::TryCreateHeldAt(dir / "no/such/.x.tmp", &error));
  EXPECT_EQ(error, ENOENT);
}

TEST(BinaryFile, ItsIdentityFollowsTheFileNotTheName) {
  TempDir dir;
  WriteBytes(dir / "log", {1});
  BinaryFile log = BinaryFile::Open(dir / "log", Access::ReadOnly);
  std::optional<FileIdentity> open = log.Identity();
  std::optional<FileIdentity> at = IdentityAt(dir / "log");
  ASSERT_TRUE(open && at);
  EXPECT_TRUE(SameFile(*open, *at));
  // Renaming keeps the old file in existence as log.1, so the new log cannot be given its inode
  // number and pass for the same file.
  ASSERT_EQ(rename((dir / "log").c_str(), (dir / "log.1").c_str()), 0);
  WriteBytes(dir / "log", {1, 2});
  at = IdentityAt(dir / "log");
  ASSERT_TRUE(at);
  EXPECT_FALSE(SameFile(*open, *at));
  EXPECT_FALSE(IdentityAt(dir / "absent"));
}

TEST(BinaryFile, OpenMissingFailsCleanly) {
  TempDir dir;
  int error = 0;
  EXPECT_FALSE(BinaryFile::TryOpen(dir / "nope", Access::ReadOnly, &error).has_value());
  EXPECT_EQ(error, ENOENT);
  EXPECT_THROW(BinaryFile::Open(dir / "nope", Access::ReadOnly), ProgramExit);
}

TEST(BinaryFile, OpenOrCreateNeverEmptiesAnExistingFile) {
  TempDir dir;
  bool created = false;
  int error = 0;
  {
    auto f = BinaryFile::TryOpenOrCreate(dir / "New.Log", &created, &error);
    ASSERT_TRUE(f.has_value());
    EXPECT_TRUE(created);
    std::vector<uint8_t> a = {'a', 'b'};
    f->WriteAt(0, a);
  }
  // Another spelling finds the same file, as DOS names do; it keeps its bytes.
  auto again = BinaryFile::TryOpenOrCreate(dir / "NEW.LOG", &created, &error);
  ASSERT_TRUE(again.has_value());
  // The flag still held true from the first call, so this also shows that the call sets it both
  // ways.
  EXPECT_FALSE(created);
  EXPECT_EQ(again->Size(), 2u);
  EXPECT_FALSE(BinaryFile::TryOpenOrCreate(dir / "no-such-dir/x.log", &created, &error).has_value());
  EXPECT_EQ(error, ENOENT);
}

// A record file put in place by a rename while a program holds the old one
// open: the next lock is taken on the file at the path, so what is read and
// written under it is never the orphaned file's.
TEST(RecordFile, TheLockIsTakenOnTheFileAtThePathEvenAfterARename) {
  TempDir dir;
  const std::string path = dir / "Tolvane.Dat";
  WriteBytes(path, {1, 1, 2, 2});
  // This descriptor stays on the two-record file even after the rename below gives the path to
  // another one.
  RecordFile file = RecordFile::Open(path, 2, Access::ReadWrite);
  WriteBytes(dir / "sorted", {3, 3});
  ASSERT_EQ(::rename((dir / "sorted").c_str(), path.c_str()), 0);
  {
    FileLock lock(file.file());
    // The new file's 2 bytes make one record; a count of 2 would mean the lock was still on the
    // old file.
    EXPECT_EQ(file.Count(), 1u);
    std::vector<uint8_t> record(2);
    file.Read(0, record);
    EXPECT_EQ(record, (std::vector<uint8_t>{3, 3}));
    file.Write(0, std::vector<uint8_t>{4, 4});
  }
  EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{4, 4}));
}

// A holder whose record numbers would be stale stops instead, through its
// handler, and holds no lock afterwards.
TEST(RecordFile, AHolderWithAHandlerStopsWhenTheFileWasReplaced) {
  TempDir dir;
  const std::string path = dir / "Tolvane.Dat";
  WriteBytes(path, {1, 1});
  RecordFile file = RecordFile::Open(path, 2, Access::ReadWrite);
  // The handler throws, so the lock call never returns to a caller with stale record numbers. The
  // lock taken next, with the file still in place, must not set it off.
  file.file().Watch(2, [](const std::string&) { throw ProgramExit(5); });
  { FileLock unchanged(file.file()); }
  // The old file is still open, which keeps its inode in use, so the file written next is sure to
  // have a different identity.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  WriteBytes(path, {3, 3});
  EXPECT_THROW(file.file().LockShared(), ProgramExit);
  RecordFile other = RecordFile::Open(path, 2, Access::ReadWrite);
  // An exclusive lock is granted only if the stopped holder left none behind on the new file.
  EXPECT_TRUE(other.file().TryLockExclusive());
}

// Two descriptors of one file are two holders (open-file-description
// locks), as two programs are.
TEST(BinaryFile, ByteLocksMeetOnlyOnTheirOwnByte) {
  TempDir dir;
  // The file is empty: a lock may cover bytes past the end, so the high offsets in the table need
  // not exist.
  WriteBytes(dir / "Tolvane.Lck", {});
  struct Case {
    uint64_t held_byte;
    LockMode held;
    uint64_t tried_byte;
    LockMode tried;
    bool granted;
  };
  // Two shared locks go together on one byte, an exclusive one goes with no other, and locks on
  // different bytes never meet, whatever their modes.
  const Case cases[] = {
      {1, LockMode::Shared, 1, LockMode::Shared, true},
      {1, LockMode::Shared, 1, LockMode::Exclusive, false},
      {1, LockMode::Exclusive, 1, LockMode::Shared, false},
      {1, LockMode::Exclusive, 1, LockMode::Exclusive, false},
      {0, LockMode::Exclusive, 1, LockMode::Exclusive, true},
      {1, LockMode::Exclusive, 0, LockMode::Exclusive, true},
      {65536 + 7, LockMode::Exclusive, 65536 + 8, LockMode::Exclusive, true},
      {65536 + 7, LockMode::Exclusive, 65536 + 7, LockMode::Exclusive, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.held_byte) + " then " + std::to_string(c.tried_byte));
    // Opened afresh for each case, so that no lock carries over from the one before.
    BinaryFile holder = BinaryFile::Open(dir / "Tolvane.Lck", Access::ReadWrite);
    BinaryFile other = BinaryFile::Open(dir / "Tolvane.Lck", Access::ReadWrite);
    {
      ByteLock held(holder, c.held_byte);
      ASSERT_TRUE(held.Try(c.held));
      ByteLock tried(other, c.tried_byte);
      EXPECT_EQ(tried.Try(c.tried), c.granted);
    }
    // Let go, the byte is free for anyone.
    ByteLock after(other, c.tried_byte);
    // Exclusive is the strictest thing to ask for: it fails if either lock of the block above
    // outlived its scope.
    EXPECT_TRUE(after.Try(LockMode::Exclusive));
  }
}

// Every way a program makes a file gives it 0666 less the umask and, in a
// directory of another owner (as root makes them in the BBS user's home),
// that directory's owner and group. A file that was there keeps its owner
// when it is emptied or replaced.
TEST(NewFiles, TheUmasksModeAndTheDirectorysOwner) {
  // Only root can give a directory away, so the owner checks run only for root; the mode is
  // checked for everyone.
  const bool root = geteuid() == 0;
  TempDir dir;
  const std::string home = dir / "home";
  ASSERT_EQ(mkdir(home.c_str(), 0777), 0);
  if (root) {
    ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
  }
  const std::vector<uint8_t> bytes = {1, 2, 3};
  struct Case {
    const char* what;
    // Returns nothing because ASSERT_TRUE can only be used in a void function. A failure there
    // ends the lambda alone, and the loop goes on to its own checks.
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"TryCreate", [](const std::string& p) { ASSERT_TRUE(BinaryFile::TryCreate(p)); }},
      {"TryCreateNew", [](const std::string& p) { ASSERT_TRUE(BinaryFile::TryCreateNew(p)); }},
      {"TryOpenOrCreate", [](const std::string& p) { ASSERT_TRUE(BinaryFile::TryOpenOrCreate(p)); }},
      {"CreateWholeFile", [&bytes](const std::string& p) { ASSERT_TRUE(CreateWholeFile(p, bytes).Ok()); }},
      {"ReplaceWholeFile", [&bytes](const std::string& p) { ASSERT_TRUE(ReplaceWholeFile(p, bytes).Ok()); }},
  };
  // 0666 less 007 is 0660. The unusual mask shows that the mode really follows the umask and is
  // not a fixed 0644.
  const mode_t before = umask(007);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a file name of its own, so each call makes a new file rather than reusing an
    // earlier one.
    const std::string path = home + "/" + c.what;
    c.make(path);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    if (root) {
      EXPECT_EQ(st.st_uid, 65534u);
      EXPECT_EQ(st.st_gid, 65534u);
    }
  }
  // Made by root before: emptied or replaced, it stays root's.
  if (root) {
    for (const char* name : {"TryCreate", "ReplaceWholeFile"}) {
      const std::string path = home + "/" + name;
      // File and directory now have different owners, so the checks below can tell a kept owner
      // from one taken from the directory.
      ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
    }
    ASSERT_TRUE(BinaryFile::TryCreate(home + "/TryCreate"));
    ASSERT_TRUE(ReplaceWholeFile(home + "/ReplaceWholeFile", bytes).Ok());
    for (const char* name : {"TryCreate", "ReplaceWholeFile"}) {
      struct stat st {};
      ASSERT_EQ(stat((home + "/" + name).c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 0u) << name;
    }
  }
  // The umask belongs to the whole process, so it is put back for the tests that run after this
  // one.
  umask(before);
}

}  // namespace
}  // namespace host
