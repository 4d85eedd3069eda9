#pragma once
// tolvane --check: a health check of one board that a sysop or a timer
// runs, in the home directory or with TOLVN naming it. It reads the bank's
// files through their own decoders, changes nothing and takes no lock, so
// no caller ever waits for it.
//
// One line a finding, "error: ", "warning: " or "note: " and its text, then
// a summary line. Errors stop the door or lose a caller's minutes (a file it
// cannot start without, a damaged file, a file the user cannot read or
// write, no limits for an account, a broken network list, a mail directory
// missing or closed); warnings are set-ups that bite later; notes are
// the board's state (no interBBS, receipts still to post, transfers long
// pending: the settlement view a network reconciles its books with).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/clock.h"

namespace door {

inline constexpr int kDefaultPendingDays = 14;

// The exit codes: no error (warnings and notes allowed), at least one
// error, or the check could not run at all.
inline constexpr int kCheckClean = 0;
inline constexpr int kCheckFoundErrors = 1;
inline constexpr int kCheckCannotRun = 2;

struct CheckRequest {
  int pending_days = kDefaultPendingDays;
  std::optional<std::string> refused;  // a --check=DAYS whose DAYS is no number of days
};

// CheckRequestOf: the door's parameters (without the program name) when
// their sole one is "--check" or "--check=DAYS", compared in capitals as
// --help is; nothing otherwise (the door then reads its switches as ever).
std::optional<CheckRequest> CheckRequestOf(const std::vector<std::string>& parameters);

enum class FindingClass { kError, kWarning, kNote };

struct Finding {
  FindingClass kind = FindingClass::kNote;
  std::string text;  // UTF-8
};

struct BoardCheck {
  std::string home_shown;       // the home directory as the sysop gave it
  std::optional<std::string> cannot_run;  // why the check could not run
  std::vector<Finding> findings;

  int ExitCode() const;
  // Text: the finding lines and the summary, each with its line end.
  std::string Text() const;
};

// CheckBoard: the whole check of the board in the home directory (TOLVN's
// value, or the current directory when it is unset), today's date for the
// ages of pending transfers.
BoardCheck CheckBoard(const std::optional<std::string>& tolvn, int pending_days, const host::DateTime& today);

// RunBoardCheck: the check as the command runs it; its text on standard
// output; returns the exit code.
int RunBoardCheck(const CheckRequest& request, const std::optional<std::string>& tolvn, const host::DateTime& today);

}  // namespace door
