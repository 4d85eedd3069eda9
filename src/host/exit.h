#pragma once
// Ending a program from deep inside: the one exception type of the system.
// It unwinds to main(), which returns its code, so that every file is closed
// and the terminal restored on the way out.

#include <string>
#include <string_view>

#include "host/file_result.h"

namespace host {

class ProgramExit {
 public:
  explicit ProgramExit(int code) : code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// IoErrorStop: the run time's input/output error report. Prints one line
// naming the operation, the file and the system's error text to standard
// error, and ends the program with the error number as exit code.
[[noreturn]] void IoErrorStop(std::string_view operation, std::string_view file, int error_number);

// IoErrorStop: the same report for file work that failed: its step, its
// path and its error number.
[[noreturn]] void IoErrorStop(const FileResult& failed);

// The line IoErrorStop prints, for tests.
std::string IoErrorText(std::string_view operation, std::string_view file, int error_number);

}  // namespace host
