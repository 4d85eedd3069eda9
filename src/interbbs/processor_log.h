#pragma once
// ProcessorLog: farlink's lines in the board's activity log (LogfilePath of
// the configuration, as stored), so that a run without a local terminal is
// not silent. Each line is the log's own form, "> ", DayMonthText, " ",
// ClockText, " - " and the console's text, appended at the real end under
// the log's lock. The log's three header lines are written when farlink
// creates the file. A log that cannot be written never stops a run.

#include <string>
#include <string_view>

#include "host/clock.h"

namespace interbbs {

class ProcessorLog {
 public:
  ProcessorLog() = default;
  ProcessorLog(std::string path, host::Clock& clock) : path_(std::move(path)), clock_(&clock) {}

  // Write: one line for a console text; its blanks at either end dropped.
  void Write(std::string_view console_text);

 private:
  std::string path_;
  host::Clock* clock_ = nullptr;
};

}  // namespace interbbs
