#pragma once
// The main menu's commands and the start-up steps that later work fills in.
//
// Each entry point here that is marked PLACEHOLDER does nothing yet and
// returns to its caller; the screen that replaces it keeps the name and the
// signature. The menu redraws the account screen after every command but D
// and W, which work inside it.

namespace door {

class Door;

// D and W: deposit or withdraw time or kbytes on the menu's prompt line,
// updating the account figures in place. PLACEHOLDER.
void DepositCommand(Door& door);
void WithdrawCommand(Door& door);
// T: transfer to an account on this board or another board. PLACEHOLDER.
void TransferScreen(Door& door);
// B: buy time or kbytes. PLACEHOLDER.
void BuyingScreen(Door& door);
// R: rob a user or the bank. PLACEHOLDER.
void RobberyScreen(Door& door);
// M: write a message to another user. PLACEHOLDER.
void MessageScreen(Door& door);
// U: the user listing. PLACEHOLDER.
void UserListing(Door& door);
// $: the caller's bank book. PLACEHOLDER.
void BankBookListing(Door& door);
// S: the bank statistics, with their log line. PLACEHOLDER.
void BankStatistics(Door& door);

// ShowWaitingMessages: the caller's unread messages, after the opening
// screen. PLACEHOLDER.
void ShowWaitingMessages(Door& door);

// DailyMaintenance: the once-a-day pass (start-up when the date changed,
// and /M). PLACEHOLDER: it touches no file yet.
void DailyMaintenance(Door& door);

}  // namespace door
