/*
 * Opens, creates, reads, writes, syncs and locks files through Linux descriptors, and adds
 * fixed-size record access on top. The Try forms hand a failure back to the caller, while their
 * plain counterparts end in IoErrorStop, which throws. Locks belong to the open file description,
 * not to the process, so two separate opens conflict even inside one program, while a dup shares
 * its lock. Whole-file locks nest by a depth count, and the outermost one on a watched file also
 * checks that the path still leads to this file and finishes any copy-back left beside it, before
 * the caller touches a record.
 */
#include "host/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/copy_back.h"
#include "host/exit.h"
#include "host/path.h"

namespace host {

// pread may return fewer bytes than asked, so the loop goes on where it stopped: for 100 bytes at
// offset 1000, a first read of 60 is followed by one for 40 at 1060. An empty span succeeds
// without a system call. The file position is neither used nor moved, so descriptors that share
// one do not disturb each other.
FileResult ReadFullyAt(int fd, uint64_t offset, std::span<uint8_t> bytes, std::string_view path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FileResult::Failure(errno, "read", std::string(path));
    // End of file before the span is full. pread sets no errno for this, so EIO stands in; bytes
    // read so far stay in the caller's buffer.
    if (got == 0) return FileResult::Failure(EIO, "read", std::string(path));
    done += static_cast<size_t>(got);
  }
  return FileResult::Done();
}

// The counterpart of ReadFullyAt, with the same handling of partial transfers. On failure an
// unknown front part of the bytes may already be in the file.
FileResult WriteFullyAt(int fd, uint64_t offset, std::span<const uint8_t> bytes, std::string_view path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    // A write that takes nothing would never end; the device is full or gone.
    if (put <= 0) return FileResult::Failure(put < 0 ? errno : EIO, "write", std::string(path));
    done += static_cast<size_t>(put);
  }
  return FileResult::Done();
}

bool HoldWholeFile(int fd) {
  // Zeroed because the F_OFD commands require l_pid to be 0; a start and length of 0 cover the
  // whole file, however far it grows.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool RemoveIfAbandoned(const std::string& linux_path) {
  // O_NOFOLLOW refuses a symbolic link as the last part of the path. Write access is needed
  // because an exclusive fcntl lock can only be set on a descriptor open for writing.
  const int fd = open(linux_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Removed while the lock is held: no writer can take the copy up again.
  const bool removed = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && HoldWholeFile(fd) && unlink(linux_path.c_str()) == 0;
  close(fd);
  return removed;
}

BinaryFile::~BinaryFile() { Close(); }

// The descriptor moves along with its lock depth, since the lock stays with the open file. The
// source gets -1, so its destructor does not close a descriptor that now belongs here.
BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : fd_(other.fd_),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      lock_depth_(other.lock_depth_),
      watch_(std::move(other.watch_)) {
  other.fd_ = -1;
  other.lock_depth_ = 0;
}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
  if (this != &other) {
    // The file held until now is closed first; its descriptor would otherwise leak and its lock
    // stay held.
    Close();
    fd_ = other.fd_;
    name_ = std::move(other.name_);
    path_ = std::move(other.path_);
    lock_depth_ = other.lock_depth_;
    watch_ = std::move(other.watch_);
    other.fd_ = -1;
    other.lock_depth_ = 0;
  }
  return *this;
}

namespace {

// Adopted: the descriptor open(2) gave for the Linux path, or nothing with
// *error set. A directory is never a file, though open(2) gives one for
// reading.
std::optional<BinaryFile> Adopted(int fd, std::string_view dos_path, const std::string& path, int* error) {
  if (fd < 0) {
    if (error) *error = errno;
    return std::nullopt;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    if (error) *error = EISDIR;
    return std::nullopt;
  }
  BinaryFile file = BinaryFile::Adopt(fd, std::string(dos_path));
  // KeepWatch compares this path with the open descriptor, and the copy-back's name is built from
  // it.
  file.SetPath(AbsolutePath(path));
  return file;
}

std::optional<BinaryFile> OpenWith(std::string_view dos_path, int flags, int* error) {
  const std::string path = HostPath(dos_path);
  return Adopted(open(path.c_str(), flags | O_CLOEXEC, 0666), dos_path, path, error);
}

// Made: a file this call created takes its directory's owner.
int Made(int fd, const std::string& path) {
  // Called only on success, so that after a failed open errno still holds the reason that
  // CreateFresh and TryOpenOrCreate test next.
  if (fd >= 0) OwnAsItsDirectory(fd, path);
  return fd;
}

// CreateFresh: a new file, or one emptied; only a new one is given away.
std::optional<BinaryFile> CreateFresh(std::string_view dos_path, bool must_be_new, int* error) {
  const std::string path = HostPath(dos_path);
  // O_EXCL is what tells a new file from an existing one. The second open has no O_CREAT: a file
  // removed between the two is reported as ENOENT, not created without its owner being set.
  int fd = Made(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666), path);
  if (fd < 0 && errno == EEXIST && !must_be_new) fd = open(path.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
  return Adopted(fd, dos_path, path, error);
}

// RangeRequest: F_OFD_SETLK(W) over length bytes from start (0: to the
// end and beyond); 0 or the errno value.
int RangeRequest(int fd, uint64_t start, uint64_t length, short type, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
    // A signal can interrupt the wait; that is no refusal, so the request is made again.
    if (errno != EINTR) return errno;
  }
  return 0;
}

