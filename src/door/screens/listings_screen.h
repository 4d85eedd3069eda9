#pragma once
// The two listings of the main menu: the user listing (key U) and the
// caller's bank book (key $). Both page after every 17th entry with
// "More? (Y/n) : "; N there ends the listing at once.

namespace door {

class Door;

// UserListing: every account from record 0, the caller's own written first
// so it shows his current balances, and reread afterwards.
void UserListing(Door& door);

// BankBookListing: the caller's entries (by his name hash) from record 1.
// Appends keep going to the end of the bank book however the listing ends.
void BankBookListing(Door& door);

}  // namespace door
