#include "records/journal.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "host/exit.h"
#include "host/file.h"
#include "host/path.h"
#include "records/text.h"

namespace records {

namespace {

// The name a file is written under before it is renamed into place.
std::string TemporaryName(const std::string& path) { return path + ".~jn"; }

std::string Absolute(std::string_view dos_path) {
  std::string path = host::HostPath(dos_path);
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd = host::CurrentDirectory();
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  return cwd + path;
}

}  // namespace

// JournalLinuxPath: where the journal named by a DOS path is on the disk.
// It is checked under every locked update, and is nearly always absent; a
// miss must not read the board's directory (given in capitals, as the door
// has it) each time. So the directory is looked up once a run, where it is
// absolute, and the name is taken exactly as given, never in other letters:
// every program makes the journal under that very name, so one open() of it
// sees a journal that any process leaves at any later moment. Nothing is
// remembered of the journal itself, and a directory not found is looked up
// again next time. A relative directory is taken afresh each time, as the
// current directory may change.
std::string JournalLinuxPath(std::string_view journal_dos_path) {
  const size_t cut = journal_dos_path.find_last_of("/\\");
  const std::string dos_dir(cut == std::string_view::npos ? std::string_view() : journal_dos_path.substr(0, cut + 1));
  const std::string name(cut == std::string_view::npos ? journal_dos_path : journal_dos_path.substr(cut + 1));
  // The DOS directory as given, and the Linux one it was found to be.
  static std::unordered_map<std::string, std::string> known;
  if (auto it = known.find(dos_dir); it != known.end()) return it->second + name;
  std::string dir = dos_dir.empty() ? std::string(".") : host::HostPath(dos_dir);
  const bool absolute = dir[0] == '/';
  if (!absolute) {
    const std::string cwd = host::CurrentDirectory();
    dir = dir == "." ? cwd : cwd + "/" + dir;
  }
  if (dir.empty() || dir.back() != '/') dir += '/';
  struct stat st {};
  if (absolute && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) known.emplace(dos_dir, dir);
  return dir + name;
}

namespace {

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Fd: a descriptor closed on every path.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Failure: an outcome for an operation that set errno.
JournalOutcome Failure(const std::string& path, int error = errno) {
  JournalOutcome outcome;
  outcome.status = JournalStatus::kFailed;
  outcome.error = error ? error : EIO;
  outcome.path = path;
  return outcome;
}

int WriteAll(int fd, uint64_t offset, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(put);
  }
  return 0;
}

// ReadExactly: false when the bytes are not all there.
bool ReadExactly(int fd, uint64_t offset, std::span<uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// StepFile: a step's file, open for writing, and when the step names one,
// its own lock, taken through host::BinaryFile: a pack or sort that a stop
// left half done there is finished before the step reads or writes it.
struct StepFile {
  std::optional<host::BinaryFile> file;
  std::optional<host::FileLock> lock;
  int error = 0;
  int get() const { return file->fd(); }
};

void OpenStep(StepFile& step_file, const JournalStep& step, bool create) {
  step_file.file = create ? host::BinaryFile::TryOpenOrCreate(step.path, nullptr, &step_file.error)
                          : host::BinaryFile::TryOpen(step.path, host::Access::ReadWrite, &step_file.error);
  if (!step_file.file || !step.lock_file) return;
  if (!step.bytes.empty()) step_file.file->Watch(step.bytes.size());
  step_file.lock.emplace(*step_file.file);
}

bool Equal(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// RecordPlace: where a SetRecord step's record stands in its file now.
struct RecordPlace {
  enum Kind { kAfter, kBefore, kNowhere } kind = kNowhere;
  uint64_t offset = 0;  // kBefore: where the before-image is
};

// PlaceOf: the after-image in its place, else the before-image in its place
// or (moved by a pack since the unit was made) anywhere else, else nowhere.
// Another record is never taken for it.
std::optional<RecordPlace> PlaceOf(int fd, const JournalStep& step) {
  const size_t size = step.bytes.size();
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::nullopt;
  const uint64_t file_size = static_cast<uint64_t>(st.st_size);
  std::vector<uint8_t> current(size);
  const bool there = step.position + size <= file_size && ReadExactly(fd, step.position, current);
  if (there && Equal(current, step.bytes)) return RecordPlace{RecordPlace::kAfter, step.position};
  if (there && Equal(current, step.before)) return RecordPlace{RecordPlace::kBefore, step.position};
  for (uint64_t at = 0; at + size <= file_size; at += size) {
    if (ReadExactly(fd, at, current) && Equal(current, step.before)) return RecordPlace{RecordPlace::kBefore, at};
  }
  return RecordPlace{};
}

JournalOutcome Conflict(const JournalStep& step) {
  JournalOutcome outcome;
  outcome.status = JournalStatus::kConflict;
  outcome.path = step.path;
  outcome.record = step.bytes.empty() ? 0 : step.position / step.bytes.size();
  return outcome;
}

// ApplySet: on first application a record found nowhere is a conflict; in
// a roll-forward the change landed and the record has moved on since. The
// step's own sync is left out (sync false) when the caller syncs the file
// system once for the whole unit.
JournalOutcome ApplySet(const JournalStep& step, bool recovering, bool sync = true) {
  StepFile fd;
  OpenStep(fd, step, false);
  if (!fd.file) return Failure(step.path, fd.error);
  if (step.bytes.empty()) return {};
  // Checked also the first time: the file's own writers (a pack) may have
  // moved the record since the unit was made, while its lock was free.
  const std::optional<RecordPlace> place = PlaceOf(fd.get(), step);
  if (!place) return Failure(step.path);
  if (place->kind == RecordPlace::kAfter) return {};
  if (place->kind == RecordPlace::kNowhere) {
    return recovering ? JournalOutcome{} : Conflict(step);
  }
  if (int rc = WriteAll(fd.get(), place->offset, step.bytes)) return Failure(step.path, rc);
  // The bytes are all that must last; a data sync spares the inode's times.
  if (sync && fdatasync(fd.get()) != 0 && errno != EINVAL) return Failure(step.path);
  return {};
}

// FirstConflict: the first SetRecord step of a unit about to be applied
// whose record is nowhere (a unit changes a record in one step). A file
// that cannot be read here is left to the step itself, which reports it.
std::optional<JournalOutcome> FirstConflict(const WorkUnit& unit) {
  for (const JournalStep& step : unit.steps()) {
    if (step.kind != JournalStepKind::SetRecord || step.bytes.empty()) continue;
    StepFile fd;
    OpenStep(fd, step, false);
    if (!fd.file) continue;
    const std::optional<RecordPlace> place = PlaceOf(fd.get(), step);
    if (place && place->kind == RecordPlace::kNowhere) return Conflict(step);
  }
  return std::nullopt;
}

JournalOutcome ApplyAppend(const JournalStep& step, bool recovering, bool sync = true) {
  StepFile fd;
  OpenStep(fd, step, true);
  if (!fd.file) return Failure(step.path, fd.error);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return Failure(step.path);
  const size_t size = step.bytes.size();
  if (size == 0) return {};
  const uint64_t count = static_cast<uint64_t>(st.st_size) / size;
  if (recovering) {
    std::vector<uint8_t> current(size);
    for (uint64_t i = std::min(step.position, count); i < count; ++i) {
      if (ReadExactly(fd.get(), i * size, current) && Equal(current, step.bytes)) return {};
    }
  }
  // At the real end; a partial record left there is written over.
  if (int rc = WriteAll(fd.get(), count * size, step.bytes)) return Failure(step.path, rc);
  // A data sync takes the new size with it, as the record needs.
  if (sync && fdatasync(fd.get()) != 0 && errno != EINVAL) return Failure(step.path);
  return {};
}

// WriteNewFileCopy: a new file's bytes whole beside its name, synced or not.
JournalOutcome WriteNewFileCopy(const JournalStep& step, bool sync) {
  const std::string temporary = TemporaryName(step.path);
  Fd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.ok()) return Failure(temporary);
  host::OwnAsItsDirectory(fd.get(), temporary);
  if (int rc = WriteAll(fd.get(), 0, step.bytes)) return Failure(temporary, rc);
  if (sync && fdatasync(fd.get()) != 0 && errno != EINVAL) return Failure(temporary);
  return {};
}

// PlaceNewFileCopy: the copy renamed to the file's name, which it never
// replaces: a file already there was made before a crash.
JournalOutcome PlaceNewFileCopy(const JournalStep& step) {
  const std::string temporary = TemporaryName(step.path);
  int rc = MoveNoReplace(temporary, step.path);
  if (rc == EEXIST) {
    unlink(temporary.c_str());
    return {};
  }
  if (rc != 0) return Failure(step.path, rc);
  return {};
}

// ApplyCreate: the file made whole beside its name and renamed into place.
// The directory is synced too unless the caller syncs it once for several
// (sync_directory false).
JournalOutcome ApplyCreate(const JournalStep& step, bool sync_directory = true) {
  const std::string temporary = TemporaryName(step.path);
  struct stat st {};
  if (lstat(step.path.c_str(), &st) == 0) {
    // Made before the crash; a copy left by a link that was not cleaned up
    // goes too.
    if (unlink(temporary.c_str()) != 0 && errno != ENOENT) return Failure(temporary);
    return {};
  }
  if (JournalOutcome written = WriteNewFileCopy(step, true); !written) return written;
  if (JournalOutcome placed = PlaceNewFileCopy(step); !placed) return placed;
  if (!sync_directory) return {};
  if (const host::FileResult sync = host::SyncDirectoryOf(step.path); !sync.Ok())
    return Failure(step.path, sync.ErrorNumber());
  return {};
}

JournalOutcome ApplyDelete(const JournalStep& step) {
  if (unlink(step.path.c_str()) != 0 && errno != ENOENT) return Failure(step.path);
  return {};
}

// ApplySteps: every step; a commit has made the new files already (with
// the journal's own rename, or beside their names in a staged unit). Each
// step is synced unless the caller syncs them all at once.
JournalOutcome ApplySteps(const WorkUnit& unit, bool recovering, bool sync = true) {
  for (const JournalStep& step : unit.steps()) {
    if (!recovering && step.kind == JournalStepKind::CreateFile) continue;
    JournalOutcome outcome;
    switch (step.kind) {
      case JournalStepKind::SetRecord:
        outcome = ApplySet(step, recovering, sync);
        break;
      case JournalStepKind::AppendRecord:
        outcome = ApplyAppend(step, recovering, sync);
        break;
      case JournalStepKind::CreateFile:
        outcome = ApplyCreate(step);
        break;
      case JournalStepKind::DeleteFile:
        outcome = ApplyDelete(step);
        break;
    }
    if (!outcome) return outcome;
  }
  return {};
}

std::optional<std::vector<uint8_t>> ReadWhole(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kMaxJournalSize)
    return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  if (!ReadExactly(fd, 0, bytes)) return std::nullopt;
  return bytes;
}

}  // namespace

