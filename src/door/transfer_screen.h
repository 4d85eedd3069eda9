#pragma once
// The transfer screen (key T): minutes or kbytes from the caller's account
// to another account of this board, or, through the board question, to a
// user of another board (interbbs_transfer.h). TransferScreen itself is
// declared with the menu's commands (menu_commands.h).

#include <cstdint>

#include "door/menu_commands.h"
#include "records/limits.h"

namespace door {

// LookUpLimitsOrEnd: the limits of a security level, rereading the table.
// A missing table is reported on the local screen and chosen from as it
// stands then (all empty entries); a level with no entry ends the door with
// the lookup failure lines, after EXITINFO.BBS has been written back so
// that the BBS agrees with the account the screen has already saved.
records::SessionLimits LookUpLimitsOrEnd(Door& door, uint16_t level);

// AppendTransferEntry: the sender's bank book entry of a transfer, local or
// to another board: "TRANS-T" with Wt and the new TBal, or "TRANS-K" with Wk
// and the new KBal.
void AppendTransferEntry(Door& door, bool minutes, uint16_t amount);

}  // namespace door
