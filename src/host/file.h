#pragma once
// Files on Linux for DOS-style programs: whole reads and writes at offsets,
// fixed-size record files, and advisory locks.
//
// Failures end the program through IoErrorStop (the run time's input/output
// error report) unless the Try form is used. A read past the end or a short
// record is an input/output error.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/file_result.h"
#include "host/path.h"

namespace host {

// ReadFullyAt / WriteFullyAt: exactly the span's bytes from or to an open
// descriptor at an offset, through short transfers and interruptions. A
// read that meets the end of the file first fails with EIO ("read"); path
// names the file in the result ("write" for a write).
FileResult ReadFullyAt(int fd, uint64_t offset, std::span<uint8_t> bytes, std::string_view path);
FileResult WriteFullyAt(int fd, uint64_t offset, std::span<const uint8_t> bytes, std::string_view path);

// A copy being written holds its whole-file lock from its creation until it
// is closed, so that a cleaner tells a copy whose writer was stopped (the
// lock went with it) from one being written.
//
// HoldWholeFile: that lock, taken on a descriptor without waiting; false
// when another holder has it.
bool HoldWholeFile(int fd);
// RemoveIfAbandoned: the regular file at a Linux path (never a symbolic
// link) removed when nobody holds its whole-file lock; true when removed.
bool RemoveIfAbandoned(const std::string& linux_path);

enum class Access { ReadOnly, ReadWrite };
enum class LockMode { Shared, Exclusive };

class BinaryFile {
 public:
  BinaryFile() = default;
  ~BinaryFile();
  BinaryFile(BinaryFile&& other) noexcept;
  BinaryFile& operator=(BinaryFile&& other) noexcept;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  // Open an existing file; on failure returns nothing and sets *error.
  static std::optional<BinaryFile> TryOpen(std::string_view dos_path, Access access, int* error = nullptr);
  // Open an existing file, or stop with the error report.
  static BinaryFile Open(std::string_view dos_path, Access access);
  // Create (or empty) a file for reading and writing.
  static std::optional<BinaryFile> TryCreate(std::string_view dos_path, int* error = nullptr);
  static BinaryFile Create(std::string_view dos_path);
  // Open an existing file for reading and writing, or create it empty when
  // there is none; never empties an existing file. *created tells which.
  static std::optional<BinaryFile> TryOpenOrCreate(std::string_view dos_path, bool* created = nullptr,
                                                   int* error = nullptr);
  // Create a file that must not exist yet (O_EXCL); EEXIST when it does.
  static std::optional<BinaryFile> TryCreateNew(std::string_view dos_path, int* error = nullptr);
  // TryOpenAt: an existing file at a Linux path used exactly as given (no
  // search for other spellings); its name in reports is the path.
  static std::optional<BinaryFile> TryOpenAt(const std::string& linux_path, Access access, int* error = nullptr);
  // TryCreateAt: a file created (or emptied) at a Linux path used as it
  // stands, with the mode of new files and owned as its directory.
  static std::optional<BinaryFile> TryCreateAt(const std::string& linux_path, int* error = nullptr);
  // TryCreateHeldAt: the same, its whole-file lock held while it is open
  // (HoldWholeFile), for a copy that a cleaner may otherwise take as left.
  static std::optional<BinaryFile> TryCreateHeldAt(const std::string& linux_path, int* error = nullptr);
  // Adopt a descriptor (from mkstemp); the name is for error reports.
  static BinaryFile Adopt(int fd, std::string name);
  // SetPath: the absolute Linux path of an adopted descriptor's file.
  void SetPath(std::string path) { path_ = std::move(path); }

  bool is_open() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }
  int fd() const { return fd_; }
  // path: the absolute Linux path the file was opened at (empty for an
  // adopted descriptor).
  const std::string& path() const { return path_; }

  // Watch: this file is shared with programs that keep it open. Each time
  // its lock is taken (the outermost of nested holds, whole-file locks
  // only), before the caller reads or writes a record:
  //  - the descriptor must still be the file at the path (device and
  //    inode): when another file is there (renamed into place) or none,
  //    on_replaced is called with the file's name and must end the
  //    program; without one, the path is opened afresh, and locked, in
  //    place of the old descriptor;
  //  - a copy-back left beside the file (host/copy_back.h) is finished,
  //    under the exclusive lock, also when a shared one is being taken.
  // Calling it again only changes on_replaced.
  using ReplacedHandler = void (*)(const std::string& name);
  void Watch(size_t record_size, ReplacedHandler on_replaced = nullptr);

  void ReadAt(uint64_t offset, std::span<uint8_t> bytes) const;
  // ReadAt that returns the failure instead of stopping.
  FileResult TryReadAt(uint64_t offset, std::span<uint8_t> bytes) const;
  void WriteAt(uint64_t offset, std::span<const uint8_t> bytes);
  // WriteAt that returns the failure instead of stopping.
  FileResult TryWriteAt(uint64_t offset, std::span<const uint8_t> bytes);
  uint64_t Size() const;
  // RegularFileSize: the size of a regular file; nothing for a device, a
  // pipe or a socket opened by name. One look at the file for both.
  std::optional<uint64_t> RegularFileSize() const;
  // Identity: of the open file; nothing when the system cannot say.
  std::optional<FileIdentity> Identity() const;
  void Truncate(uint64_t size);
  void Sync();
  // TrySync: Sync that returns the failure instead of stopping.
  FileResult TrySync();
  // TrySyncData: the file's bytes and size made to last, not its times
  // (fdatasync), for a change whose record is all that must last.
  FileResult TrySyncData();
  void Close();

