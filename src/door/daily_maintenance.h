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
// Each account is changed with a locked read-modify-write, so a node whose
// caller is in the door meanwhile keeps its own changes: its write-back
// applies only the session's deltas to what this pass wrote.

#include <cstdint>
#include <span>

#include "host/file.h"

namespace door {

class Door;

// DailyMaintenance: the whole pass. It returns normally; a limits lookup
// that fails for an account ends the program in the middle of the pass
// (exit code 0), with the accounts already written keeping their values.
void DailyMaintenance(Door& door);

// TransactionAcknowledged: a "Farlink.Dat" record whose TransactionId
// (offset 674, 32-bit little-endian) is -1. MarkTransactionAcknowledged
// sets it so.
bool TransactionAcknowledged(std::span<const uint8_t> record);
void MarkTransactionAcknowledged(std::span<uint8_t> record);

// PackPendingTransactions: removes the acknowledged records, keeping the
// order of the others; returns the number removed.
uint64_t PackPendingTransactions(host::RecordFile& file);

}  // namespace door