WorkUnit& WorkUnit::SetRecord(std::string_view dos_path, uint64_t index, std::span<const uint8_t> before,
                              std::span<const uint8_t> after, FileLocking locking) {
  return SetRecordAt(Absolute(dos_path), index, before, after, locking);
}

WorkUnit& WorkUnit::SetRecordAt(std::string linux_path, uint64_t index, std::span<const uint8_t> before,
                                std::span<const uint8_t> after, FileLocking locking) {
  JournalStep step;
  step.kind = JournalStepKind::SetRecord;
  step.lock_file = locking == FileLocking::Lock;
  step.path = std::move(linux_path);
  step.position = index * after.size();
  // A record the unit changes again keeps one step: its first before-image
  // and its last after-image.
  const auto known = set_steps_.find(SetKey{step.path, step.position});
  if (known != set_steps_.end() && steps_[known->second].bytes.size() == after.size()) {
    steps_[known->second].bytes.assign(after.begin(), after.end());
    return *this;
  }
  step.before.assign(before.begin(), before.end());
  step.bytes.assign(after.begin(), after.end());
  set_steps_[SetKey{step.path, step.position}] = steps_.size();
  steps_.push_back(std::move(step));
  return *this;
}

WorkUnit& WorkUnit::AppendRecord(std::string_view dos_path, std::span<const uint8_t> record, FileLocking locking) {
  return AppendRecordAt(Absolute(dos_path), record, locking);
}

