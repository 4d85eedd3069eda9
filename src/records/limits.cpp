#include "records/limits.h"

#include <utility>

#include "records/bytes.h"
#include "records/text.h"

namespace records {

LimitsEntry::Bytes LimitsEntry::Encode() const { return kLimitsEntryFields.Encode(*this); }

LimitsEntry LimitsEntry::Decode(std::span<const uint8_t> bytes) {
  return kLimitsEntryFields.Decode<LimitsEntry>(bytes);
}

std::array<uint8_t, kLimitsTableSize> EncodeLimitsTable(const LimitsTable& table) {
  std::array<uint8_t, kLimitsTableSize> bytes{};
  for (size_t i = 0; i < kLimitsEntryCount; ++i) {
    auto entry = table[i].Encode();
    std::copy(entry.begin(), entry.end(), bytes.begin() + i * LimitsEntry::kSize);
  }
  return bytes;
}

LimitsTable DecodeLimitsTable(std::span<const uint8_t> bytes) {
  // Checked before the loop because subspan does no bounds check of its own.
  RequireWhole(bytes.size() == kLimitsTableSize, "LimitsTable");
  LimitsTable table;
  for (size_t i = 0; i < kLimitsEntryCount; ++i)
    table[i] = LimitsEntry::Decode(bytes.subspan(i * LimitsEntry::kSize, LimitsEntry::kSize));
  return table;
}

std::optional<size_t> ChooseLimitsEntry(const LimitsTable& table, uint16_t level) {
  const int32_t l = level;
  for (size_t i = 0; i < kLimitsEntryCount; ++i)
    if (table[i].SecurityLevel == l) return i;
  // With levels 100, 50, 10 at the front, level 60 lies between 100 and 50 and gets index 1, the
  // lower entry.
  for (size_t i = 0; i + 1 < kLimitsEntryCount; ++i)
    if (table[i].SecurityLevel > l && table[i + 1].SecurityLevel < l) return i + 1;
  return std::nullopt;
}

std::optional<SessionLimits> ChooseSessionLimits(const LimitsTable& table, uint16_t level) {
  auto i = ChooseLimitsEntry(table, level);
  if (!i) return std::nullopt;
  return table[*i].Limits();
}

void SortLimitsTable(LimitsTable& table) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    // The strict comparison also lets the loop end: swapping equal levels would set swapped on
    // every pass.
    for (size_t i = 0; i + 1 < kLimitsEntryCount; ++i)
      if (table[i].SecurityLevel < table[i + 1].SecurityLevel) {
        std::swap(table[i], table[i + 1]);
        swapped = true;
      }
  }
}

std::vector<std::string> LimitsLookupFailureLines() {
  return {" " + DotText + " Error locating User Limit - Make sure to define a MINIMUM and MAXIMUM " + DotText,
          " " + DotText + " Bank Limit (Lowest Possible Access & SysOp Access) " + DotText, ""};
}

std::string LimitsMissingText(std::string_view path) {
  return " " + DotText + " Error: " + std::string(path) + " doesn't exist! " + DotText;
}

std::string ProcessorLimitsMissingText() { return " " + DotText + " Error: LIMITS.CFG doesn't exist! " + DotText; }

}  // namespace records
