#pragma once
// The main menu's commands and the start-up steps that have screens of
// their own. Each is defined in its screen's file (named after it); the
// menu redraws the account screen after every command but D and W, which
// work inside it.

namespace door {

class Door;

// D and W: deposit or withdraw time or kbytes on the menu's prompt line,
// updating the account figures in place (deposit_screen).
void DepositCommand(Door& door);
void WithdrawCommand(Door& door);
// T: transfer to an account on this board or another board (transfer_screen).
void TransferScreen(Door& door);
// B: buy time or kbytes (buying_screen).
void BuyingScreen(Door& door);
// R: rob a user or the bank (robbery_screen).
void RobberyScreen(Door& door);
// M: write a message to another user (messages_screen).
void MessageScreen(Door& door);
// U: the user listing; $: the caller's bank book (listings_screen).
void UserListing(Door& door);
void BankBookListing(Door& door);
// S: the bank statistics, with their log line (statistics_screen).
void BankStatistics(Door& door);

// ShowWaitingMessages: the caller's unread messages, after the opening
// screen (messages_screen).
void ShowWaitingMessages(Door& door);

// DailyMaintenance: the once-a-day pass, at start-up when the date changed
// and for /M (daily_maintenance).
void DailyMaintenance(Door& door);

}  // namespace door
