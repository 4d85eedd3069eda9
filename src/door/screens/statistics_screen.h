#pragma once
// The bank statistics, key S of the main menu: the day's totals over every
// account and the number of accounts.

namespace door {

class Door;

// BankStatistics: logs the viewing, writes the caller's account first (so
// his own changes count), sums every record and rereads his account.
void BankStatistics(Door& door);

}  // namespace door
