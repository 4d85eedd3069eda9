#pragma once
// What every job of one farlink run shares: the board's configuration,
// network list and limits read at its start, the console and activity log
// its lines go to, the checks of a record's boards against the list, and
// the one answer to a journal that cannot be finished.

#include <cstdint>
#include <string>

#include "host/clock.h"
#include "interbbs/network_list.h"
#include "interbbs/processor_console.h"
#include "interbbs/processor_log.h"
#include "interbbs/transaction_record.h"
#include "records/configuration.h"
#include "records/bank_unit.h"
#include "records/limits.h"
#include "records/text.h"

namespace interbbs {

// Dotted: the text between two dots, " · text ·".
std::string Dotted(const std::string& text);

struct FarlinkRun {
  FarlinkRun(host::Clock& run_clock, ProcessorConsole& run_console) : clock(run_clock), console(run_console) {}

  // Say / SayColour: a console line that the activity log gets too.
  void Say(const std::string& text);
  void SayColour(const std::string& text);

  // IsOwnBoard: a record's board number is ours only when it is not
  // negative.
  bool IsOwnBoard(int16_t number) const { return number >= 0 && number == own.Number; }
  // KnownSender: the board that a record says it comes from is one of the
  // network list, not this one, and the record carries its listed address.
  bool KnownSender(const TransactionRecord& record) const;

  // JournalAnswer: farlink's answer to a unit that cannot be finished, for
  // its units (records::BankUnit): the line on its console and log, then
  // the end of the run, since nothing may be decided over it.
  records::JournalAnswer JournalAnswer();

  host::Clock& clock;
  ProcessorConsole& console;
  ProcessorLog log;
  records::ConfigurationRecord config;
  NetworkList list;
  BoardEntry own;
  records::LimitsTable limits;
};

}  // namespace interbbs
