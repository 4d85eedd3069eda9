#pragma once
// ActivityLog: the door's plain-text log (LogfilePath of the configuration),
// one CR LF line per event, appended at the real end under the file's lock
// so that several nodes writing at once never mix their lines. Every text
// written shows its control bytes (below 32, and 127) as blanks, so that a
// CR LF in a caller's name can never split a line or forge one of ours.

#include <string>
#include <string_view>

#include "host/clock.h"
#include "host/file.h"

namespace records {

// LogLineStart: "> ", DayMonthText, a blank and ClockText.
std::string LogLineStart(const host::DateTime& now);

// LogCreationHeader: the three lines a new log starts with, each ended by
// CR LF: the "Logfile created on" line, 79 times CP437 205, an empty line.
std::string LogCreationHeader(const host::DateTime& now);

// RunStartPiece: the first piece of the run-start line, "> ... - Tolvane
// v0.50  Executed ". NodePiece: its second piece, "(Node: 2)".
std::string RunStartPiece(const host::DateTime& now);
std::string NodePiece(int node);

// The start-up events that the record files cause (after LogLineStart).
inline constexpr std::string_view LogUserBaseCreated = " - UserBase not found, creating a new one.";
inline constexpr std::string_view LogAccountAdded = " - Username not found, adding new record.";
inline constexpr std::string_view LogBankBookCreated = " - BankBook not found, creating a new one.";

// LogCannotCreateText / LogCannotOpenText: the door's local lines when the
// log cannot be created or opened ("·" is CP437 250).
std::string LogCannotCreateText(std::string_view path);
std::string LogCannotOpenText();

class ActivityLog {
 public:
  enum class OpenResult { kOpened, kCannotCreate, kCannotOpen };

  ActivityLog() = default;
  // The destructor ends a half line, but reports no write error (the
  // program is already ending); Close does.
  ~ActivityLog();
  ActivityLog(ActivityLog&&) = default;
  ActivityLog& operator=(ActivityLog&&) = default;

  // Open: creates the file with its three header lines when it does not
  // exist, then opens it for appending. The path is used as stored. When
  // the header cannot be written (a full disk), the file this run created
  // is removed again and the result is kCannotCreate.
  [[nodiscard]] OpenResult Open(std::string_view path, const host::DateTime& now);
  bool is_open() const { return file_.is_open(); }

  // WriteLine: the text and a line end. Ends a pending half line with it.
  void WriteLine(std::string_view text);
  // WriteEvent: LogLineStart(now), the rest, and a line end.
  void WriteEvent(const host::DateTime& now, std::string_view rest);
  // WritePiece: text without a line end; the next WriteLine finishes the
  // line. The pieces are held until the line is complete and then written
  // as one, so another node's line never lands inside this one.
  void WritePiece(std::string_view text);
  // EndHalfLine: when a piece waits for its line end (a run that ends
  // before it is finished, as /M does), writes it with the line end, so
  // that the next run's lines do not run on after it.
  void EndHalfLine();
  // Close: ends a half line, then closes.
  void Close();

 private:
  void Append(std::string_view bytes);
  // WriteHeaderWhenEmpty: the three header lines into a file of 0 bytes.
  static host::FileResult WriteHeaderWhenEmpty(host::BinaryFile& file, const host::DateTime& now);
  host::BinaryFile file_;
  std::string half_line_;
  bool has_half_line_ = false;
};

}  // namespace records