WorkUnit& WorkUnit::AppendRecordAt(std::string linux_path, std::span<const uint8_t> record, FileLocking locking) {
  JournalStep step;
  step.kind = JournalStepKind::AppendRecord;
  step.lock_file = locking == FileLocking::Lock;
  step.path = std::move(linux_path);
  // The unit's own earlier appends to the file come first: each record is
  // to get the number after theirs.
  if (auto earlier = next_append_.find(step.path); earlier != next_append_.end()) {
    step.position = earlier->second;
  } else {
    struct stat st {};
    if (!record.empty() && stat(step.path.c_str(), &st) == 0)
      step.position = static_cast<uint64_t>(st.st_size) / record.size();
  }
  next_append_[step.path] = step.position + 1;
  step.bytes.assign(record.begin(), record.end());
  steps_.push_back(std::move(step));
  return *this;
}

WorkUnit& WorkUnit::CreateFile(std::string_view dos_path, std::span<const uint8_t> bytes) {
  return CreateFileAt(Absolute(dos_path), bytes);
}

WorkUnit& WorkUnit::CreateFileAt(std::string linux_path, std::span<const uint8_t> bytes) {
  JournalStep step;
  step.kind = JournalStepKind::CreateFile;
  step.path = std::move(linux_path);
  step.bytes.assign(bytes.begin(), bytes.end());
  steps_.push_back(std::move(step));
  return *this;
}

