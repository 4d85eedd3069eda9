#pragma once
// "Farlink.Ldg": the board's durable record of the packets it has applied
// and of the packets and receipts it has still to post, in the home
// directory. An applied packet is keyed by all the bytes of its record as
// it arrived, never by its TransactionId alone: the identifier hashes a
// name and a time of day without a date, so a later real transfer can carry
// the same one.
//
// LedgerEntry, 696 bytes, little-endian:
//   OFFSET SIZE DESCRIPTION
//        0    1 kind: 1 packet applied here (its receipt made), 2 packet
//               sent from here
//        1    1 state bits: 1 the file's netmail is posted, 2 the applied
//               packet has left the inbound
//        2    1 verdict: the receipt's Accepted (kind 1)
//        3    2 date the entry was made, packed DOS date
//        5   13 the file to post (the receipt, or the packet), in the home
//               directory: counted string of 12
//       18  678 kind 1: the packet's record as it arrived; kind 2: the
//               packet's record as sent
//
// Entries are appended under the file's lock (inside a journal unit) and
// their state is set in place. The daily maintenance removes entries older
// than kLedgerKeepDays whose file has been posted.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/clock.h"
#include "host/file.h"
#include "interbbs/transaction_record.h"
#include "records/counted_string.h"
#include "records/field_table.h"

namespace interbbs {

inline constexpr std::string_view kLedgerName = "Farlink.Ldg";
inline constexpr size_t kLedgerEntrySize = 696;
// How long an applied packet is remembered: a copy arriving later than this
// is taken as a new transfer.
inline constexpr int kLedgerKeepDays = 60;

enum class LedgerKind : uint8_t { Applied = 1, Sent = 2 };
inline constexpr uint8_t kLedgerPosted = 1;
inline constexpr uint8_t kLedgerLeftInbound = 2;

struct LedgerEntry {
  LedgerKind kind = LedgerKind::Applied;
  uint8_t state = 0;
  uint8_t verdict = 0;
  uint16_t date = 0;  // packed DOS date
  records::CountedString<12> file_name;
  TransactionRecord::Bytes record{};

  bool posted() const { return (state & kLedgerPosted) != 0; }
  bool left_inbound() const { return (state & kLedgerLeftInbound) != 0; }

  using Bytes = std::array<uint8_t, kLedgerEntrySize>;
  Bytes Encode() const;
  // Decode: nothing for bytes that are no entry (an unknown kind).
  static std::optional<LedgerEntry> Decode(std::span<const uint8_t, kLedgerEntrySize> bytes);
};

}  // namespace interbbs

namespace records {
// The kind is one byte; Decode refuses a value that names no kind.
template <>
struct FieldCoding<interbbs::LedgerKind> {
  static constexpr size_t kSize = 1;
  static constexpr bool Fits(FieldKind kind) { return kind == kU8; }
  static void Read(ByteReader& r, interbbs::LedgerKind& v) { v = static_cast<interbbs::LedgerKind>(r.U8()); }
  static void Write(ByteWriter& w, interbbs::LedgerKind v) { w.U8(static_cast<uint8_t>(v)); }
};
}  // namespace records

namespace interbbs {

// The layout above, as the rows that encode and decode both walk.
inline constexpr records::FieldTable kLedgerEntryFields{
    "LedgerEntry", kLedgerEntrySize,
    records::Field{0, 1, records::kU8, &LedgerEntry::kind},
    records::Field{1, 1, records::kU8, &LedgerEntry::state},
    records::Field{2, 1, records::kU8, &LedgerEntry::verdict},
    records::Field{3, 2, records::kU16, &LedgerEntry::date},
    records::Field{5, 13, records::kCounted, &LedgerEntry::file_name},
    records::Field{18, 678, records::kBytes, &LedgerEntry::record},
};
static_assert(kLedgerEntryFields.Sound());

// PacketLedger: the entries of one run, read once and kept in step with
// the file: Refresh reads what other runs appended since. The file stays
// open for the run (a prune rewrites it in place, never renames over it).
class PacketLedger {
 public:
  // Load: every entry of the file at the path; an absent file is empty.
  static PacketLedger Load(std::string_view dos_path);

  // Refresh: reads the entries appended since the last read (call it under
  // the user file's lock, before a decision); reads all again when the file
  // shrank (a maintenance prune).
  void Refresh();

  // FindApplied: the applied entry whose packet bytes are these.
  std::optional<uint64_t> FindApplied(std::span<const uint8_t> packet) const;
  // FindSent: the last sent entry for this packet file and bytes.
  std::optional<uint64_t> FindSent(std::string_view file_name, std::span<const uint8_t> packet) const;

  const LedgerEntry& entry(uint64_t index) const { return entries_.at(index); }
  uint64_t count() const { return entries_.size(); }
  const std::string& path() const { return path_; }

  // Noted: an entry this run appended through a journal unit (so the run
  // sees it without reading it back).
  void Noted(uint64_t index, const LedgerEntry& entry);

  // SetState: writes the entry's state in place, under the file's lock,
  // after checking the record there is still this entry.
  void SetState(uint64_t index, uint8_t state);

 private:
  void ReadFrom(uint64_t first);
  // File: the ledger open for reading and writing, opened when first
  // wanted; nothing while the file does not exist.
  host::RecordFile* File();
  std::string path_;
  std::optional<host::RecordFile> file_;
  std::vector<LedgerEntry> entries_;
  std::unordered_map<std::string, uint64_t> applied_;  // packet bytes -> index
};

// LedgerEntryOf: a new entry made today.
LedgerEntry NewLedgerEntry(LedgerKind kind, std::string_view file_name, std::span<const uint8_t> record,
                           uint8_t verdict, const host::DateTime& today);

// PruneLedger: removes entries made more than kLedgerKeepDays before today
// whose file has been posted; the others keep their order. The surviving
// entries are moved down in place, so a crash in the middle loses none
// (at worst an old entry stays twice). Call it under the user file's lock,
// after rolling the journal forward. Returns the number removed.
uint64_t PruneLedger(std::string_view dos_path, const host::DateTime& today);

// MaintainLedger: the daily maintenance's part, before it packs anything:
// under the user file's lock (home_dir is the door's home directory, with
// its separator), finishes a journal left by a crash, so that no pack moves
// a record a unit has still to reach, then prunes the ledger. Returns the
// number of entries removed.
uint64_t MaintainLedger(std::string_view home_dir, const host::DateTime& today);

// LedgerEntryFault: why an entry cannot be posted as it stands, or nothing
// when it can. Its file name must be the digit form the bank gives such a
// file (0 to 65535, then ".RET" for an applied packet's receipt or ".XFR"
// for a packet sent from here), so that it names one plain file of the
// home directory and nothing else; its record must be one that could have
// arrived from a board (InboundFault), with addresses that parse.
std::optional<std::string> LedgerEntryFault(const LedgerEntry& entry);

// DaysSince: whole days from the packed DOS date to today.
int64_t DaysSince(uint16_t packed_date, const host::DateTime& today);

}  // namespace interbbs
