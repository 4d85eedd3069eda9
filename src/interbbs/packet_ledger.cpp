/*
 * Mirrors the ledger file in memory, each entry at the index of its record, and changes single
 * entries on disk. Load and Refresh both go through ReadFrom, which passes each record to Noted,
 * where entries_ and the applied_ lookup are filled. SetState goes the other way, from memory to
 * the file. Pruning works on the file alone, so a ledger already loaded learns of it when a later
 * read finds fewer records than it holds.
 */
#include "interbbs/packet_ledger.h"

#include <algorithm>
#include <cerrno>

#include "host/exit.h"
#include "host/path.h"
#include "records/bank_unit.h"
#include "records/user_file.h"
#include "records/bytes.h"
#include "records/pack.h"
#include "records/record_cursor.h"
#include "records/text.h"

namespace interbbs {

namespace {

constexpr size_t kStateOffset = kLedgerEntryFields.OffsetOf(&LedgerEntry::state);
constexpr size_t kDateOffset = kLedgerEntryFields.OffsetOf(&LedgerEntry::date);

std::string Key(std::span<const uint8_t> packet) {
  return std::string(reinterpret_cast<const char*>(packet.data()), packet.size());
}

// Tests the raw record without decoding it. An entry not yet posted stays whatever its age; a
// posted one made on 31 January 2023 stays on 1 April, 60 days on, and goes on 2 April.
bool Prunable(std::span<const uint8_t> bytes, const host::DateTime& today) {
  const bool posted = (bytes[kStateOffset] & kLedgerPosted) != 0;
  const uint16_t date = static_cast<uint16_t>(bytes[kDateOffset] | (bytes[kDateOffset + 1] << 8));
  return posted && DaysSince(date, today) > kLedgerKeepDays;
}

}  // namespace

LedgerEntry::Bytes LedgerEntry::Encode() const { return kLedgerEntryFields.Encode(*this); }

std::optional<LedgerEntry> LedgerEntry::Decode(std::span<const uint8_t, kLedgerEntrySize> bytes) {
  // The field walk accepts any byte as a kind, so the check has to follow it.
  LedgerEntry e = kLedgerEntryFields.Decode<LedgerEntry>(bytes);
  if (e.kind != LedgerKind::Applied && e.kind != LedgerKind::Sent) return std::nullopt;
  return e;
}

// The state stays 0, neither posted nor gone from the inbound. A record shorter than the field
// leaves zeros behind it, and a longer one is cut.
LedgerEntry NewLedgerEntry(LedgerKind kind, std::string_view file_name, std::span<const uint8_t> record,
                           uint8_t verdict, const host::DateTime& today) {
  LedgerEntry e;
  e.kind = kind;
  e.verdict = verdict;
  e.date = host::PackDosDate(today);
  e.file_name = file_name;
  std::copy_n(record.begin(), std::min(record.size(), e.record.size()), e.record.begin());
  return e;
}

std::optional<std::string> LedgerEntryFault(const LedgerEntry& entry) {
  const std::string name = entry.file_name.str();
  const std::string_view extension = entry.kind == LedgerKind::Applied ? ".RET" : ".XFR";
  const size_t dot = name.find('.');
  const std::string_view stem = std::string_view(name).substr(0, dot);
  // Five digits at most keeps std::stoul below from overflowing, and digits alone keep it from
  // throwing.
  const bool digits = !stem.empty() && stem.size() <= 5 &&
                      std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; });
  // The order matters: the missing dot is ruled out before substr(dot), which would throw. For an
  // applied entry "00042.RET" passes, while "70000.RET" has five digits but is past 65535.
  if (!digits || std::stoul(std::string(stem)) >= 65536 || dot == std::string::npos ||
      records::Capitals(name.substr(dot)) != extension)
    return "file name \"" + name + "\" is not of the form NNNNN" + std::string(extension);
  if (std::optional<std::string> fault = InboundFault(entry.record)) return fault;
  return std::nullopt;
}

// Counts calendar days, so the time of day is left out. A date after today gives a negative
// number, which never passes the keep limit.
int64_t DaysSince(uint16_t packed_date, const host::DateTime& today) {
  const host::DateTime then = host::UnpackDos(packed_date, 0);
  return host::DayNumber(today.year, today.month, today.day) - host::DayNumber(then.year, then.month, then.day);
}

PacketLedger PacketLedger::Load(std::string_view dos_path) {
  PacketLedger ledger;
  ledger.path_ = std::string(dos_path);
  ledger.ReadFrom(0);
  return ledger;
}

// An absent file is tried again at each call, so a ledger created later in the run is found then.
// Any other failure to open stops the program, since it must not pass for an empty ledger.
host::RecordFile* PacketLedger::File() {
  if (file_) return &*file_;
  int error = 0;
  file_ = host::RecordFile::TryOpen(path_, kLedgerEntrySize, host::Access::ReadWrite, &error);
  if (!file_ && error != ENOENT) host::IoErrorStop("open", path_, error);
  return file_ ? &*file_ : nullptr;
}