WorkUnit& WorkUnit::DeleteFile(std::string_view dos_path) {
  JournalStep step;
  step.kind = JournalStepKind::DeleteFile;
  step.path = Absolute(dos_path);
  steps_.push_back(std::move(step));
  return *this;
}

std::vector<uint8_t> WorkUnit::Encode() const { return EncodeJournal(steps_); }

std::optional<WorkUnit> WorkUnit::Decode(std::span<const uint8_t> bytes) {
  std::optional<std::vector<JournalStep>> steps = DecodeJournal(bytes);
  if (!steps) return std::nullopt;
  WorkUnit unit;
  unit.steps_ = std::move(*steps);
  return unit;
}

JournalOutcome RollForwardJournal(std::string_view journal_dos_path) {
  return RollForwardJournalAt(JournalLinuxPath(journal_dos_path));
}

JournalOutcome RollForwardJournalAt(const std::string& path) {
  std::optional<WorkUnit> unit;
  {
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) {
      if (errno == ENOENT) return {};
      return Failure(path);
    }
    std::optional<std::vector<uint8_t>> bytes = ReadWhole(fd.get());
    if (bytes) unit = WorkUnit::Decode(*bytes);
  }
  if (!unit) {
    JournalOutcome outcome;
    outcome.status = JournalStatus::kDamaged;
    outcome.path = path;
    return outcome;
  }
  JournalOutcome outcome = ApplySteps(*unit, true);
  if (!outcome) return outcome;
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return Failure(path);
  outcome.rolled_forward = true;
  return outcome;
}

JournalOutcome CommitWorkUnit(std::string_view journal_dos_path, const WorkUnit& unit) {
  return CommitWorkUnitAt(JournalLinuxPath(journal_dos_path), unit);
}

namespace {

// WriteTemporary: the unit's bytes, synced, under the journal's temporary
// name; 0 or the errno value (nothing left behind then).
int WriteTemporary(const std::string& temporary, std::span<const uint8_t> bytes) {
  Fd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.ok()) return errno;
  host::OwnAsItsDirectory(fd.get(), temporary);
  int rc = WriteAll(fd.get(), 0, bytes);
  if (rc == 0 && fsync(fd.get()) != 0 && errno != EINVAL) rc = errno;
  if (rc != 0) unlink(temporary.c_str());
  return rc;
}

constexpr int kKeptUnits = 99;

