#pragma once
// The write-ahead journal: a change to several files that a crash cannot
// split (a credit, its notice and its record; a debit, the pending transfer
// and its packet).
//
// A WorkUnit lists idempotent steps:
//   SetRecord     set record R of file F to bytes B (its before-image A is
//                 kept, so a re-run finds the record even if it was moved);
//   AppendRecord  append record B to file F, unless F already holds B at or
//                 after the place it was to go;
//   CreateFile    create file F with bytes B (temporary file, sync, rename
//                 that never replaces), unless F is there;
//   DeleteFile    delete file F (already gone is fine).
// CommitWorkUnit writes the whole list as one journal file (temporary file,
// sync, rename), makes the new files, syncs their directories and the
// journal's once, applies the other steps, syncs what they touched and
// removes the journal. A crash before the rename leaves nothing done; after
// it, the journal is there and RollForwardJournal finishes every step.
//
// The rule that makes this sound: a unit is written and applied while its
// program holds the lock of the user file ("Tolvane.Dat"), and every locked
// read-modify-write of the user file (door, farlink, maintenance, setdesk)
// first calls RollForwardJournal under that same lock, so an after-image is
// never stale when it lands. The user file's lock is always taken first;
// a step that names lock_file takes its own file's lock only while it is
// applied, one file at a time, so nothing can deadlock. Steps on the user
// file itself never take its lock: the caller holds it already.
//
// When the unit is first applied, by the program that made it and under the
// lock under which it read the before-images, a SetRecord step whose
// before-image is nowhere in its file and whose after-image is not in its
// place is a conflict: the record changed under the unit (or the file read
// is not the file at the path). Every such step is looked at before the
// journal is written, so nothing of the unit is applied; the unit is kept
// for the sysop beside the journal ("Tolvane.J01", "Tolvane.J02", ...) in
// the journal's own layout, and never counted as landed. The roll-forward
// of a journal left by an earlier run finds such a record normal (a message
// read since, an edit in setdesk) and counts the step as landed.
//
// The check for a journal left behind is one open(2) of a fixed name.
//
// The journal file's bytes are records/journal_format.h's.
//
// Programs enter all this through one front door, records::BankUnit
// (records/bank_unit.h).

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/file_result.h"
#include "records/journal_format.h"

namespace records {

inline constexpr std::string_view JournalFileName = "Tolvane.Jnl";

// FileLocking: whether a step takes its file's own lock while applied.
// Use NoLock only for the user file, whose lock the unit's holder has.
enum class FileLocking { Lock, NoLock };

class WorkUnit {
 public:
  // Paths are DOS paths as the program uses them; they are resolved now
  // (case-insensitive lookup, current directory) so that a re-run from any
  // directory finds the same files.
  // SetRecord: a record the unit set before keeps that one step, with its
  // first before-image and this after-image.
  WorkUnit& SetRecord(std::string_view dos_path, uint64_t index, std::span<const uint8_t> before,
                      std::span<const uint8_t> after, FileLocking locking);
  // AppendRecord: the record's number is taken from the file's size now,
  // after the records the unit appends to the file before it.
  WorkUnit& AppendRecord(std::string_view dos_path, std::span<const uint8_t> record, FileLocking locking);
  // SetRecordAt / AppendRecordAt: as SetRecord and AppendRecord, for an
  // absolute Linux path the caller has looked up itself.
  WorkUnit& SetRecordAt(std::string linux_path, uint64_t index, std::span<const uint8_t> before,
                        std::span<const uint8_t> after, FileLocking locking);
  WorkUnit& AppendRecordAt(std::string linux_path, std::span<const uint8_t> record, FileLocking locking);
  WorkUnit& CreateFile(std::string_view dos_path, std::span<const uint8_t> bytes);
  // CreateFileAt: as CreateFile, for an absolute Linux path the caller has
  // looked up itself (no search of the directory for other spellings).
  WorkUnit& CreateFileAt(std::string linux_path, std::span<const uint8_t> bytes);
  WorkUnit& DeleteFile(std::string_view dos_path);

  bool empty() const { return steps_.empty(); }
  const std::vector<JournalStep>& steps() const { return steps_; }
  std::vector<JournalStep>& steps() { return steps_; }

  std::vector<uint8_t> Encode() const;
  // Decode: nothing when the bytes are not a whole journal.
  static std::optional<WorkUnit> Decode(std::span<const uint8_t> bytes);

