#include "records/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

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
  // With its trailing "/", only a directory is there.
  if (absolute && host::ExistsAt(dir)) known.emplace(dos_dir, dir);
  return dir + name;
}

namespace {

// Failure: an outcome for file work that failed at a step on a path.
JournalOutcome Failure(int error, std::string_view step, const std::string& path) {
  return JournalOutcome::FileWorkFailed(host::FileResult::Failure(error, step, path));
}

// Failed: the same for a host result, told on the given path (the file
// the step is about, not a temporary name beside it).
JournalOutcome Failed(const host::FileResult& result, const std::string& path) {
  return Failure(result.ErrorNumber(), result.Step(), path);
}

// StepFile: a step's file, open for writing, and when the step names one,
// its own lock, taken through host::BinaryFile: a pack or sort that a stop
// left half done there is finished before the step reads or writes it.
struct StepFile {
  std::optional<host::BinaryFile> file;
  std::optional<host::FileLock> lock;
  int error = 0;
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
RecordPlace PlaceOf(const host::BinaryFile& file, const JournalStep& step) {
  const size_t size = step.bytes.size();
  const uint64_t file_size = file.Size();
  std::vector<uint8_t> current(size);
  const bool there = step.position + size <= file_size && file.TryReadAt(step.position, current).Ok();
  if (there && Equal(current, step.bytes)) return RecordPlace{RecordPlace::kAfter, step.position};
  if (there && Equal(current, step.before)) return RecordPlace{RecordPlace::kBefore, step.position};
  for (uint64_t at = 0; at + size <= file_size; at += size) {
    if (file.TryReadAt(at, current).Ok() && Equal(current, step.before)) return RecordPlace{RecordPlace::kBefore, at};
  }
  return RecordPlace{};
}

JournalOutcome Conflict(const JournalStep& step) {
  JournalOutcome outcome;
  outcome.status = JournalStatus::kConflict;
  // No system error: the record was looked for and is not there.
  outcome.failure = host::FileResult::Failure(0, "find the record in", step.path);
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
  if (!fd.file) return Failure(fd.error, "open", step.path);
  if (step.bytes.empty()) return {};
  // Checked also the first time: the file's own writers (a pack) may have
  // moved the record since the unit was made, while its lock was free.
  const RecordPlace place = PlaceOf(*fd.file, step);
  if (place.kind == RecordPlace::kAfter) return {};
  if (place.kind == RecordPlace::kNowhere) {
    return recovering ? JournalOutcome{} : Conflict(step);
  }
  if (const host::FileResult written = fd.file->TryWriteAt(place.offset, step.bytes); !written.Ok())
    return Failed(written, step.path);
  // The bytes are all that must last; a data sync spares the inode's times.
  if (sync) {
    if (const host::FileResult synced = fd.file->TrySyncData(); !synced.Ok()) return Failed(synced, step.path);
  }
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
    if (PlaceOf(*fd.file, step).kind == RecordPlace::kNowhere) return Conflict(step);
  }
  return std::nullopt;
}

JournalOutcome ApplyAppend(const JournalStep& step, bool recovering, bool sync = true) {
  StepFile fd;
  OpenStep(fd, step, true);
  if (!fd.file) return Failure(fd.error, "open", step.path);
  const size_t size = step.bytes.size();
  if (size == 0) return {};
  const uint64_t count = fd.file->Size() / size;
  if (recovering) {
    std::vector<uint8_t> current(size);
    for (uint64_t i = std::min(step.position, count); i < count; ++i) {
      if (fd.file->TryReadAt(i * size, current).Ok() && Equal(current, step.bytes)) return {};
    }
  }
  // At the real end; a partial record left there is written over.
  if (const host::FileResult written = fd.file->TryWriteAt(count * size, step.bytes); !written.Ok())
    return Failed(written, step.path);
  // A data sync takes the new size with it, as the record needs.
  if (sync) {
    if (const host::FileResult synced = fd.file->TrySyncData(); !synced.Ok()) return Failed(synced, step.path);
  }
  return {};
}

// WriteNewFileCopy: a new file's bytes whole beside its name, synced or not.
JournalOutcome WriteNewFileCopy(const JournalStep& step, bool sync) {
  const std::string temporary = TemporaryName(step.path);
  int error = 0;
  std::optional<host::BinaryFile> file = host::BinaryFile::TryCreateAt(temporary, &error);
  if (!file) return Failure(error, "create", temporary);
  if (const host::FileResult written = file->TryWriteAt(0, step.bytes); !written.Ok()) return Failed(written, temporary);
  if (sync) {
    if (const host::FileResult synced = file->TrySyncData(); !synced.Ok()) return Failed(synced, temporary);
  }
  return {};
}

// PlaceNewFileCopy: the copy renamed to the file's name, which it never
// replaces: a file already there was made before a crash.
JournalOutcome PlaceNewFileCopy(const JournalStep& step) {
  const std::string temporary = TemporaryName(step.path);
  const host::FileResult moved = host::MoveNoReplace(temporary, step.path);
  if (moved.IsTargetExists()) {
    static_cast<void>(host::RemoveFileAt(temporary));
    return {};
  }
  if (!moved.Ok()) return Failed(moved, step.path);
  return {};
}

// ApplyCreate: the file made whole beside its name and renamed into place.
// The directory is synced too unless the caller syncs it once for several
// (sync_directory false).
JournalOutcome ApplyCreate(const JournalStep& step, bool sync_directory = true) {
  const std::string temporary = TemporaryName(step.path);
  if (host::ExistsAt(step.path)) {
    // Made before the crash; a copy left by a link that was not cleaned up
    // goes too.
    if (const host::FileResult removed = host::RemoveFileAt(temporary);
        !removed.Ok() && removed.ErrorNumber() != ENOENT)
      return Failed(removed, temporary);
    return {};
  }
  if (JournalOutcome written = WriteNewFileCopy(step, true); !written) return written;
  if (JournalOutcome placed = PlaceNewFileCopy(step); !placed) return placed;
  if (!sync_directory) return {};
  if (const host::FileResult sync = host::SyncDirectoryOf(step.path); !sync.Ok()) return Failed(sync, step.path);
  return {};
}

// RemoveAt: a file removed; one already gone is fine.
JournalOutcome RemoveAt(const std::string& path) {
  if (const host::FileResult removed = host::RemoveFileAt(path); !removed.Ok() && removed.ErrorNumber() != ENOENT)
    return Failed(removed, path);
  return {};
}

JournalOutcome ApplyDelete(const JournalStep& step) { return RemoveAt(step.path); }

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

std::optional<std::vector<uint8_t>> ReadWhole(const host::BinaryFile& file) {
  const uint64_t size = file.Size();
  if (size > kMaxJournalSize) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!file.TryReadAt(0, bytes).Ok()) return std::nullopt;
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
  } else if (const std::optional<host::FileIdentity> file = host::IdentityAt(step.path); file && !record.empty()) {
    step.position = file->size / record.size();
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
    int error = 0;
    const std::optional<host::BinaryFile> file = host::BinaryFile::TryOpenAt(path, host::Access::ReadOnly, &error);
    if (!file && error == ENOENT) return {};
    // A directory in its place is no journal either.
    if (!file && error != EISDIR) return Failure(error, "open", path);
    std::optional<std::vector<uint8_t>> bytes;
    if (file) bytes = ReadWhole(*file);
    if (bytes) unit = WorkUnit::Decode(*bytes);
  }
  if (!unit) {
    JournalOutcome outcome;
    outcome.status = JournalStatus::kDamaged;
    // No system error: the bytes are there but are no whole journal.
    outcome.failure = host::FileResult::Failure(0, "read the whole journal", path);
    return outcome;
  }
  JournalOutcome outcome = ApplySteps(*unit, true);
  if (!outcome) return outcome;
  if (JournalOutcome removed = RemoveAt(path); !removed) return removed;
  outcome.rolled_forward = true;
  return outcome;
}

