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

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/clock.h"
#include "host/file.h"
#include "records/bank_book.h"
#include "records/bank_unit.h"
#include "records/user_account.h"

namespace door {

class Door;

// DoorUnit: one transaction of the door that a crash cannot split: the
// caller's account with EXITINFO.BBS, another user's account, the bank
// book entry and a notice land together or not at all. It holds the user
// file's lock from its start to its end; a journal left by a crash is
// finished first and the caller's account refreshed, so the decision is
// made on the records as they stand. The steps go into the write-ahead
// journal; Commit writes it, applies it and removes it, and the next
// locked change to an account (any program's) finishes it after a crash.
// A unit that is never committed changes nothing.
class DoorUnit {
 public:
  explicit DoorUnit(Door& door);
  DoorUnit(const DoorUnit&) = delete;
  DoorUnit& operator=(const DoorUnit&) = delete;

  // ReadAccount: another user's record as it stands under the lock.
  records::UserAccount ReadAccount(uint64_t index) const;
  // SetAccount: another user's record from before to after.
  void SetAccount(uint64_t index, const records::UserAccount& before, const records::UserAccount& after);
  // SaveCaller: the session's changes to the caller's account, merged onto
  // the fresh record, and EXITINFO.BBS as it stands in memory.
  void SaveCaller();
  // SetCaller: the caller's record from as the unit read it to after, for
  // a unit that changes more than the session did (a transfer's amount);
  // EXITINFO.BBS is left as it is.
  void SetCaller(const records::UserAccount& after);
  // AppendEntry: the bank book's entry for the caller, dated now or at.
  void AppendEntry(const records::BankBookEntry& entry);
  void AppendEntry(const records::BankBookEntry& entry, const host::DateTime& at);
  // work: the unit's steps, for the files of a unit that no call above
  // names (a transfer's pending record, packet and ledger entry).
  records::WorkUnit& work() { return unit_.work(); }
  // PostNotice: a bank notice (sender "Tolvane Computer") to a user.
  void PostNotice(std::string_view line1, std::string_view line2, std::string_view line3,
                  std::string_view recipient_name);
  // Commit: the whole unit; a journal that cannot be written or finished
  // ends the door with the input/output error report.
  void Commit();

 private:
  Door& door_;
  records::BankUnit unit_;
  std::optional<records::UserAccount> caller_written_;
};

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
