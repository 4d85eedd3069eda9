#pragma once
// The limits manager's rules: the row text of an entry, its eight columns
// with their prompts, and what an edited level does to an entry.

#include <array>
#include <cstdint>
#include <string>

#include "records/limits.h"

namespace setup {

inline constexpr const char* kLimitsHeading = " Sec     MTime   MKbyte  MTDep   MKDep   MTWd    MKWd    COST";

struct LimitsColumn {
  const char* heading;
  const char* prompt;
  int window_column;
  uint16_t records::LimitsEntry::*field;  // null for the security level
};

// LimitsColumns: in column order; the first is SecurityLevel.
extern const std::array<LimitsColumn, 8> kLimitsColumns;

// ColumnValue: the word a column shows (the level's low 16 bits).
uint16_t ColumnValue(const records::LimitsEntry& entry, const LimitsColumn& column);
void SetColumnValue(records::LimitsEntry& entry, const LimitsColumn& column, uint16_t value);

// LimitsRow: the eight values, each padded to 5, three blanks between:
// 61 characters.
std::string LimitsRow(const records::LimitsEntry& entry);

// ClearLimitsEntry: a new entry (limits and spares 0, BlockCost 1, level
// 0); the 81 reserved bytes stay as they were.
void ClearLimitsEntry(records::LimitsEntry& entry);

// ApplyLevel: a level of 0 clears the entry (returns false: no further
// columns are asked); otherwise the level is stored with zero upper bits.
bool ApplyLevel(records::LimitsEntry& entry, uint16_t level);

}  // namespace setup
