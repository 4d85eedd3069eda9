#pragma once
// The transfer screen (key T): minutes or kbytes from the caller's account
// to another account of this board, or, through the board question, to a
// user of another board (interbbs_transfer.h). TransferScreen itself is
// declared with the menu's commands (menu_commands.h).

#include <cstdint>

#include "door/screens/amount_entry.h"
#include "door/screens/menu_commands.h"
#include "records/bank_book.h"
#include "records/limits.h"

namespace door {

// LookUpLimitsOrEnd: the limits of a security level (LookUpDoorLimits: the
// table reread, or the one read before when the file has gone missing); a
// level with no entry ends the door with the lookup failure lines, after the
// account and EXITINFO.BBS have been saved together, so that the BBS agrees
// with the account the screen has already saved.
records::SessionLimits LookUpLimitsOrEnd(Door& door, uint16_t level);

// RememberedLine: the line below the balance line, whose start the screen
// saved, cleared; the questions of both branches are asked there.
void RememberedLine(Door& door);

// AskTransferAmount: at the cursor, " How much Time to transfer " or " How
// many Kbytes to transfer " in ColorMenuOptionText, "[" in ColorHotKeys, the
// amount available and " Available" in white, "]" in ColorHotKeys, " : " in
// white, and the amount read with AmountEntry sized by what is available.
AmountAnswer AskTransferAmount(Door& door, bool minutes, uint16_t available);

// TransferEntry: the sender's bank book entry of a transfer, local or to
// another board: "TRANS-T" with Wt and the new TBal, or "TRANS-K" with Wk
// and the new KBal. AppendTransferEntry appends it.
records::BankBookEntry TransferEntry(const Door& door, bool minutes, uint16_t amount);
void AppendTransferEntry(Door& door, bool minutes, uint16_t amount);

}  // namespace door
