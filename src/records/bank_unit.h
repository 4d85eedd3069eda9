#pragma once
// The one way into the journal (records/journal.h): a unit held under the
// user file's lock.
//
// Every program that changes the bank enters here: the door, its
// maintenance, setdesk and farlink. The constructor takes the user file's
// lock, under which every unit is written and every locked change of an
// account is made, and finishes what a crash left: a journal is rolled
// forward, and a journal's temporary file that a stopped run never
// finished writing is removed (its unit never began, so nothing is lost).
// The records read from then on are as they stand; the steps put in work()
// land together or not at all when the unit is committed. A unit never
// committed changes nothing, so a holder that makes one locked change of
// one record needs the constructor alone.
//
// A unit that cannot be finished (a damaged journal, a step that fails, a
// record changed under the unit) ends the program as JournalAnswer says,
// with the exit code of JournalFailureExitCode: nothing may be read or
// decided over it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file.h"
#include "records/journal.h"

namespace records {

// JournalProgram: who answers a unit that cannot be finished.
enum class JournalProgram {
  kDoor,     // tolvane and setdesk
  kFarlink,  // farlink
};

// kJournalFailureExitCode: 5, the input/output error, so that a sysop's
// script reads one number for a unit that cannot be finished.
inline constexpr int kJournalFailureExitCode = 5;

// JournalFailureExitCode: the one mapping from a unit that cannot be
// finished to an exit code. The door and setdesk end with
// kJournalFailureExitCode; farlink always ends with 0 and says why in its
// output, as it does for every refusal.
constexpr int JournalFailureExitCode(JournalProgram program) {
  return program == JournalProgram::kFarlink ? 0 : kJournalFailureExitCode;
}

// JournalAnswer: how a program answers.
//   kDoor     a record changed under the unit is named on say; then the
//             run time's error report: "journal", why in brackets
//             (damaged, the system's error, the record changed), the file;
//   kFarlink  JournalFailureText on say, and the run ends.
struct JournalAnswer {
  JournalProgram program = JournalProgram::kDoor;
  // say: a line on the program's own screen (the door's local screen,
  // farlink's console and log); nothing is said when it is empty.
  std::function<void(const std::string&)> say;
  // finished_line: said when a unit left by an earlier run was finished.
  std::string finished_line;
};

// AnswerJournalFailure: ends the program over an outcome that is not done,
// as the answer says, with JournalFailureExitCode(answer.program).
[[noreturn]] void AnswerJournalFailure(const JournalOutcome& outcome, const JournalAnswer& answer);

// StopOnJournalFailure: the door's answer, for a failure met outside a unit
// (the user file put in place of the one the door opened).
[[noreturn]] void StopOnJournalFailure(const JournalOutcome& outcome);

class BankUnit {
 public:
  // The journal beside the user file, under its lock.
  explicit BankUnit(host::RecordFile& users, JournalAnswer answer = {});
  // The journal at an absolute Linux path, used as it stands (farlink looks
  // its home's names up once). Without a user file (a board where none has
  // been made yet) no lock is taken, and what a crash left is still
  // finished.
  BankUnit(host::RecordFile* users, std::string journal_linux_path, JournalAnswer answer);
  BankUnit(const BankUnit&) = delete;
  BankUnit& operator=(const BankUnit&) = delete;

  // The unit's steps, committed by Commit or in stages.
  WorkUnit& work() { return work_; }
  const WorkUnit& work() const { return work_; }

  // Commit: the steps journalled, applied and the journal removed (see
  // CommitWorkUnit); nothing when there are none.
  void Commit();

  // The stages of a unit committed with one sync of each file system (see
  // BeginStagedUnitAt), with the caller's syncs between them:
  //   BeginStaged, (sync Directories()), PlaceStaged, (sync), EndStaged.
  void BeginStaged();
  std::vector<std::string> Directories() const;
  void PlaceStaged();
  void EndStaged();

  // Stop: a failure the holder met between the stages (a file system that
  // cannot be synced), answered as the unit's own.
  [[noreturn]] void Stop(const JournalOutcome& outcome) const;

 private:
  void Finished(const JournalOutcome& outcome) const;

  std::optional<host::FileLock> lock_;
  std::string journal_;
  JournalAnswer answer_;
  WorkUnit work_;
};

// RollForwardBeside: for a holder that takes the user file's lock in its
// own way (the sort tries it, and never waits): the journal beside the
// user file rolled forward, a failure answered as the door answers it.
void RollForwardBeside(std::string_view user_file_dos_path);

}  // namespace records