int WholeRequest(int fd, short type, bool wait) { return RangeRequest(fd, 0, 0, type, wait); }

}  // namespace

std::optional<BinaryFile> BinaryFile::TryOpen(std::string_view dos_path, Access access, int* error) {
  return OpenWith(dos_path, access == Access::ReadOnly ? O_RDONLY : O_RDWR, error);
}

std::optional<BinaryFile> BinaryFile::TryOpenAt(const std::string& linux_path, Access access, int* error) {
  const int flags = access == Access::ReadOnly ? O_RDONLY : O_RDWR;
  return Adopted(open(linux_path.c_str(), flags | O_CLOEXEC), linux_path, linux_path, error);
}

std::optional<BinaryFile> BinaryFile::TryCreateAt(const std::string& linux_path, int* error) {
  // Opened for writing, so open(2) itself refuses a directory (EISDIR):
  // no look at what was opened is needed, and the journal makes a file for
  // every new receipt and netmail.
  const int fd = open(linux_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (error) *error = errno;
    return std::nullopt;
  }
  OwnAsItsDirectory(fd, linux_path);
  BinaryFile file = Adopt(fd, linux_path);
  file.SetPath(AbsolutePath(linux_path));
  return file;
}

// While this file stays open with the lock, RemoveIfAbandoned cannot get its own lock and leaves
// the file alone. The file is returned whether or not the lock was granted. The lock is not
// counted in lock_depth_, so a later Lock and Unlock pair on this object would release it.
std::optional<BinaryFile> BinaryFile::TryCreateHeldAt(const std::string& linux_path, int* error) {
  std::optional<BinaryFile> file = TryCreateAt(linux_path, error);
  if (file) (void)HoldWholeFile(file->fd());
  return file;
}

BinaryFile BinaryFile::Open(std::string_view dos_path, Access access) {
  int error = 0;
  auto f = TryOpen(dos_path, access, &error);
  if (!f) IoErrorStop("open", dos_path, error);
  return std::move(*f);
}

std::optional<BinaryFile> BinaryFile::TryCreate(std::string_view dos_path, int* error) {
  return CreateFresh(dos_path, false, error);
}

std::optional<BinaryFile> BinaryFile::TryCreateNew(std::string_view dos_path, int* error) {
  return CreateFresh(dos_path, true, error);
}

std::optional<BinaryFile> BinaryFile::TryOpenOrCreate(std::string_view dos_path, bool* created, int* error) {
  std::string path = HostPath(dos_path);
  bool made = false;
  // The plain open comes first so that made is true only when this call's O_EXCL open succeeded.
  // *created is set only when a file is returned.
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = Made(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666), path);
    made = fd >= 0;
    // Another program created it in between: open what it made.
    if (fd < 0 && errno == EEXIST) fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  auto f = Adopted(fd, dos_path, path, error);
  if (f && created) *created = made;
  return f;
}

BinaryFile BinaryFile::Create(std::string_view dos_path) {
  int error = 0;
  auto f = TryCreate(dos_path, &error);
  if (!f) IoErrorStop("create", dos_path, error);
  return std::move(*f);
}

// Takes ownership: the descriptor is closed with the object. No path is set, so Watch does nothing
// until the caller gives one.
BinaryFile BinaryFile::Adopt(int fd, std::string name) {
  BinaryFile f;
  f.fd_ = fd;
  f.name_ = std::move(name);
  return f;
}

void BinaryFile::ReadAt(uint64_t offset, std::span<uint8_t> bytes) const {
  // Past the end, or a short record, is an input/output error too.
  if (const FileResult read = TryReadAt(offset, bytes); !read.Ok()) IoErrorStop(read);
}

FileResult BinaryFile::TryReadAt(uint64_t offset, std::span<uint8_t> bytes) const {
  return ReadFullyAt(fd_, offset, bytes, name_);
}

void BinaryFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  if (const FileResult written = TryWriteAt(offset, bytes); !written.Ok()) IoErrorStop(written);
}

FileResult BinaryFile::TryWriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  return WriteFullyAt(fd_, offset, bytes, name_);
}

uint64_t BinaryFile::Size() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) IoErrorStop("stat", name_, errno);
  return static_cast<uint64_t>(st.st_size);
}

