/*
 * Takes the user file's lock, finishes a journal left behind, then carries the caller's steps
 * through the journal, at once or in stages. Outcomes of the unit's own steps go to Finished,
 * which returns only on success; a failure leaves through AnswerJournalFailure, so code after a
 * step can rely on it being done.
 */
#include "records/bank_unit.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "host/exit.h"

namespace records {

void AnswerJournalFailure(const JournalOutcome& outcome, const JournalAnswer& answer) {
  const int code = JournalFailureExitCode(answer.program);
  if (answer.program == JournalProgram::kFarlink) {
    if (answer.say) answer.say(JournalFailureText(outcome));
    throw host::ProgramExit(code);
  }
  // The error report names the file; which record changed is said first.
  if (answer.say && outcome.status == JournalStatus::kConflict) answer.say(JournalFailureText(outcome));
  std::string why;
  switch (outcome.status) {
    case JournalStatus::kDone:  // never stopped on; named for what it is
      why = "stopped";
      break;
    case JournalStatus::kDamaged:
      why = "damaged";
      break;
    case JournalStatus::kFailed:
      why = std::strerror(outcome.failure.ErrorNumber());
      break;
    case JournalStatus::kConflict:
      why = "record " + std::to_string(outcome.record) + " changed under the unit";
      break;
  }
  // A conflict on record 7 reads "journal (record 7 changed under the unit)" and ends with code 5.
  host::IoErrorStop("journal (" + why + ")", outcome.path(), code);
}

// The default answer is kDoor with an empty say, so only the error report appears.
void StopOnJournalFailure(const JournalOutcome& outcome) { AnswerJournalFailure(outcome, JournalAnswer{}); }

BankUnit::BankUnit(host::RecordFile& users, JournalAnswer answer)
    : BankUnit(&users, JournalLinuxPath(JournalPathBeside(users.name())), std::move(answer)) {}

BankUnit::BankUnit(host::RecordFile* users, std::string journal_linux_path, JournalAnswer answer)
    : journal_(std::move(journal_linux_path)), answer_(std::move(answer)) {
  if (users) lock_.emplace(users->file());
  // The lock comes first, so that no other holder can change the records during the replay. A
  // failure thrown here still destroys lock_, which is already built.
  Finished(RollForwardJournalAt(journal_));
  RemoveHalfWrittenJournalAt(journal_);
}

void BankUnit::Finished(const JournalOutcome& outcome) const {
  if (outcome.rolled_forward && answer_.say && !answer_.finished_line.empty()) answer_.say(answer_.finished_line);
  if (!outcome) AnswerJournalFailure(outcome, answer_);
}

void BankUnit::Stop(const JournalOutcome& outcome) const { AnswerJournalFailure(outcome, answer_); }

void BankUnit::Commit() {
  if (work_.empty()) return;
  Finished(CommitWorkUnitAt(journal_, work_));
}

void BankUnit::BeginStaged() {
  if (!work_.empty()) Finished(BeginStagedUnitAt(journal_, work_));
}

std::vector<std::string> BankUnit::Directories() const { return UnitDirectories(journal_, work_); }

void BankUnit::PlaceStaged() { Finished(PlaceStagedFiles(work_)); }

void BankUnit::EndStaged() {
  // Same test as BeginStaged, so the steps must stay in work_ until now; emptied between the
  // stages, they would leave the journal unended.
  if (!work_.empty()) Finished(EndStagedUnitAt(journal_));
}

void RollForwardBeside(std::string_view user_file_dos_path) {
  const JournalOutcome outcome = RollForwardJournal(JournalPathBeside(user_file_dos_path));
  if (!outcome) StopOnJournalFailure(outcome);
}

}  // namespace records
