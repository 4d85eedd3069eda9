#pragma once
// The unit: many packets and receipts, one journal.
//
// The packets and receipts of a run are applied in units of up to
// kUnitFiles files, or of what arrives in kUnitMs, whichever comes first: a
// unit holds the user file's lock from its first read to its commit, and a
// door may be waiting for it. Within a unit every decision sees what the
// unit has done already: the balances it changed, the transfers it settled,
// the ledger entries and the receipt names it took. The commit syncs each
// file system once for the whole unit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/file.h"
#include "interbbs/farlink_run.h"
#include "interbbs/file_posting.h"
#include "interbbs/home_names.h"
#include "interbbs/inbound_files.h"
#include "interbbs/packet_ledger.h"
#include "interbbs/pending_transactions.h"
#include "interbbs/transaction_record.h"
#include "records/bank_unit.h"
#include "records/user_file.h"

namespace interbbs {

// ---- what a unit of farlink's run has done, before its commit ----------

// Posting: a receipt to post once the unit lasts, and its ledger entry.
struct Posting {
  uint64_t entry = 0;
  std::string name;
  TransactionRecord record;
  bool written = false;
};
// Leaving: an inbound file that goes once the unit lasts, and the ledger
// entry that then notes it gone.
struct Leaving {
  std::string name;
  std::optional<uint64_t> entry;
};
struct Unit {
  std::unordered_map<uint64_t, records::UserAccount> accounts;  // user record -> as the unit leaves it
  std::unordered_map<uint64_t, TransactionRecord> pending;       // pending record -> likewise
  std::vector<Posting> postings;
  std::vector<Leaving> leavings;
  size_t files = 0;
  uint64_t opened_ms = 0;
};

class InboundUnit {
 public:
  InboundUnit(FarlinkRun& run, HomeNames& home, InboundFiles& inbound, FilePoster& poster, host::RecordFile& users,
              PacketLedger& ledger);

  // Open: the user file's lock taken, a unit a crash left finished, and
  // the ledger read up to date, unless this unit is open already.
  void Open();
  // FileDone: one more file handled in the unit, which is committed when
  // it is full or its time is up.
  void FileDone();
  // Close: the open unit, if any, committed in stages (see the .cpp).
  void Close();

  // The open unit's record of what it has done; only between Open and the
  // next FileDone or Close.
  Unit& Current() { return *unit_; }
  // Work: the open unit's steps.
  records::WorkUnit& Work() { return bank_->work(); }

  // Account: the account with this name in capitals, as the unit leaves
  // it.
  std::optional<records::NumberedAccount> Account(const std::string& name);
  // Credit: a changed account in the unit: one step for its record,
  // however often the unit changes it.
  void Credit(const records::NumberedAccount& found, const records::UserAccount& after);
  // Pending: the transfer this identifier settles, as the unit leaves the
  // file; found as Account finds an account.
  std::optional<PendingMatch> Pending(int32_t id);
  // Settle: the transfer acknowledged in the unit; the index forgets it, so
  // a second receipt for it finds it settled.
  void Settle(const PendingMatch& match);

 private:
  static constexpr size_t kUnitFiles = 256;
  static constexpr uint64_t kUnitMs = 50;

  void SyncAll(const std::vector<std::string>& directories);
  PendingTransactionFile* PendingFile();

  FarlinkRun& run_;
  HomeNames& home_;
  InboundFiles& inbound_;
  FilePoster& poster_;
  host::RecordFile& users_;
  PacketLedger& ledger_;
  std::optional<Unit> unit_;                     // the unit being decided
  std::optional<records::BankUnit> bank_;        // the user file held while a unit is open
  std::optional<PendingTransactionFile> pending_file_;
  std::optional<host::SharedFileLock> pending_lock_;  // held while a unit decides
  std::optional<records::AccountNameIndex> account_index_;
  std::optional<std::unordered_map<int32_t, uint64_t>> pending_index_;
  size_t unit_files_ = kUnitFiles;
  bool unit_files_set_ = false;  // a test's unit size: no time limit then
};

}  // namespace interbbs