// KeptName: "Tolvane.J01" for the journal "Tolvane.Jnl" and n 1.
std::string KeptName(const std::string& journal_path, int n) {
  std::string name = journal_path.size() >= 2 ? journal_path.substr(0, journal_path.size() - 2) : journal_path;
  name += static_cast<char>('0' + n / 10);
  name += static_cast<char>('0' + n % 10);
  return name;
}

// KeepForSysop: the stopped unit under the first free kept name; that name,
// or empty when it could not be kept.
std::string KeepForSysop(const std::string& journal_path, std::span<const uint8_t> bytes) {
  const std::string temporary = TemporaryName(journal_path);
  if (WriteTemporary(temporary, bytes) != 0) return std::string();
  for (int n = 1; n <= kKeptUnits; ++n) {
    const std::string kept = KeptName(journal_path, n);
    const int rc = MoveNoReplace(temporary, kept);
    if (rc == EEXIST) continue;
    if (rc != 0) break;
    static_cast<void>(host::SyncDirectoryOf(kept));
    return kept;
  }
  unlink(temporary.c_str());
  return std::string();
}

// JournalUnit: the unit checked for records changed under it, then written
// as the journal at the path; an outcome that stops the commit, or nothing
// once the journal stands there.
std::optional<JournalOutcome> JournalUnit(const std::string& path, const WorkUnit& unit,
                                          const JournalOutcome& earlier) {
  const std::vector<uint8_t> bytes = unit.Encode();
  // Before anything is written: a record changed under the unit stops it
  // whole, so no other step of it can land without that one.
  if (std::optional<JournalOutcome> conflict = FirstConflict(unit)) {
    conflict->kept = KeepForSysop(path, bytes);
    conflict->rolled_forward = earlier.rolled_forward;
    return *conflict;
  }
  const std::string temporary = TemporaryName(path);
  if (int rc = WriteTemporary(temporary, bytes)) return Failure(temporary, rc);
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    int rc = errno;
    unlink(temporary.c_str());
    return Failure(path, rc);
  }
  return std::nullopt;
}

}  // namespace

JournalOutcome CommitWorkUnitAt(const std::string& path, const WorkUnit& unit) {
  JournalOutcome earlier = RollForwardJournalAt(path);
  if (!earlier) return earlier;
  if (unit.empty()) return earlier;
  if (std::optional<JournalOutcome> stopped = JournalUnit(path, unit, earlier)) return *stopped;
  // The unit's new files are made now, so that one sync of each directory
  // makes them and the journal last together, before any record changes:
  // a power loss before it leaves at most a new file that no record names.
  std::vector<std::string> directories{DirectoryOf(path)};
  for (const JournalStep& step : unit.steps()) {
    if (step.kind != JournalStepKind::CreateFile) continue;
    JournalOutcome made = ApplyCreate(step, false);
    if (!made) return made;
    const std::string dir = DirectoryOf(step.path);
    if (std::find(directories.begin(), directories.end(), dir) == directories.end()) directories.push_back(dir);
  }
  for (const std::string& dir : directories) {
    if (const host::FileResult sync = host::SyncDirectoryOf(dir + "/"); !sync.Ok())
      return Failure(dir, sync.ErrorNumber());
  }
  JournalOutcome outcome = ApplySteps(unit, false);
  // A file with a lock of its own changed between the check and its step:
  // the journal stays, and a roll-forward finishes the rest.
  if (outcome.status == JournalStatus::kConflict) outcome.kept = path;
  if (!outcome) return outcome;
  if (unlink(path.c_str()) != 0) return Failure(path);
  outcome.rolled_forward = earlier.rolled_forward;
  return outcome;
}

JournalOutcome BeginStagedUnitAt(const std::string& path, const WorkUnit& unit) {
  JournalOutcome earlier = RollForwardJournalAt(path);
  if (!earlier || unit.empty()) return earlier;
  if (std::optional<JournalOutcome> stopped = JournalUnit(path, unit, earlier)) return *stopped;
  // The journal lasts before any record changes: from here on a power cut
  // leaves a unit the next run finishes.
  if (const host::FileResult sync = host::SyncDirectoryOf(path); !sync.Ok()) return Failure(path, sync.ErrorNumber());
  for (const JournalStep& step : unit.steps()) {
    if (step.kind != JournalStepKind::CreateFile) continue;
    if (JournalOutcome written = WriteNewFileCopy(step, false); !written) return written;
  }
  JournalOutcome outcome = ApplySteps(unit, false, false);
  // As in a commit: the journal stays, and a roll-forward finishes the rest.
  if (outcome.status == JournalStatus::kConflict) outcome.kept = path;
  if (!outcome) return outcome;
  outcome.rolled_forward = earlier.rolled_forward;
  return outcome;
}

