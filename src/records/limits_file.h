#pragma once
// The limits table "Limits.Cfg": entries 0 to 13, read whole for every
// lookup; the door's lookup that survives a file gone missing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/limits.h"

namespace records {

inline constexpr std::string_view LimitsFileName = "Limits.Cfg";

enum class LimitsFileState {
  kLoaded,    // fourteen entries read
  kMissing,   // no such file
  kTooShort,  // fewer than 1442 bytes
};

struct LimitsLoad {
  LimitsFileState state = LimitsFileState::kMissing;
  // kLoaded: entries 0 to 13. kTooShort: the whole entries the file holds,
  // the rest empty entries (never read past the end). kMissing: all empty.
  LimitsTable table;
  uint64_t entries_in_file = 0;  // whole entries present, at most 14
};

// ReadLimitsFile: entries 0 to 13 of the file; anything after them is
// ignored. Other failures to open or read stop with the input/output error
// report.
[[nodiscard]] LimitsLoad ReadLimitsFile(std::string_view path);

// LoadLimitsTable: the table, or the input/output error report when the
// file is missing or too short to hold fourteen entries (a read past its
// end), as every file failure without a message of its own.
LimitsTable LoadLimitsTable(std::string_view path);

// WriteLimitsTable: entries 0 to 13 over the start of the file, created
// when missing; anything after them stays.
void WriteLimitsTable(std::string_view path, const LimitsTable& table);

struct LimitsLookup {
  bool file_missing = false;            // the door then prints LimitsMissingText
  std::optional<SessionLimits> limits;  // nothing: the lookup failed
};

// LookUpLimits: the door's lookup for a level. Rereads the file into
// *table and chooses from it. When the file is missing, reports that and
// chooses from the table as it was loaded before (all empty entries when
// none was). A file too short for fourteen entries stops with the
// input/output error report.
[[nodiscard]] LimitsLookup LookUpLimits(std::string_view path, uint16_t level, LimitsTable& table);

}  // namespace records