std::optional<FileIdentity> BinaryFile::Identity() const { return IdentityOfOpenFile(fd_); }

// Unlike Size, gives nothing for a pipe or device, or when fstat fails, and does not stop the
// program.
std::optional<uint64_t> BinaryFile::RegularFileSize() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

void BinaryFile::Truncate(uint64_t size) {
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0) IoErrorStop("truncate", name_, errno);
}

void BinaryFile::Sync() {
  if (const FileResult synced = TrySync(); !synced.Ok()) IoErrorStop(synced);
}

FileResult BinaryFile::TrySync() {
  // A descriptor that cannot be synced (EINVAL: a pipe, some file systems)
  // has nothing to make last.
  if (fsync(fd_) != 0 && errno != EINVAL) return FileResult::Failure(errno, "sync", name_);
  return FileResult::Done();
}

// fdatasync may leave out metadata that is not needed to read the data back, such as the
// modification time; a changed file size is still written.
FileResult BinaryFile::TrySyncData() {
  if (fdatasync(fd_) != 0 && errno != EINVAL) return FileResult::Failure(errno, "sync", name_);
  return FileResult::Done();
}

void BinaryFile::Close() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
    // The count describes the descriptor just closed; left above 0, it would make Lock on a later
    // file skip the real request.
    lock_depth_ = 0;
  }
}

void BinaryFile::Lock(short type) const {
  // Only the outermost call asks the system and sets the type; nested calls just count. Two Locks
  // need two Unlocks: the first brings the depth from 2 to 1 and keeps the lock, the second
  // releases it.
  if (lock_depth_++ > 0) return;
  if (int rc = WholeRequest(fd_, type, true)) {
    lock_depth_ = 0;
    IoErrorStop("lock", name_, rc);
  }
  if (watch_) KeepWatch(type);
}

void BinaryFile::LockExclusive() const { Lock(F_WRLCK); }

bool BinaryFile::TryLockExclusive() const {
  if (lock_depth_ > 0) {
    ++lock_depth_;
    return true;
  }
  const int rc = WholeRequest(fd_, F_WRLCK, false);
  // Either value may mean that another holder has the lock. The refusal leaves the depth at 0, so
  // no Unlock is due.
  if (rc == EAGAIN || rc == EACCES) return false;
  if (rc != 0) IoErrorStop("lock", name_, rc);
  lock_depth_ = 1;
  // This check can wait even though the first request did not, for instance for the lock on a file
  // that Reopen has just opened.
  if (watch_) KeepWatch(F_WRLCK);
  return true;
}
void BinaryFile::LockShared() const { Lock(F_RDLCK); }

void BinaryFile::Watch(size_t record_size, ReplacedHandler on_replaced) {
  // The first call fixes the record size, access mode and identity; later calls change only the
  // handler.
  if (!watch_) {
    struct stat st {};
    if (path_.empty() || fstat(fd_, &st) != 0) return;  // an adopted descriptor has no path to check
    WatchState watch;
    watch.record_size = record_size;
    watch.access = fcntl(fd_, F_GETFL) & O_ACCMODE;
    watch.device = static_cast<uint64_t>(st.st_dev);
    watch.inode = static_cast<uint64_t>(st.st_ino);
    watch_ = watch;
  }
  watch_->on_replaced = on_replaced;
}