JournalOutcome CommitWorkUnit(std::string_view journal_dos_path, const WorkUnit& unit) {
  return CommitWorkUnitAt(JournalLinuxPath(journal_dos_path), unit);
}

namespace {

// WriteTemporary: the unit's bytes, synced, under the journal's temporary
// name; nothing is left behind when it fails.
host::FileResult WriteTemporary(const std::string& temporary, std::span<const uint8_t> bytes) {
  int error = 0;
  std::optional<host::BinaryFile> file = host::BinaryFile::TryCreateAt(temporary, &error);
  if (!file) return host::FileResult::Failure(error, "create", temporary);
  host::FileResult written = file->TryWriteAt(0, bytes);
  if (written.Ok()) written = file->TrySync();
  if (!written.Ok()) static_cast<void>(host::RemoveFileAt(temporary));
  return written;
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
  if (!WriteTemporary(temporary, bytes).Ok()) return std::string();
  for (int n = 1; n <= kKeptUnits; ++n) {
    const std::string kept = KeptName(journal_path, n);
    const host::FileResult moved = host::MoveNoReplace(temporary, kept);
    if (moved.IsTargetExists()) continue;
    if (!moved.Ok()) break;
    static_cast<void>(host::SyncDirectoryOf(kept));
    return kept;
  }
  static_cast<void>(host::RemoveFileAt(temporary));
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
  if (const host::FileResult written = WriteTemporary(temporary, bytes); !written.Ok())
    return Failed(written, temporary);
  // The roll-forward under this lock has removed any journal there was, so
  // a move that never replaces one loses nothing.
  if (const host::FileResult moved = host::MoveNoReplace(temporary, path); !moved.Ok()) {
    static_cast<void>(host::RemoveFileAt(temporary));
    return Failed(moved, path);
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
  std::vector<std::string> directories{host::DirectoryOf(path)};
  for (const JournalStep& step : unit.steps()) {
    if (step.kind != JournalStepKind::CreateFile) continue;
    JournalOutcome made = ApplyCreate(step, false);
    if (!made) return made;
    const std::string dir = host::DirectoryOf(step.path);
    if (std::find(directories.begin(), directories.end(), dir) == directories.end()) directories.push_back(dir);
  }
  for (const std::string& dir : directories) {
    if (const host::FileResult sync = host::SyncDirectoryOf(dir + "/"); !sync.Ok()) return Failed(sync, dir);
  }
  JournalOutcome outcome = ApplySteps(unit, false);
  // A file with a lock of its own changed between the check and its step:
  // the journal stays, and a roll-forward finishes the rest.
  if (outcome.status == JournalStatus::kConflict) outcome.kept = path;
  if (!outcome) return outcome;
  if (const host::FileResult removed = host::RemoveFileAt(path); !removed.Ok()) return Failed(removed, path);
  outcome.rolled_forward = earlier.rolled_forward;
  return outcome;
}

JournalOutcome BeginStagedUnitAt(const std::string& path, const WorkUnit& unit) {
  JournalOutcome earlier = RollForwardJournalAt(path);
  if (!earlier || unit.empty()) return earlier;
  if (std::optional<JournalOutcome> stopped = JournalUnit(path, unit, earlier)) return *stopped;
  // The journal lasts before any record changes: from here on a power cut
  // leaves a unit the next run finishes.
  if (const host::FileResult sync = host::SyncDirectoryOf(path); !sync.Ok()) return Failed(sync, path);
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

JournalOutcome EndStagedUnitAt(const std::string& path) { return RemoveAt(path); }

std::vector<std::string> UnitDirectories(const std::string& journal_path, const WorkUnit& unit) {
  std::vector<std::string> directories{host::DirectoryOf(journal_path)};
  for (const JournalStep& step : unit.steps()) {
    const std::string dir = host::DirectoryOf(step.path);
    if (std::find(directories.begin(), directories.end(), dir) == directories.end()) directories.push_back(dir);
  }
  return directories;
}

std::string JournalPathBeside(std::string_view dos_path) {
  size_t cut = dos_path.find_last_of("/\\");
  std::string dir = cut == std::string_view::npos ? std::string() : std::string(dos_path.substr(0, cut + 1));
  return dir + std::string(JournalFileName);
}

void RemoveHalfWrittenJournalAt(const std::string& journal_linux_path) {
  // Looked for first: it is nearly never there, and this runs each time
  // the user file's lock is taken; only a file found is removed.
  const std::string temporary = TemporaryName(journal_linux_path);
  if (host::ExistsAt(temporary)) static_cast<void>(host::RemoveFileAt(temporary));
}

std::string JournalFailureText(const JournalOutcome& outcome) {
  if (outcome.status == JournalStatus::kDamaged)
    return DotText + " Journal " + outcome.path() + " is damaged; nothing was applied, check it by hand " + DotText;
  if (outcome.status == JournalStatus::kFailed)
    return DotText + " Journal step on " + outcome.path() + " failed: " + std::strerror(outcome.failure.ErrorNumber()) +
           "; the next run finishes it " + DotText;
  if (outcome.status == JournalStatus::kConflict) {
    std::string text = DotText + " Record " + std::to_string(outcome.record) + " of " + outcome.path() +
                       " changed under a unit; it was stopped and not counted as done, ";
    if (outcome.kept.empty()) return text + "and could not be kept " + DotText;
    if (outcome.kept.ends_with(JournalFileName)) return text + "the rest of it waits in " + outcome.kept + " " + DotText;
    return text + "nothing of it was applied, it is kept in " + outcome.kept + " " + DotText;
  }
  return std::string();
}

}  // namespace records
