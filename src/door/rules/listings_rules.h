#pragma once
// Rules of the listings and the statistics: the five-character number
// columns of the bank book listing, the paging count, the statistics sums
// and the text of a stored field made safe to show.

#include <cstdint>
#include <string>
#include <string_view>

#include "records/user_account.h"

namespace door {

// Entries shown on one page before "More? (Y/n) : ".
inline constexpr int kEntriesPerPage = 17;

// DashColumn: a value as the bank book listing shows it, five characters:
// dashes up to five, then the digits (12 is "---" and "12"); 0 is "-----"
// with no digits.
struct DashColumnText {
  std::string dashes;
  std::string digits;
};
DashColumnText DashColumn(uint16_t value);

// StatisticsTotals: the six sums over every account and the number of
// accounts, in 64 bits, so 200 accounts of 500 minutes show 100000.
struct StatisticsTotals {
  uint64_t TimeDepositedToday = 0;
  uint64_t KbytesDepositedToday = 0;
  uint64_t TimeWithdrawnToday = 0;
  uint64_t KbytesWithdrawnToday = 0;
  uint64_t TimeBalance = 0;
  uint64_t KbyteBalance = 0;
  uint64_t Accounts = 0;

  void Add(const records::UserAccount& account);
  friend bool operator==(const StatisticsTotals&, const StatisticsTotals&) = default;
};

// ShownText: a text from a data file as the listings write it, cut to
// `width` characters, with control characters (a damaged record) shown as
// blanks so they can never move the caller's cursor or start a sequence.
std::string ShownText(std::string_view stored, size_t width);

}  // namespace door
