#pragma once
// LimitsEntry: one of the fourteen 103-byte entries of "Limits.Cfg", the
// bank's limits for one security level; and the rule that chooses an entry.
// The entry's layout is the table after the structs.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/field_table.h"

namespace records {

// SessionLimits: the nine 16-bit values of a chosen entry (offsets 81 to
// 97). All zero until a lookup succeeds.
struct SessionLimits {
  uint16_t MaxTimeBalance = 0;
  uint16_t MaxKbyteBalance = 0;
  uint16_t MaxTimeWithdrawalPerDay = 0;
  uint16_t MaxKbyteWithdrawalPerDay = 0;
  uint16_t MaxKbyteDepositPerDay = 0;
  uint16_t MaxTimeDepositPerDay = 0;
  uint16_t Spare1 = 0;
  uint16_t Spare2 = 0;
  uint16_t BlockCost = 0;

  friend bool operator==(const SessionLimits&, const SessionLimits&) = default;
};

// LimitsEntry: the nine values with the bytes before them and the level
// after them.
struct LimitsEntry : SessionLimits {
  static constexpr size_t kSize = 103;
  using Bytes = std::array<uint8_t, kSize>;

  // A default entry is an empty entry: all zero, BlockCost 1.
  LimitsEntry() { BlockCost = 1; }

  std::array<uint8_t, 81> Reserved{};
  int32_t SecurityLevel = 0;

  SessionLimits Limits() const { return *this; }
  // All 103 bytes' worth, not only the nine values of the base.
  friend bool operator==(const LimitsEntry&, const LimitsEntry&) = default;

  Bytes Encode() const;
  // Decode: exactly kSize bytes.
  static LimitsEntry Decode(std::span<const uint8_t> bytes);
};

// Layout, little-endian:
//   OFFSET SIZE FIELD
//        0   81 Reserved (carried unchanged, zero in a new table)
//       81    2 MaxTimeBalance
//       83    2 MaxKbyteBalance
//       85    2 MaxTimeWithdrawalPerDay
//       87    2 MaxKbyteWithdrawalPerDay
//       89    2 MaxKbyteDepositPerDay
//       91    2 MaxTimeDepositPerDay
//       93    2 Spare1
//       95    2 Spare2
//       97    2 BlockCost (minutes for a 50-kbyte block; 1 in an empty entry)
//       99    4 SecurityLevel (signed; 0 marks an empty entry)
inline constexpr FieldTable kLimitsEntryFields{
    "LimitsEntry", LimitsEntry::kSize,
    Field{0, 81, kBytes, &LimitsEntry::Reserved},
    Field{81, 2, kU16, &LimitsEntry::MaxTimeBalance},
    Field{83, 2, kU16, &LimitsEntry::MaxKbyteBalance},
    Field{85, 2, kU16, &LimitsEntry::MaxTimeWithdrawalPerDay},
    Field{87, 2, kU16, &LimitsEntry::MaxKbyteWithdrawalPerDay},
    Field{89, 2, kU16, &LimitsEntry::MaxKbyteDepositPerDay},
    Field{91, 2, kU16, &LimitsEntry::MaxTimeDepositPerDay},
    Field{93, 2, kU16, &LimitsEntry::Spare1},
    Field{95, 2, kU16, &LimitsEntry::Spare2},
    Field{97, 2, kU16, &LimitsEntry::BlockCost},
    Field{99, 4, kI32, &LimitsEntry::SecurityLevel},
};
static_assert(kLimitsEntryFields.Sound());

inline constexpr size_t kLimitsEntryCount = 14;
inline constexpr size_t kLimitsTableSize = kLimitsEntryCount * LimitsEntry::kSize;
static_assert(kLimitsTableSize == 1442);

// LimitsTable: entries 0 to 13 of the file. A new table is fourteen empty
// entries.
using LimitsTable = std::array<LimitsEntry, kLimitsEntryCount>;

// EncodeLimitsTable / DecodeLimitsTable: the 1442 bytes of the fourteen
// entries in order. Decode takes exactly kLimitsTableSize bytes.
std::array<uint8_t, kLimitsTableSize> EncodeLimitsTable(const LimitsTable& table);
LimitsTable DecodeLimitsTable(std::span<const uint8_t> bytes);

// ChooseLimitsEntry: the entry for a security level. Exact pass: the first
// entry whose level equals the level. Between pass, only when that found
// nothing: the first i in 0..12 whose entry i lies above the level and
// entry i+1 below it chooses entry i+1. Levels are compared as 32-bit signed
// numbers. Returns the entry's index, or nothing when neither pass chose.
std::optional<size_t> ChooseLimitsEntry(const LimitsTable& table, uint16_t level);

// ChooseSessionLimits: the chosen entry's nine values, or nothing.
std::optional<SessionLimits> ChooseSessionLimits(const LimitsTable& table, uint16_t level);

// SortLimitsTable: highest level first; neighbours are swapped only while
// the earlier one has the lower level, so equal levels keep their order and
// empty entries collect at the end.
void SortLimitsTable(LimitsTable& table);

// LimitsLookupFailureLines: what a program prints when no entry fits, after
// ending the current line: two lines, then an empty line.
std::vector<std::string> LimitsLookupFailureLines();

// LimitsMissingText: the door's line when the table is missing at a later
// lookup: " · Error: ", the path, " doesn't exist! ·" (CP437 250 for "·").
std::string LimitsMissingText(std::string_view path);

// ProcessorLimitsMissingText: Farlink's line, " · Error: LIMITS.CFG doesn't
// exist! ·".
std::string ProcessorLimitsMissingText();

}  // namespace records
