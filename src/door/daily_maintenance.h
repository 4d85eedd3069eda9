#pragma once
// DailyMaintenance: the once-a-day pass over the bank's files, on the local
// screen only. Start-up runs it when LastMaintenanceDate is not today's
// date, and /M runs it at any time.
//
// In order: today's date is stored in the configuration before any other
// file is touched (so an interrupted pass is not repeated the same day);
// every account's six daily counters are cleared and the day's interest is
// applied to both balances; the read messages of "BankMsg.Dat" and the
// acknowledged transfers of "Farlink.Dat" are packed away.
//
// The accounts are changed in chunks of kAccountsPerChunk consecutive
// records: each account's progress line and pause first, outside any lock,
// then one locked read-modify-write of the whole chunk (the journal
// checked, the limits table looked at once, one read, one write). So a node
// whose caller is in the door meanwhile keeps its own changes: its
// write-back applies only the session's deltas to what this pass wrote. A
// progress line due less than 50 ms after the one before is skipped (never
// with the pauses between accounts); the last account is always shown.

#include <cstdint>
#include <span>
#include <string_view>

#include "host/file.h"
#include "records/bank_locks.h"

namespace door {

class Door;

// The file whose byte 0 the pass holds from its claim to its end
// (records/bank_locks.h).
inline constexpr std::string_view kPassLockName = records::LockFileName;

// The accounts updated under one lock of the user file.
inline constexpr uint64_t kAccountsPerChunk = 128;

// DailyMaintenance: the whole pass, whatever the stored date says (/M). It
// returns normally; a limits lookup that fails for an account ends the
// program in the middle of the pass (exit code 0), with the accounts
// already written keeping their values.
//
// The pass is claimed in one step under the configuration's lock, on a
// fresh read of it: today's date is stored, and the pass lock taken, before
// that lock is let go. So two passes never overlap, and of several nodes
// starting at once on a new day exactly one runs the day's pass.
void DailyMaintenance(Door& door);

// DailyMaintenanceIfDue: start-up's pass: runs it when the stored date,
// read afresh under the lock, is not today's. A node that finds the day's
// pass taken (running or done) goes on at once; false then.
bool DailyMaintenanceIfDue(Door& door);

// TransactionAcknowledged: a "Farlink.Dat" record whose TransactionId
// (offset 674, 32-bit little-endian) is -1.
bool TransactionAcknowledged(std::span<const uint8_t> record);

// PackPendingTransactions: removes the acknowledged records, keeping the
// order of the others; returns the number removed.
uint64_t PackPendingTransactions(host::RecordFile& file);

}  // namespace door
