// Limits.Cfg: the fourteen entries' round trip; the choice of an entry for a
// security level (the two bytes after the table) against the rule written
// out independently; the sort keeps every entry and orders them.

#include <algorithm>
#include <vector>

#include "records/limits.h"
#include "record_round_trip.h"

namespace {

using records::LimitsTable;

// The rule as a sysop reads it: an entry of exactly the level, the first in
// table order; else the entry just below the first drop past the level.
std::optional<size_t> Expected(const LimitsTable& table, uint16_t level) {
  const int32_t l = level;
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].SecurityLevel == l) return i;
  for (size_t i = 0; i + 1 < table.size(); ++i)
    if (table[i].SecurityLevel > l && table[i + 1].SecurityLevel < l) return i + 1;
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = fuzzing::RecordBytes<records::kLimitsTableSize>(data, size);
  LimitsTable table = records::DecodeLimitsTable(bytes);
  FUZZ_CHECK(records::EncodeLimitsTable(table) == bytes);

  uint16_t level = 0;
  if (size >= records::kLimitsTableSize + 2)
    level = static_cast<uint16_t>(data[records::kLimitsTableSize] | (data[records::kLimitsTableSize + 1] << 8));
  auto chosen = records::ChooseLimitsEntry(table, level);
  FUZZ_CHECK(chosen == Expected(table, level));
  auto limits = records::ChooseSessionLimits(table, level);
  FUZZ_CHECK(limits.has_value() == chosen.has_value());
  if (limits) FUZZ_CHECK(limits->MaxTimeBalance == table[*chosen].MaxTimeBalance);

  LimitsTable sorted = table;
  records::SortLimitsTable(sorted);
  for (size_t i = 0; i + 1 < sorted.size(); ++i) FUZZ_CHECK(sorted[i].SecurityLevel >= sorted[i + 1].SecurityLevel);
  std::vector<records::LimitsEntry::Bytes> before, after;
  for (size_t i = 0; i < table.size(); ++i) {
    before.push_back(table[i].Encode());
    after.push_back(sorted[i].Encode());
  }
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  FUZZ_CHECK(before == after);
  return 0;
}
