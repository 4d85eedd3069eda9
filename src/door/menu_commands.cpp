// PLACEHOLDERS for the commands and start-up steps that later work fills
// in. Each does nothing and returns; replace a definition by moving it to
// its screen's own file.

#include "door/menu_commands.h"

namespace door {

void DepositCommand(Door&) {}
void WithdrawCommand(Door&) {}
void TransferScreen(Door&) {}
void BuyingScreen(Door&) {}
void RobberyScreen(Door&) {}
void MessageScreen(Door&) {}
void UserListing(Door&) {}
void BankBookListing(Door&) {}
void BankStatistics(Door&) {}
void ShowWaitingMessages(Door&) {}
void DailyMaintenance(Door&) {}

}  // namespace door
