/*
 * Maps a limits entry to eight editable columns and back. The kLimitsColumns table drives it:
 * ColumnValue and SetColumnValue follow a column's member pointer, with null standing for the
 * wider security level, and LimitsRow joins the values in table order.
 */
#include "setup/limits_rules.h"

#include "setup/number_text.h"

namespace setup {

using records::LimitsEntry;

// Window columns step by 8, five characters and three blanks, to match LimitsRow drawn from column
// 2; change one and the other must follow.
const std::array<LimitsColumn, 8> kLimitsColumns = {{
    {"Sec", "Enter User Security Level", 2, nullptr},
    {"MTime", "Enter Maximum Account Time Balance", 10, &LimitsEntry::MaxTimeBalance},
    {"MKbyte", "Enter Maximum Account Kbyte Balance", 18, &LimitsEntry::MaxKbyteBalance},
    {"MTDep", "Enter Maximum Time Deposit Per Day", 26, &LimitsEntry::MaxTimeDepositPerDay},
    {"MKDep", "Enter Maximum Kbyte Deposit Per Day", 34, &LimitsEntry::MaxKbyteDepositPerDay},
    {"MTWd", "Enter Maximum Time Withdrawal Per Day", 42, &LimitsEntry::MaxTimeWithdrawalPerDay},
    {"MKWd", "Enter Maximum Kbyte Withdrawal Per Day", 50, &LimitsEntry::MaxKbyteWithdrawalPerDay},
    {"COST", "Enter Cost Of A 50 Kbyte Block In Minutes", 58, &LimitsEntry::BlockCost},
}};

uint16_t ColumnValue(const LimitsEntry& entry, const LimitsColumn& column) {
  // A level of 70000 shows as 4464, since only the low 16 bits are kept.
  if (!column.field) return static_cast<uint16_t>(static_cast<uint32_t>(entry.SecurityLevel) & 0xFFFFu);
  return entry.*column.field;
}

void SetColumnValue(LimitsEntry& entry, const LimitsColumn& column, uint16_t value) {
  if (!column.field)
    entry.SecurityLevel = static_cast<int32_t>(value);
  else
    entry.*column.field = value;
}

std::string LimitsRow(const LimitsEntry& entry) {
  std::string row;
  for (size_t i = 0; i < kLimitsColumns.size(); ++i) {
    if (i > 0) row += "   ";
    std::string value = NumberText(ColumnValue(entry, kLimitsColumns[i]));
    // A 16-bit value has at most five digits, so this pads and never cuts.
    value.resize(5, ' ');
    row += value;
  }
  return row;
}

void ClearLimitsEntry(LimitsEntry& entry) {
  LimitsEntry fresh;
  // Reserved is carried over first because the assignment replaces the whole entry.
  fresh.Reserved = entry.Reserved;
  entry = fresh;
}

bool ApplyLevel(LimitsEntry& entry, uint16_t level) {
  if (level == 0) {
    ClearLimitsEntry(entry);
    return false;
  }
  entry.SecurityLevel = static_cast<int32_t>(level);
  return true;
}

}  // namespace setup