JournalOutcome PlaceStagedFiles(const WorkUnit& unit) {
  for (const JournalStep& step : unit.steps()) {
    if (step.kind != JournalStepKind::CreateFile) continue;
    if (JournalOutcome placed = PlaceNewFileCopy(step); !placed) return placed;
  }
  return {};
}

JournalOutcome EndStagedUnitAt(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return Failure(path);
  return {};
}

std::vector<std::string> UnitDirectories(const std::string& journal_path, const WorkUnit& unit) {
  std::vector<std::string> directories{DirectoryOf(journal_path)};
  for (const JournalStep& step : unit.steps()) {
    const std::string dir = DirectoryOf(step.path);
    if (std::find(directories.begin(), directories.end(), dir) == directories.end()) directories.push_back(dir);
  }
  return directories;
}

std::string JournalPathBeside(std::string_view dos_path) {
  size_t cut = dos_path.find_last_of("/\\");
  std::string dir = cut == std::string_view::npos ? std::string() : std::string(dos_path.substr(0, cut + 1));
  return dir + std::string(JournalFileName);
}

namespace {

// CopyNoReplace: a move across file systems: a whole copy beside the
// target, synced, linked into place (a link never replaces a file), then
// the original removed.
int CopyNoReplace(const std::string& from, const std::string& to) {
  const std::string temporary = to + ".~mv";
  Fd in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.ok()) return errno;
  int rc = 0;
  {
    Fd out(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out.ok()) return errno;
    host::OwnAsItsDirectory(out.get(), temporary);
    std::vector<uint8_t> buffer(1 << 16);
    for (uint64_t offset = 0; rc == 0;) {
      const ssize_t got = read(in.get(), buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) rc = errno;
      if (got <= 0) break;
      rc = WriteAll(out.get(), offset, std::span<const uint8_t>(buffer.data(), static_cast<size_t>(got)));
      offset += static_cast<uint64_t>(got);
    }
    if (rc == 0 && fsync(out.get()) != 0 && errno != EINVAL) rc = errno;
  }
  if (rc == 0 && link(temporary.c_str(), to.c_str()) != 0) rc = errno;
  unlink(temporary.c_str());
  if (rc == 0) unlink(from.c_str());
  return rc;
}

}  // namespace

int MoveNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EXDEV) return CopyNoReplace(from, to);
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename: a link never replaces.
  if (link(from.c_str(), to.c_str()) != 0) return errno == EXDEV ? CopyNoReplace(from, to) : errno;
  unlink(from.c_str());
  return 0;
}

void RemoveHalfWrittenJournalAt(const std::string& journal_linux_path) {
  unlink(TemporaryName(journal_linux_path).c_str());
}

std::string JournalFailureText(const JournalOutcome& outcome) {
  if (outcome.status == JournalStatus::kDamaged)
    return DotText + " Journal " + outcome.path + " is damaged; nothing was applied, check it by hand " + DotText;
  if (outcome.status == JournalStatus::kFailed)
    return DotText + " Journal step on " + outcome.path + " failed: " + std::strerror(outcome.error) +
           "; the next run finishes it " + DotText;
  if (outcome.status == JournalStatus::kConflict) {
    std::string text = DotText + " Record " + std::to_string(outcome.record) + " of " + outcome.path +
                       " changed under a unit; it was stopped and not counted as done, ";
    if (outcome.kept.empty()) return text + "and could not be kept " + DotText;
    if (outcome.kept.ends_with(JournalFileName)) return text + "the rest of it waits in " + outcome.kept + " " + DotText;
    return text + "nothing of it was applied, it is kept in " + outcome.kept + " " + DotText;
  }
  return std::string();
}

}  // namespace records