void PacketLedger::ReadFrom(uint64_t first) {
  host::RecordFile* file = File();
  if (!file) return;
  // Held over both the count and the walk, so that no append or prune made under the file's lock
  // falls between them.
  host::SharedFileLock lock(file->file());
  if (file->Count() < first) {
    // Pruned since: read it all again.
    entries_.clear();
    // Noted never replaces a key already there, so an index from before the prune would otherwise
    // survive. With 10 entries known and 7 in the file, records 0 to 6 are read afresh.
    applied_.clear();
    first = 0;
  }
  records::RecordCursor cursor(*file, first);
  while (auto bytes = cursor.Next()) {
    std::optional<LedgerEntry> e = LedgerEntry::Decode(bytes->first<kLedgerEntrySize>());
    // An entry that is not one (damage) is kept as a placeholder, so that
    // record numbers stay those of the file; it matches nothing.
    LedgerEntry entry;
    if (e) {
      entry = *e;
    } else {
      // Sent keeps the placeholder out of applied_, and with both bits set it does not look like
      // unfinished work.
      entry.kind = LedgerKind::Sent;
      entry.state = kLedgerPosted | kLedgerLeftInbound;
    }
    Noted(cursor.index(), entry);
  }
}

// Starts at the first record not yet held. Entries already in memory are not read again unless the
// file shrank, so a state changed by another run is not seen here.
void PacketLedger::Refresh() { ReadFrom(entries_.size()); }

void PacketLedger::Noted(uint64_t index, const LedgerEntry& entry) {
  if (index >= entries_.size()) entries_.resize(index + 1);
  entries_[index] = entry;
  // Where two entries carry the same packet bytes, the first one noted keeps the key. Noting an
  // entry again with a new state or file name leaves its key valid, as the record is unchanged.
  if (entry.kind == LedgerKind::Applied) applied_.emplace(Key(entry.record), index);
}

std::optional<uint64_t> PacketLedger::FindApplied(std::span<const uint8_t> packet) const {
  auto it = applied_.find(Key(packet));
  if (it == applied_.end()) return std::nullopt;
  return it->second;
}

std::optional<uint64_t> PacketLedger::FindSent(std::string_view file_name, std::span<const uint8_t> packet) const {
  // Counts down so the latest entry wins; testing before the decrement ends the unsigned index at
  // 0 and copes with an empty ledger.
  for (uint64_t i = entries_.size(); i-- > 0;) {
    const LedgerEntry& e = entries_[i];
    if (e.kind == LedgerKind::Sent && e.file_name.str() == file_name && Key(e.record) == Key(packet)) return i;
  }
  return std::nullopt;
}

// Replaces the whole state byte, so the caller passes the bits to keep as well: on an entry
// already posted, 3 adds the left-inbound bit, while 2 would clear the posted one.
void PacketLedger::SetState(uint64_t index, uint8_t state) {
  host::RecordFile* kept = File();
  if (!kept) host::IoErrorStop("open", path_, ENOENT);
  host::RecordFile& file = *kept;
  host::FileLock lock(file.file());
  LedgerEntry& mine = entries_.at(index);
  // Encoded before the state changes, because the file still holds the old bytes and the search
  // compares against them.
  const LedgerEntry::Bytes known = mine.Encode();
  mine.state = state;
  // Only the entry this run knows, never one a prune moved there: where it
  // is not in its place any more, it is looked for.
  std::optional<uint64_t> at;
  LedgerEntry::Bytes now{};
  // After a prune the index may lie past the end, for instance 9 in a file of 7; then only the
  // search below can find the entry.
  if (index < file.Count()) {
    file.Read(index, now);
    if (now == known) at = index;
  }
  for (records::RecordCursor cursor(file); !at;) {
    auto bytes = cursor.Next();
    if (!bytes) break;
    if (std::equal(bytes->begin(), bytes->end(), known.begin())) at = cursor.index();
  }
  // An entry found nowhere is not written, so nothing else is overwritten; the copy in memory has
  // the new state all the same.
  if (at) file.Write(*at, mine.Encode());
}

uint64_t PruneLedger(std::string_view dos_path, const host::DateTime& today) {
  int error = 0;
  auto file = host::RecordFile::TryOpen(dos_path, kLedgerEntrySize, host::Access::ReadWrite, &error);
  if (!file) {
    if (error != ENOENT) host::IoErrorStop("open", dos_path, error);
    return 0;
  }
  return records::PackRecords(*file, [&today](std::span<const uint8_t> r) { return Prunable(r, today); });
}

uint64_t MaintainLedger(std::string_view home_dir, const host::DateTime& today) {
  const std::string users_path = std::string(home_dir) + std::string(records::UserFileName);
  std::optional<host::RecordFile> users;
  if (host::FileExists(users_path)) users = records::OpenUserFile(users_path);
  // A named object, so it lives until the prune below has returned; a temporary would be gone at
  // the end of this statement. Without a user file it is given a null pointer.
  const records::BankUnit finished(users ? &*users : nullptr,
                                   records::JournalLinuxPath(records::JournalPathBeside(users_path)),
                                   records::JournalAnswer{});
  return PruneLedger(std::string(home_dir) + std::string(kLedgerName), today);
}

}  // namespace interbbs
