#pragma once
// The caller's account write-back: the one path every save point uses
// (shutdown, time expiry, and the screens that save the account before they
// go on), with EXITINFO.BBS written in step, and the refresh that checks use.
//
// While the door runs the caller's account lives in memory, but other nodes,
// farlink and the daily maintenance may change the same record meanwhile (a
// transfer to him, a robbery on him, an interBBS credit). So a save never
// writes the memory copy over the file: it locks the record, rereads it and
// applies only this session's own changes since the last read or write.

#include "records/user_account.h"

namespace door {

class Door;

// MergeSessionChanges: the record to write, given the fresh record from the
// file, the record as this session last read or wrote it (base) and the
// session's copy (mine). Balances and counters: fresh + (mine - base), cut at
// 0 and 65535. Every other field: mine where the session changed it from
// base, otherwise fresh.
records::UserAccount MergeSessionChanges(const records::UserAccount& fresh, const records::UserAccount& base,
                                         const records::UserAccount& mine);

// SaveCallerAccount: locks the caller's record, rereads it, merges this
// session's changes into it, writes it and unlocks. The session's copy and
// its base then both hold what was written; before the caller's account
// has been found or created (a new caller's time running out at the robbery
// question) there is none to write. Then EXITINFO.BBS, while it is
// open, is written back as it stands in memory: a deposit saved in the
// account has left the session, and a line dropped after the save must not
// let the BBS hand the minutes or kbytes back as well.
void SaveCallerAccount(Door& door);

// RefreshCallerAccount: rereads the caller's record and reapplies the
// session's unsaved changes to it, so checks see what others did meanwhile.
// Nothing is written; the unsaved changes stay unsaved.
void RefreshCallerAccount(Door& door);

}  // namespace door