// KeepWatch: with the lock of the given type just taken. Each round that
// lets the lock go looks at the path again.
void BinaryFile::KeepWatch(short type) const {
  for (;;) {
    struct stat st {};
    // Another program may have put a new file at the path before the lock was granted. A lock on
    // the old inode would not hold off programs that open the new one, so device and inode must
    // both match.
    const bool same = stat(path_.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == watch_->device &&
                      static_cast<uint64_t>(st.st_ino) == watch_->inode;
    if (!same) {
      if (watch_->on_replaced) {
        // The lock is released before the handler runs. If the handler returns, the program still
        // stops, with ESTALE.
        WholeRequest(fd_, F_UNLCK, false);
        lock_depth_ = 0;
        watch_->on_replaced(name_);
        IoErrorStop("lock", name_, ESTALE);
      }
      Reopen(type);
      continue;
    }
    if (access(CopyBackPath(path_).c_str(), F_OK) != 0) return;
    if (type == F_WRLCK) {
      // The exclusive lock stays held, because FinishCopyBack works on a dup of this descriptor.
      // The copy is gone afterwards, and the next round finds none and returns.
      FinishCopyBack(*this, watch_->record_size);
      continue;
    }
    // A shared holder finishes it through a descriptor of its own for
    // writing, under that one's exclusive lock; a reader that may not
    // write reads the file as it is.
    WholeRequest(fd_, F_UNLCK, false);
    const int writable = open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (writable >= 0) {
      BinaryFile writer = Adopt(writable, name_);
      // FinishCopyBack finds the copy through the path, which Adopt leaves empty.
      writer.path_ = path_;
      if (int rc = WholeRequest(writable, F_WRLCK, true)) {
        lock_depth_ = 0;
        IoErrorStop("lock", name_, rc);
      }
      FinishCopyBack(writer, watch_->record_size);
    }
    // The writer was closed at the end of its block, which freed its exclusive lock, so this wait
    // is not for ourselves. Other programs may have had the file in between, hence another round.
    if (int rc = WholeRequest(fd_, F_RDLCK, true)) {
      lock_depth_ = 0;
      IoErrorStop("lock", name_, rc);
    }
    if (writable < 0) return;
  }
}

// Reopen: the file at the path in place of the descriptor, which lets the
// lock on the old file go with it; the new one locked as the old one was.
void BinaryFile::Reopen(short type) const {
  const int fd = open(path_.c_str(), watch_->access | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    const int error = errno;
    if (fd >= 0) close(fd);
    WholeRequest(fd_, F_UNLCK, false);
    lock_depth_ = 0;
    IoErrorStop("open", name_, error);
  }
  // The new file is opened before the old one is closed, so a failed open leaves fd_ valid for the
  // unlock and the error report.
  close(fd_);
  fd_ = fd;
  watch_->device = static_cast<uint64_t>(st.st_dev);
  watch_->inode = static_cast<uint64_t>(st.st_ino);
  if (int rc = WholeRequest(fd_, type, true)) {
    lock_depth_ = 0;
    IoErrorStop("lock", name_, rc);
  }
}

void BinaryFile::Unlock() const {
  // An Unlock without a Lock does nothing.
  if (lock_depth_ == 0 || --lock_depth_ > 0) return;
  WholeRequest(fd_, F_UNLCK, false);
}

namespace {

int ByteRequest(int fd, uint64_t byte, short type, bool wait) { return RangeRequest(fd, byte, 1, type, wait); }

short LockType(LockMode mode) { return mode == LockMode::Exclusive ? F_WRLCK : F_RDLCK; }

}  // namespace

// Byte locks are not counted and do not run the watch. They share the open file with the
// whole-file lock, so the outermost Unlock drops them too, and one UnlockByte frees a byte however
// often it was locked.
void BinaryFile::LockByte(uint64_t byte, LockMode mode) const {
  if (int rc = ByteRequest(fd_, byte, LockType(mode), true)) IoErrorStop("lock", name_, rc);
}

bool BinaryFile::TryLockByte(uint64_t byte, LockMode mode) const {
  const int rc = ByteRequest(fd_, byte, LockType(mode), false);
  if (rc == EAGAIN || rc == EACCES) return false;
  if (rc != 0) IoErrorStop("lock", name_, rc);
  return true;
}

void BinaryFile::UnlockByte(uint64_t byte) const { ByteRequest(fd_, byte, F_UNLCK, false); }

std::optional<RecordFile> RecordFile::TryOpen(std::string_view dos_path, size_t record_size, Access access,
                                              int* error) {
  auto f = BinaryFile::TryOpen(dos_path, access, error);
  if (!f) return std::nullopt;
  return RecordFile(std::move(*f), record_size);
}

RecordFile RecordFile::Open(std::string_view dos_path, size_t record_size, Access access) {
  return RecordFile(BinaryFile::Open(dos_path, access), record_size);
}

RecordFile RecordFile::Create(std::string_view dos_path, size_t record_size) {
  return RecordFile(BinaryFile::Create(dos_path), record_size);
}

RecordFile RecordFile::OpenOrCreate(std::string_view dos_path, size_t record_size, bool* created) {
  int error = 0;
  auto f = BinaryFile::TryOpenOrCreate(dos_path, created, &error);
  if (!f) IoErrorStop("open", dos_path, error);
  return RecordFile(std::move(*f), record_size);
}

// Record 3 of a file with 128-byte records starts at byte 384. The span must hold at least
// record_size_ bytes; anything beyond that is left untouched.
void RecordFile::Read(uint64_t index, std::span<uint8_t> record) const {
  file_.ReadAt(index * record_size_, record.first(record_size_));
}

void RecordFile::Write(uint64_t index, std::span<const uint8_t> record) {
  file_.WriteAt(index * record_size_, record.first(record_size_));
}

uint64_t RecordFile::Append(std::span<const uint8_t> record) {
  // Held over both the count and the write; otherwise two programs could get the same index and
  // one record would overwrite the other.
  FileLock lock(file_);
  uint64_t index = Count();
  Write(index, record);
  return index;
}

// A count above the present one lengthens the file with zero bytes.
void RecordFile::TruncateTo(uint64_t count) { file_.Truncate(count * record_size_); }

}  // namespace host
