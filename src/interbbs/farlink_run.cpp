/*
 * Gives a run's jobs one way to put a line on both console and log, and one test of a record's
 * sender against the network list.
 */
#include "interbbs/farlink_run.h"

#include "interbbs/address.h"
#include "records/text.h"

namespace interbbs {

std::string Dotted(const std::string& text) { return " " + records::DotText + " " + text + " " + records::DotText; }

void FarlinkRun::Say(const std::string& text) {
  console.Line(text);
  log.Write(text);
}

void FarlinkRun::SayColour(const std::string& text) {
  console.ColourLine(text);
  log.Write(text);
}

bool FarlinkRun::KnownSender(const TransactionRecord& record) const {
  if (record.FromBoardNumber < 0 || record.FromBoardNumber == own.Number) return false;
  for (const BoardEntry& board : list.Boards) {
    // The first entry with the number decides: a later duplicate is not tried, even if its address
    // would match.
    if (board.Number != record.FromBoardNumber) continue;
    if (records::Capitals(board.Name) == records::Capitals(own.Name)) return false;
    return SameBoardAddress(board.Address, record.FromAddress.str());
  }
  return false;
}

records::JournalAnswer FarlinkRun::JournalAnswer() {
  // The answer keeps a pointer to this run, so the run must outlive each unit that holds it.
  return records::JournalAnswer{records::JournalProgram::kFarlink, [this](const std::string& line) { Say(line); },
                                Dotted("A change left half done by an earlier run has been finished")};
}

}  // namespace interbbs
