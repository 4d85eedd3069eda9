#pragma once
// AccountManager: setdesk's tool for the user file "Tolvane.Dat": add,
// edit, mark for deletion, list and sort accounts. It is the seventh top
// menu item's pull-down; every change goes to the file at once.

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/file.h"
#include "setup/kit.h"

namespace setup {

inline constexpr const char* kUserFileName = "Tolvane.Dat";

// AccountManager: runs until Left or Right moves to another top item.
void AccountManager(Desk& desk);

// The operations, each returning to the pull-down.
void AddAccount(Desk& desk);
void EditAccount(Desk& desk);
void DeleteAccount(Desk& desk);
void ListAccounts(Desk& desk);
void SortAccounts(Desk& desk);

}  // namespace setup
