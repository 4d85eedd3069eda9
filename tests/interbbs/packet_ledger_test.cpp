#include "interbbs/packet_ledger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace interbbs {
namespace {

using testing_support::Hex;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// EntryBytes: one 696-byte ledger entry written out by hand: kind, state,
// verdict, the packed DOS date (little-endian), the file name as a counted
// string of 12, then the record (here a byte that tells entries apart and
// zeros).
std::vector<uint8_t> EntryBytes(uint8_t kind, uint8_t state, const std::string& date_hex, const std::string& name,
                                uint8_t tag) {
  std::vector<uint8_t> b = {kind, state, 0x01};
  auto date = Hex(date_hex);
  b.insert(b.end(), date.begin(), date.end());
  b.push_back(static_cast<uint8_t>(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  b.resize(18, 0);
  b.push_back(tag);
  b.resize(696, 0);
  return b;
}

host::DateTime Day(int year, int month, int day) {
  host::DateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  return t;
}

// An entry written by hand reads as its fields and writes back byte for
// byte; a kind that is neither applied nor sent is no entry.
TEST(PacketLedger, EntryBytesReadAsTheirFieldsAndBack) {
  const auto bytes = EntryBytes(2, 3, "25 5c", "17767.RET", 0xC7);
  const std::span<const uint8_t, kLedgerEntrySize> view(bytes.data(), kLedgerEntrySize);
  const std::optional<LedgerEntry> e = LedgerEntry::Decode(view);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->kind, LedgerKind::Sent);
  EXPECT_TRUE(e->posted());
  EXPECT_TRUE(e->left_inbound());
  EXPECT_EQ(e->verdict, 1);
  EXPECT_EQ(e->date, 0x5C25);
  EXPECT_EQ(e->file_name.str(), "17767.RET");
  EXPECT_EQ(e->record[0], 0xC7);
  const LedgerEntry::Bytes again = e->Encode();
  EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin()));
  for (uint8_t kind : {uint8_t{0}, uint8_t{3}, uint8_t{0xFF}}) {
    const auto other = EntryBytes(kind, 0, "25 5c", "1.RET", 0);
    EXPECT_FALSE(LedgerEntry::Decode(std::span<const uint8_t, kLedgerEntrySize>(other.data(), kLedgerEntrySize)))
        << int{kind};
  }
}

TEST(PacketLedger, DaysSinceAPackedDate) {
  // 2026-01-05 packed: (46 << 9) | (1 << 5) | 5 = 0x5C25.
  EXPECT_EQ(DaysSince(0x5C25, Day(2026, 1, 5)), 0);
  EXPECT_EQ(DaysSince(0x5C25, Day(2026, 3, 6)), 60);
  EXPECT_EQ(DaysSince(0x5C25, Day(2026, 3, 7)), 61);
  EXPECT_EQ(DaysSince(0x5C25, Day(2027, 1, 5)), 365);
  // 2024-02-28 to 2024-03-01 crosses a leap day: (44 << 9) | (2 << 5) | 28.
  EXPECT_EQ(DaysSince(0x585C, Day(2024, 3, 1)), 2);
}

