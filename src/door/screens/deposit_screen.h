#pragma once
// Deposits and withdrawals, keys D and W of the main menu. They run on the
// menu's prompt line (row 22) and leave the account screen standing; the
// two account-panel figures they change are redrawn in place.

#include "door/rules/deposit_rules.h"

namespace door {

class Door;

// DepositCommand / WithdrawCommand: the T/K question, then the amount
// question of the chosen unit; each runs to its end and returns to the
// menu's key loop, which recomputes the rooms.
void DepositCommand(Door& door);
void WithdrawCommand(Door& door);

// Teller transaction of one kind, after the unit is chosen: the question
// with its offered figure, the amount, the decision on fresh figures and,
// for an accepted amount, the log line, the account, the session and the
// exit information, the status line and the bank book entry, in that order.
void TellerTransaction(Door& door, Teller teller);

}  // namespace door
