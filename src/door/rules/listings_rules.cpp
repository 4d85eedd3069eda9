/*
 * Splits a number into dashes and digits for a listing column, adds accounts into running sums,
 * and blanks control bytes in stored text.
 */
#include "door/rules/listings_rules.h"

namespace door {

DashColumnText DashColumn(uint16_t value) {
  if (value == 0) return {"-----", ""};
  std::string digits = std::to_string(value);
  // A uint16_t has at most five digits, so this count cannot go negative: 65535 gets no dashes.
  return {std::string(5 - digits.size(), '-'), digits};
}

void StatisticsTotals::Add(const records::UserAccount& a) {
  TimeDepositedToday += a.TimeDepositedToday;
  KbytesDepositedToday += a.KbytesDepositedToday;
  TimeWithdrawnToday += a.TimeWithdrawnToday;
  KbytesWithdrawnToday += a.KbytesWithdrawnToday;
  TimeBalance += a.TimeBalance;
  KbyteBalance += a.KbyteBalance;
  ++Accounts;
}

std::string ShownText(std::string_view stored, size_t width) {
  std::string shown(stored.substr(0, width));
  for (char& c : shown) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) c = ' ';
  }
  return shown;
}

}  // namespace door