// The maintenance keeps what it must: entries up to 60 days old, and any
// entry whose file still waits to be posted, in their order.
TEST(PacketLedger, PruneRemovesOnlyPostedEntriesOlderThanSixtyDays) {
  TempDir dir;
  const std::string path = dir / "Farlink.Ldg";
  const auto old_posted = EntryBytes(1, 3, "25 5c", "1.RET", 0xA1);     // 2026-01-05
  const auto old_waiting = EntryBytes(1, 2, "25 5c", "2.RET", 0xA2);    // still to post
  const auto sixty_days = EntryBytes(2, 1, "26 5c", "3.XFR", 0xA3);     // 2026-01-06
  const auto recent = EntryBytes(1, 3, "61 5c", "4.RET", 0xA4);         // 2026-03-01
  std::vector<uint8_t> file;
  for (const auto* e : {&old_posted, &old_waiting, &sixty_days, &recent}) file.insert(file.end(), e->begin(), e->end());
  WriteBytes(path, file);

  EXPECT_EQ(PruneLedger(path, Day(2026, 3, 7)), 1u);
  std::vector<uint8_t> kept;
  for (const auto* e : {&old_waiting, &sixty_days, &recent}) kept.insert(kept.end(), e->begin(), e->end());
  EXPECT_EQ(ReadBytes(path), kept);

  // Read back: the applied packets are found by their bytes, the sent one
  // by its name and bytes.
  PacketLedger ledger = PacketLedger::Load(path);
  ASSERT_EQ(ledger.count(), 3u);
  EXPECT_EQ(ledger.FindApplied(std::span<const uint8_t>(recent).subspan(18)), 2u);
  EXPECT_FALSE(ledger.FindApplied(std::span<const uint8_t>(old_posted).subspan(18)));
  EXPECT_EQ(ledger.FindSent("3.XFR", std::span<const uint8_t>(sixty_days).subspan(18)), 1u);
  EXPECT_FALSE(ledger.FindSent("4.RET", std::span<const uint8_t>(recent).subspan(18)));
  EXPECT_EQ(ledger.entry(0).file_name.str(), "2.RET");
  EXPECT_FALSE(ledger.entry(0).posted());
  EXPECT_TRUE(ledger.entry(0).left_inbound());
}

// A state set in place lands on the entry itself, also after a prune moved
// it, and never on another one.
TEST(PacketLedger, SetStateFindsItsEntryWhereverItStands) {
  TempDir dir;
  const std::string path = dir / "Farlink.Ldg";
  const auto gone = EntryBytes(1, 3, "25 5c", "1.RET", 0xB1);
  const auto mine = EntryBytes(1, 0, "61 5c", "2.RET", 0xB2);
  std::vector<uint8_t> file = gone;
  file.insert(file.end(), mine.begin(), mine.end());
  WriteBytes(path, file);
  PacketLedger ledger = PacketLedger::Load(path);
  ASSERT_EQ(PruneLedger(path, Day(2026, 3, 7)), 1u);
  ledger.SetState(1, kLedgerPosted);
  std::vector<uint8_t> expected = mine;
  expected[1] = kLedgerPosted;
  EXPECT_EQ(ReadBytes(path), expected);
}

// The ledger stays open for a run: a file that did not exist when it was
// loaded is read once another program made it, entries appended meanwhile
// are read on, and a file that a prune shrank is read again whole.
TEST(PacketLedger, RefreshFollowsTheFileMadeGrownAndPruned) {
  TempDir dir;
  const std::string path = dir / "Farlink.Ldg";
  PacketLedger ledger = PacketLedger::Load(path);
  ASSERT_EQ(ledger.count(), 0u);
  const auto old_entry = EntryBytes(1, 3, "25 5c", "1.RET", 0xB1);  // posted, 5 Jan 2026
  const auto new_entry = EntryBytes(1, 0, "61 5c", "2.RET", 0xB2);  // waiting, 1 Mar 2026
  WriteBytes(path, old_entry);
  ledger.Refresh();
  ASSERT_EQ(ledger.count(), 1u);
  std::vector<uint8_t> both = old_entry;
  both.insert(both.end(), new_entry.begin(), new_entry.end());
  WriteBytes(path, both);
  ledger.Refresh();
  ASSERT_EQ(ledger.count(), 2u);
  EXPECT_EQ(ledger.entry(1).file_name.str(), "2.RET");
  ASSERT_EQ(PruneLedger(path, Day(2026, 3, 7)), 1u);
  ledger.Refresh();
  ASSERT_EQ(ledger.count(), 1u);
  EXPECT_EQ(ledger.entry(0).file_name.str(), "2.RET");
}

}  // namespace
}  // namespace interbbs