  // Advisory lock over the whole file, counted so that nested holders in one
  // program are fine. Blocks until granted. Open-file-description locks, so
  // closing another descriptor of the same file does not drop it.
  // const: a lock changes nothing in the file, so readers holding a const
  // file can take a shared lock too.
  void LockExclusive() const;
  void LockShared() const;
  // TryLockExclusive: the exclusive lock when no other holder has one;
  // false at once, without waiting, when another has.
  [[nodiscard]] bool TryLockExclusive() const;
  void Unlock() const;

  // Byte locks, for a file whose bytes are locks of their own and hold no
  // data (Tolvane.Lck): one byte at a given place, shared or exclusive.
  // Not counted and apart from the whole-file lock above; a file is locked
  // either way, never both. LockByte waits; TryLockByte gives false at
  // once when another holder's lock is in the way.
  void LockByte(uint64_t byte, LockMode mode) const;
  [[nodiscard]] bool TryLockByte(uint64_t byte, LockMode mode) const;
  void UnlockByte(uint64_t byte) const;

 private:
  void Lock(short type) const;
  void KeepWatch(short type) const;
  void Reopen(short type) const;
  // A watched file's descriptor changes under a lock taken (Reopen): the
  // lock changes nothing in the file, so it is taken on const files too.
  mutable int fd_ = -1;
  std::string name_;
  std::string path_;
  mutable int lock_depth_ = 0;
  struct WatchState {
    size_t record_size = 1;
    ReplacedHandler on_replaced = nullptr;
    int access = 0;  // O_RDONLY or O_RDWR
    mutable uint64_t device = 0;
    mutable uint64_t inode = 0;
  };
  std::optional<WatchState> watch_;
};

// FileLock: holds a BinaryFile's exclusive lock for one append, one
// read-modify-write or one pack. Never held while waiting for a key.
class FileLock {
 public:
  explicit FileLock(BinaryFile& file) : file_(file) { file_.LockExclusive(); }
  ~FileLock() { file_.Unlock(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  BinaryFile& file_;
};

// ByteLock: holds one byte lock of a lock file until it goes out of scope
// or is let go.
class ByteLock {
 public:
  ByteLock(const BinaryFile& file, uint64_t byte) : file_(file), byte_(byte) {}
  ~ByteLock() { Release(); }
  ByteLock(const ByteLock&) = delete;
  ByteLock& operator=(const ByteLock&) = delete;

  void Wait(LockMode mode) {
    file_.LockByte(byte_, mode);
    held_ = true;
  }
  bool Try(LockMode mode) {
    if (!held_) held_ = file_.TryLockByte(byte_, mode);
    return held_;
  }
  void Release() {
    if (held_) file_.UnlockByte(byte_);
    held_ = false;
  }
  bool held() const { return held_; }

 private:
  const BinaryFile& file_;
  uint64_t byte_;
  bool held_ = false;
};

// SharedFileLock: holds a shared lock for one read of several records that
// must not meet a pack or an append half done.
class SharedFileLock {
 public:
  explicit SharedFileLock(const BinaryFile& file) : file_(file) { file_.LockShared(); }
  ~SharedFileLock() { file_.Unlock(); }
  SharedFileLock(const SharedFileLock&) = delete;
  SharedFileLock& operator=(const SharedFileLock&) = delete;

 private:
  const BinaryFile& file_;
};

// RecordFile: a file of fixed-size records, numbered from 0. The count is
// the size divided by the record size, rounded down: a partial record at the
// end is never read, and the next append writes over it.
class RecordFile {
 public:
  RecordFile() = default;
  // Every record file is watched (BinaryFile::Watch): all the shared ones
  // are record files.
  RecordFile(BinaryFile file, size_t record_size) : file_(std::move(file)), record_size_(record_size) {
    if (file_.is_open()) file_.Watch(record_size_);
  }

  static std::optional<RecordFile> TryOpen(std::string_view dos_path, size_t record_size, Access access,
                                           int* error = nullptr);
  static RecordFile Open(std::string_view dos_path, size_t record_size, Access access);
  static RecordFile Create(std::string_view dos_path, size_t record_size);
  // Open when it exists, else create it empty; *created tells which.
  static RecordFile OpenOrCreate(std::string_view dos_path, size_t record_size, bool* created = nullptr);

  bool is_open() const { return file_.is_open(); }
  const std::string& name() const { return file_.name(); }
  size_t record_size() const { return record_size_; }
  BinaryFile& file() { return file_; }
  const BinaryFile& file() const { return file_; }

  uint64_t Count() const { return file_.Size() / record_size_; }
  void Read(uint64_t index, std::span<uint8_t> record) const;
  void Write(uint64_t index, std::span<const uint8_t> record);
  // Append at the real end of the file, found while the lock is held.
  // Returns the new record's number.
  uint64_t Append(std::span<const uint8_t> record);
  // Keep the first count records.
  void TruncateTo(uint64_t count);
  void Close() { file_.Close(); }

 private:
  BinaryFile file_;
  size_t record_size_ = 1;
};

}  // namespace host
