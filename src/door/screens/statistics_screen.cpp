/*
 * Adds up the balances and the day's movements over the user file and shows the sums on one page
 * that waits for a key. The sums are taken in one pass before a figure is printed, so the page is
 * a snapshot that does not follow later changes.
 */
#include "door/screens/statistics_screen.h"

#include <string>
#include <string_view>

#include "door/account_write_back.h"
#include "door/door.h"
#include "door/rules/listings_rules.h"
#include "door/screens/conventions.h"
#include "records/identity.h"
#include "records/record_cursor.h"

namespace door {

namespace {

constexpr int kLightBlue = 9;
constexpr int kLightCyan = 11;
constexpr int kWhite = 15;

// Records are decoded one at a time and added to the running totals; an empty result from the
// cursor ends the loop.
StatisticsTotals SumAccounts(const host::RecordFile& file) {
  StatisticsTotals totals;
  records::RecordCursor cursor(file);
  while (auto bytes = cursor.Next()) totals.Add(records::UserAccount::Decode(*bytes));
  return totals;
}

// ProgramNameLine: the name in the banner's colours, then "v" and the
// version.
void ProgramNameLine(ScreenContext& s) {
  // The name is cut at positions 2 and 4, so it needs at least four characters: substr throws
  // std::out_of_range when the start lies past the end.
  const std::string_view name = records::ProgramName;
  SetColour(s, kLightBlue);
  s.io.Write(name.substr(0, 2));
  SetColour(s, kLightCyan);
  s.io.Write(name.substr(2, 2));
  SetColour(s, kWhite);
  s.io.Write(name.substr(4));
  SetColour(s, kLightCyan);
  s.io.Write("v" + std::string(records::VersionText));
  NewLine(s);
}

}  // namespace

void BankStatistics(Door& door) {
  ScreenContext& s = door.screen;
  door.LogEvent(" - " + door.state.CallerName + " viewed bank statistics.");
  SaveCallerAccount(door);
  ScreenBanner(s);
  const StatisticsTotals t = SumAccounts(door.user_file);
  RefreshCallerAccount(door);

  NewLine(s);
  ProgramNameLine(s);
  NewLine(s);
  ScreenTitle(s, " Bank Statistics");
  NewLine(s);
  // The labels are padded to one width, so the figures start in the same column.
  const std::pair<std::string_view, uint64_t> lines[] = {
      {" Total Time Deposited Today   : ", t.TimeDepositedToday},
      {" Total Kbytes Deposited Today : ", t.KbytesDepositedToday},
      {" Total Time Withdrawn Today   : ", t.TimeWithdrawnToday},
      {" Total Kbytes Withdrawn Today : ", t.KbytesWithdrawnToday},
      {" Total Time In The Safe       : ", t.TimeBalance},
      {" Total Kbytes In The Safe     : ", t.KbyteBalance},
      {" Number Of User Accounts      : ", t.Accounts},
  };
  for (const auto& [label, figure] : lines) ColourLine(s, std::string(label) + std::to_string(figure));
  NewLine(s);
  ColourText(s, " Press Enter To Continue : ");
  SingleKeyQuestion(s, "\r");
}

}  // namespace door
