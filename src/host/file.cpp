#include "host/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/exit.h"
#include "host/path.h"

namespace host {

BinaryFile::~BinaryFile() { Close(); }

BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : fd_(other.fd_), name_(std::move(other.name_)), lock_depth_(other.lock_depth_) {
  other.fd_ = -1;
  other.lock_depth_ = 0;
}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    name_ = std::move(other.name_);
    lock_depth_ = other.lock_depth_;
    other.fd_ = -1;
    other.lock_depth_ = 0;
  }
  return *this;
}

namespace {

// Adopted: the descriptor open(2) gave, or nothing with *error set. A
// directory is never a file, though open(2) gives one for reading.
std::optional<BinaryFile> Adopted(int fd, std::string_view dos_path, int* error) {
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
  return BinaryFile::Adopt(fd, std::string(dos_path));
}

std::optional<BinaryFile> OpenWith(std::string_view dos_path, int flags, int* error) {
  return Adopted(open(HostPath(dos_path).c_str(), flags | O_CLOEXEC, 0666), dos_path, error);
}

}  // namespace

std::optional<BinaryFile> BinaryFile::TryOpen(std::string_view dos_path, Access access, int* error) {
  return OpenWith(dos_path, access == Access::ReadOnly ? O_RDONLY : O_RDWR, error);
}

BinaryFile BinaryFile::Open(std::string_view dos_path, Access access) {
  int error = 0;
  auto f = TryOpen(dos_path, access, &error);
  if (!f) IoErrorStop("open", dos_path, error);
  return std::move(*f);
}

std::optional<BinaryFile> BinaryFile::TryCreate(std::string_view dos_path, int* error) {
  return OpenWith(dos_path, O_RDWR | O_CREAT | O_TRUNC, error);
}

std::optional<BinaryFile> BinaryFile::TryCreateNew(std::string_view dos_path, int* error) {
  return OpenWith(dos_path, O_RDWR | O_CREAT | O_EXCL, error);
}

std::optional<BinaryFile> BinaryFile::TryOpenOrCreate(std::string_view dos_path, bool* created, int* error) {
  std::string path = HostPath(dos_path);
  bool made = false;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    made = fd >= 0;
    // Another program created it in between: open what it made.
    if (fd < 0 && errno == EEXIST) fd = open(HostPath(dos_path).c_str(), O_RDWR | O_CLOEXEC);
  }
  auto f = Adopted(fd, dos_path, error);
  if (f && created) *created = made;
  return f;
}

BinaryFile BinaryFile::Create(std::string_view dos_path) {
  int error = 0;
  auto f = TryCreate(dos_path, &error);
  if (!f) IoErrorStop("create", dos_path, error);
  return std::move(*f);
}

BinaryFile BinaryFile::Adopt(int fd, std::string name) {
  BinaryFile f;
  f.fd_ = fd;
  f.name_ = std::move(name);
  return f;
}

void BinaryFile::ReadAt(uint64_t offset, std::span<uint8_t> bytes) const {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      IoErrorStop("read", name_, errno);
    }
    if (got == 0) IoErrorStop("read", name_, EIO);  // past the end, or a short record
    done += static_cast<size_t>(got);
  }
}

void BinaryFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  int rc = TryWriteAt(offset, bytes);
  if (rc != 0) IoErrorStop("write", name_, rc);
}

int BinaryFile::TryWriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno ? errno : EIO;
    }
    done += static_cast<size_t>(put);
  }
  return 0;
}

uint64_t BinaryFile::Size() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) IoErrorStop("stat", name_, errno);
  return static_cast<uint64_t>(st.st_size);
}

void BinaryFile::Truncate(uint64_t size) {
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0) IoErrorStop("truncate", name_, errno);
}

void BinaryFile::Sync() {
  if (fsync(fd_) != 0 && errno != EINVAL) IoErrorStop("sync", name_, errno);
}

void BinaryFile::Close() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
    lock_depth_ = 0;
  }
}

void BinaryFile::Lock(short type) const {
  if (lock_depth_++ > 0) return;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  while (fcntl(fd_, F_OFD_SETLKW, &fl) != 0) {
    if (errno == EINTR) continue;
    lock_depth_ = 0;
    IoErrorStop("lock", name_, errno);
  }
}

void BinaryFile::LockExclusive() const { Lock(F_WRLCK); }

bool BinaryFile::TryLockExclusive() const {
  if (lock_depth_ > 0) {
    ++lock_depth_;
    return true;
  }
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  while (fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    IoErrorStop("lock", name_, errno);
  }
  lock_depth_ = 1;
  return true;
}
void BinaryFile::LockShared() const { Lock(F_RDLCK); }

void BinaryFile::Unlock() const {
  if (lock_depth_ == 0 || --lock_depth_ > 0) return;
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fcntl(fd_, F_OFD_SETLK, &fl);
}

namespace {

// ByteRequest: F_OFD_SETLK(W) on one byte; 0 or the errno value.
int ByteRequest(int fd, uint64_t byte, short type, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(byte);
  fl.l_len = 1;
  while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

short LockType(LockMode mode) { return mode == LockMode::Exclusive ? F_WRLCK : F_RDLCK; }

}  // namespace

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

void RecordFile::Read(uint64_t index, std::span<uint8_t> record) const {
  file_.ReadAt(index * record_size_, record.first(record_size_));
}

void RecordFile::Write(uint64_t index, std::span<const uint8_t> record) {
  file_.WriteAt(index * record_size_, record.first(record_size_));
}

uint64_t RecordFile::Append(std::span<const uint8_t> record) {
  FileLock lock(file_);
  uint64_t index = Count();
  Write(index, record);
  return index;
}

void RecordFile::TruncateTo(uint64_t count) { file_.Truncate(count * record_size_); }

}  // namespace host