 private:
  using SetKey = std::pair<std::string, uint64_t>;  // path, byte offset
  std::vector<JournalStep> steps_;
  std::map<SetKey, size_t> set_steps_;                     // SetRecord steps by record
  std::unordered_map<std::string, uint64_t> next_append_;  // path -> the next append's number
};

enum class JournalStatus {
  kDone,     // committed, or no journal was waiting
  kDamaged,  // a journal is there but is not whole: nothing was applied
  kFailed,   // a step could not be applied: the journal stays for a re-run
  kConflict, // a record changed under the unit: it stopped (see above)
};

struct JournalOutcome {
  JournalStatus status = JournalStatus::kDone;
  // What stopped the unit, where and why: kFailed, the file work that
  // failed (its error number, step and path); kDamaged, the journal;
  // kConflict, the file whose record changed (neither has a system error,
  // so the error number is EIO). Done while status is kDone.
  host::FileResult failure;
  bool rolled_forward = false;  // a journal left by an earlier run was finished
  uint64_t record = 0;  // kConflict: the record's number in the file at path
  std::string kept;     // kConflict: where the unit now is (empty: nowhere)
  // path: the file it concerned.
  const std::string& path() const { return failure.Path(); }
  explicit operator bool() const { return status == JournalStatus::kDone; }

  // FileWorkFailed: kFailed, stopped by the file work that failed.
  static JournalOutcome FileWorkFailed(host::FileResult failed) {
    JournalOutcome outcome;
    outcome.status = JournalStatus::kFailed;
    outcome.failure = std::move(failed);
    return outcome;
  }
};

// RollForwardJournal: when a journal stands at the path, applies every step
// again and removes it. Call it under the user file's lock, before reading
// anything that a unit may change.
[[nodiscard]] JournalOutcome RollForwardJournal(std::string_view journal_dos_path);
// RollForwardJournalAt: the same for an absolute Linux path, used as it
// stands: a program that checks for a journal often looks its name up once.
[[nodiscard]] JournalOutcome RollForwardJournalAt(const std::string& journal_linux_path);

// CommitWorkUnit: rolls forward a journal left behind, then journals,
// applies and removes the unit. The caller holds the user file's lock.
// When the journal cannot be written nothing has changed (kFailed, and no
// journal is left); when a step fails after it was written, the journal
// stays, and the next RollForwardJournal finishes it.
[[nodiscard]] JournalOutcome CommitWorkUnit(std::string_view journal_dos_path, const WorkUnit& unit);
[[nodiscard]] JournalOutcome CommitWorkUnitAt(const std::string& journal_linux_path, const WorkUnit& unit);

// A unit committed in stages, for a program that commits many changes at
// once and syncs each file system once for all of them (farlink's batch):
//
//   BeginStagedUnitAt  rolls a journal left behind forward; writes the
//                      journal, syncs it and its directory; then writes
//                      each new file whole beside its name and applies the
//                      other steps, none of them synced;
//   (the caller syncs the file systems of UnitDirectories)
//   PlaceStagedFiles   renames the new files into place, unsynced;
//   (the caller writes what names them, and syncs again)
//   EndStagedUnitAt    removes the journal.
//
// A stop anywhere after the journal's rename leaves the journal, which
// RollForwardJournal finishes; a new file gets its name only once its
// bytes have been synced, so after a power cut a name found is a whole
// file. The caller holds the user file's lock from the first to the last.
[[nodiscard]] JournalOutcome BeginStagedUnitAt(const std::string& journal_linux_path, const WorkUnit& unit);
[[nodiscard]] JournalOutcome PlaceStagedFiles(const WorkUnit& unit);
[[nodiscard]] JournalOutcome EndStagedUnitAt(const std::string& journal_linux_path);
// UnitDirectories: the journal's directory and every directory a step of
// the unit changes.
std::vector<std::string> UnitDirectories(const std::string& journal_linux_path, const WorkUnit& unit);

// JournalPathBeside: the journal of the board whose file this is: the
// same directory, JournalFileName.
std::string JournalPathBeside(std::string_view dos_path);

// JournalLinuxPath: where the journal named by a DOS path is on the disk
// (its directory looked up once a run, its name as given).
std::string JournalLinuxPath(std::string_view journal_dos_path);

// RemoveHalfWrittenJournalAt: removes the temporary file of a journal that
// a stopped run never finished writing (its unit never began, so nothing
// is lost). Call it under the user file's lock, where no unit is being
// written.
void RemoveHalfWrittenJournalAt(const std::string& journal_linux_path);

// JournalFailureText: one console line that says what went wrong.
std::string JournalFailureText(const JournalOutcome& outcome);

}  // namespace records
