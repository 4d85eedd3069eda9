#pragma once
// ProcessorLog: farlink's lines in the board's activity log (LogfilePath of
// the configuration, as stored), so that a run without a local terminal is
// not silent. Each line is the log's own form, "> ", DayMonthText, " ",
// ClockText, " - " and the console's text, appended at the real end under
// the log's lock. The log's three header lines are written when farlink
// creates the file. A log that cannot be written never stops a run.
//
// The file stays open from the first line to the end of the run; before
// each line its name is looked at (one stat), and a log that a sysop moved
// away or removed meanwhile is opened afresh, so no line goes to a file the
// name no longer shows.

#include <optional>
#include <string>
#include <string_view>

#include "host/clock.h"
#include "host/file.h"

namespace interbbs {

class ProcessorLog {
 public:
  ProcessorLog() = default;
  ProcessorLog(std::string path, host::Clock& clock) : path_(std::move(path)), clock_(&clock) {}

  // Write: one line for a console text; its blanks at either end dropped.
  void Write(std::string_view console_text);

 private:
  // Current: the open log, opened or reopened when its name shows another
  // file; *created when this call made it.
  host::BinaryFile* Current(bool* created);

  std::string path_;
  host::Clock* clock_ = nullptr;
  std::optional<host::BinaryFile> file_;
  std::string linux_path_;  // what path_ was found as when file_ was opened
  host::FileIdentity identity_;  // of file_
};

}  // namespace interbbs
