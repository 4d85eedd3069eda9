#include "interbbs/inbound_unit.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "host/env.h"
#include "host/path.h"
#include "msgbase/msg_directory_area.h"
#include "records/text.h"

namespace interbbs {

InboundUnit::InboundUnit(FarlinkRun& run, HomeNames& home, InboundFiles& inbound, FilePoster& poster,
                         host::RecordFile& users, PacketLedger& ledger)
    : run_(run), home_(home), inbound_(inbound), poster_(poster), users_(users), ledger_(ledger) {
  // Tests only: units of exactly this many files, whatever time they take,
  // so that a crash walk stops inside a unit of several.
  if (std::optional<std::string> files = host::GetEnv("TOLVANE_TEST_UNIT_FILES")) {
    const long n = std::atol(files->c_str());
    if (n > 0) {
      unit_files_ = static_cast<size_t>(n);
      unit_files_set_ = true;
    }
  }
}

void InboundUnit::Open() {
  if (unit_) return;
  bank_.emplace(&users_, home_.JournalPath(), run_.JournalAnswer());
  ledger_.Refresh();
  unit_.emplace();
  unit_->opened_ms = run_.clock.MonotonicMs();
}

void InboundUnit::FileDone() {
  if (!unit_) return;
  ++unit_->files;
  const bool full = unit_->files >= unit_files_;
  const bool late = !unit_files_set_ && run_.clock.MonotonicMs() - unit_->opened_ms >= kUnitMs;
  if (full || late) Close();
}

// The stages: the journal made to last; the receipts written beside their
// names, the records changed and the netmails written unsynced; one sync
// for each file system; the receipts and netmails given their names,
// another sync; only then the ledger entries noted and the journal
// removed. So a netmail is named only once its receipt and the credit it
// answers have lasted, and noted posted only once its name has.
void InboundUnit::Close() {
  if (!unit_) return;
  Unit unit = std::move(*unit_);
  unit_.reset();
  // The steps on the pending transfers take that file's own lock.
  pending_lock_.reset();
  std::map<uint64_t, uint8_t> noted;  // ledger entry -> state bits it gains
  const bool changes = !bank_->work().empty();
  if (changes) {
    bank_->BeginStaged();
    std::vector<std::string> directories = bank_->Directories();
    msgbase::StageMessages(true);
    for (Posting& posting : unit.postings) posting.written = poster_.Post(posting.name, posting.record);
    msgbase::StageMessages(false);
    if (std::any_of(unit.postings.begin(), unit.postings.end(), [](const Posting& p) { return p.written; }))
      directories.push_back(poster_.NetmailHostPath());
    SyncAll(directories);
    bank_->PlaceStaged();
    const std::vector<uint16_t> linked = msgbase::LinkStagedMessages();
    size_t next = 0;
    for (Posting& posting : unit.postings) {
      if (!posting.written) continue;
      posting.written = next < linked.size() && linked[next] == 0;
      if (next < linked.size() && linked[next] != 0)
        run_.Say(Dotted("Netmail for " + posting.name + " could not be written in " + run_.list.NetmailDir));
      ++next;
    }
    SyncAll(directories);
  }
  for (const Posting& posting : unit.postings) {
    if (posting.written)
      noted[posting.entry] |= kLedgerPosted;
    else
      run_.Say(Dotted("Netmail for " + posting.name + " not written: it waits for the next run"));
  }
  for (const Leaving& leaving : unit.leavings) {
    if (inbound_.Remove(leaving.name) && leaving.entry) noted[*leaving.entry] |= kLedgerLeftInbound;
  }
  for (const auto& [entry, bits] : noted) ledger_.SetState(entry, ledger_.entry(entry).state | bits);
  if (changes) bank_->EndStaged();
  bank_.reset();
}

// SyncAll: one sync for each file system of the directories; one that
// fails ends the run, the journal left for the next one to finish.
void InboundUnit::SyncAll(const std::vector<std::string>& directories) {
  if (const host::FileResult synced = host::SyncFileSystemsOf(directories); !synced.Ok()) {
    bank_->Stop(records::JournalOutcome::FileWorkFailed(
        host::FileResult::Failure(synced.ErrorNumber(), synced.Step(), directories.front())));
  }
}

// The run's index finds the account; a hit is taken only when the record
// still holds the name, and one that does not makes the index again. A
// name the index lacks refuses a packet or loses a refund, so it is looked
// for in the whole file before nothing is answered.
std::optional<records::NumberedAccount> InboundUnit::Account(const std::string& name) {
  const std::string wanted = records::Capitals(name);
  const auto as_unit_leaves = [this](records::NumberedAccount found) {
    if (auto changed = unit_->accounts.find(found.index); changed != unit_->accounts.end())
      found.account = changed->second;
    return found;
  };
  if (!account_index_) account_index_ = records::IndexAccountNames(users_);
  for (int tries = 0; tries < 2; ++tries) {
    const auto hit = account_index_->find(wanted);
    if (hit == account_index_->end()) break;
    if (std::optional<records::NumberedAccount> found = records::AccountAt(users_, hit->second, wanted))
      return as_unit_leaves(*found);
    account_index_ = records::IndexAccountNames(users_);
  }
  std::optional<records::NumberedAccount> found = records::FindAccount(users_, name);
  if (!found) return std::nullopt;
  (*account_index_)[wanted] = found->index;
  return as_unit_leaves(*found);
}

void InboundUnit::Credit(const records::NumberedAccount& found, const records::UserAccount& after) {
  bank_->work().SetRecordAt(home_.Path(records::UserFileName), found.index, found.account.Encode(), after.Encode(),
                          records::FileLocking::NoLock);
  unit_->accounts[found.index] = after;
}

// PendingFile: the pending transfers, open for the run and held under a
// shared lock while the unit decides, so no pack moves a record under it;
// nothing while there are none.
PendingTransactionFile* InboundUnit::PendingFile() {
  if (!pending_file_) pending_file_ = PendingTransactionFile::Open(kPendingTransactionsName);
  if (!pending_file_) return nullptr;
  if (!pending_lock_) pending_lock_.emplace(pending_file_->file());
  return &*pending_file_;
}

std::optional<PendingMatch> InboundUnit::Pending(int32_t id) {
  PendingTransactionFile* pending = PendingFile();
  if (!pending || id == kAcknowledgedId) return std::nullopt;
  const auto carries = [this, pending, id](uint64_t index) -> std::optional<PendingMatch> {
    if (auto changed = unit_->pending.find(index); changed != unit_->pending.end()) {
      if (changed->second.TransactionId != id) return std::nullopt;
      return PendingMatch{index, changed->second};
    }
    if (index >= pending->Count()) return std::nullopt;
    TransactionRecord record = pending->Read(index);
    if (record.TransactionId != id) return std::nullopt;
    return PendingMatch{index, record};
  };
  if (!pending_index_) pending_index_ = pending->IndexIdentifiers();
  for (int tries = 0; tries < 2; ++tries) {
    const auto hit = pending_index_->find(id);
    if (hit == pending_index_->end()) break;
    if (std::optional<PendingMatch> match = carries(hit->second)) return match;
    pending_index_ = pending->IndexIdentifiers();
  }
  for (std::optional<PendingMatch> match = pending->Find(id); match; match = pending->Find(id, match->index + 1)) {
    if (std::optional<PendingMatch> settled = carries(match->index)) {
      (*pending_index_)[id] = settled->index;
      return settled;
    }
  }
  return std::nullopt;
}

void InboundUnit::Settle(const PendingMatch& match) {
  TransactionRecord acknowledged = match.record;
  acknowledged.TransactionId = kAcknowledgedId;
  bank_->work().SetRecordAt(home_.Path(kPendingTransactionsName), match.index, match.record.Encode(),
                          acknowledged.Encode(), records::FileLocking::Lock);
  unit_->pending[match.index] = acknowledged;
  if (pending_index_) pending_index_->erase(match.record.TransactionId);
}

}  // namespace interbbs
