/*
 * Tests choosing a caller's session limits by security level from a table of fixed-size entries,
 * and the file that holds the table. The first tests pin the 103-byte entry against hand-written
 * bytes, which the file tests then repeat to build whole files. Tables made in memory drive the
 * choosing and sorting rules. The last tests write real files in a temporary directory and check
 * loading, lookup with a fallback to the table already in memory, rewriting in place, and the
 * exact message texts.
 */
#include "records/limits.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "host/exit.h"
#include "records/limits_file.h"
#include "support/temp_dir.h"

namespace records {
namespace {

using records_test::Fixture;
using records_test::Vec;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// An entry for level 100 with every value distinct, the reserved bytes not
// zero (they must be carried unchanged).
Fixture Entry100() {
  Fixture f;
  // The reserved run is 4 + 76 + 1 = 81 bytes with a mark at each end, so a run that is shifted or
  // cut short shows up in the comparison.
  f.hex("de ad be ef").zeros(76).hex("7f");  // 0 reserved, 81 bytes
  // Numbers are stored low byte first: 2c 01 is 0x012c, which is 300.
  f.hex("2c 01");                            // 81 MaxTimeBalance 300
  f.hex("10 27");                            // 83 MaxKbyteBalance 10000
  f.hex("3c 00");                            // 85 MaxTimeWithdrawalPerDay 60
  f.hex("e8 03");                            // 87 MaxKbyteWithdrawalPerDay 1000
  f.hex("f4 01");                            // 89 MaxKbyteDepositPerDay 500
  f.hex("1e 00");                            // 91 MaxTimeDepositPerDay 30
  f.hex("00 00 00 00");                      // 93, 95 spares
  f.hex("05 00");                            // 97 BlockCost 5
  f.hex("64 00 00 00");                      // 99 SecurityLevel 100
  return f;
}

// An unused entry is not all zeros: its BlockCost is 1. The size is 97 + 2 + 4 = 103 bytes, and a
// default LimitsEntry must encode to exactly these bytes.
Fixture EmptyEntry() {
  Fixture f;
  f.zeros(97).hex("01 00").zeros(4);
  return f;
}

TEST(LimitsEntry, LayoutByteForByte) {
  Fixture f = Entry100();
  ASSERT_EQ(f.size(), LimitsEntry::kSize);
  LimitsEntry e = LimitsEntry::Decode(f.bytes());
  EXPECT_EQ(e.SecurityLevel, 100);
  // The values stand in file order, with the two spares as zeros just before BlockCost.
  // SecurityLevel is not among them; it is checked on its own.
  SessionLimits expected{300, 10000, 60, 1000, 500, 30, 0, 0, 5};
  EXPECT_EQ(e.Limits(), expected);
  EXPECT_EQ(e.Reserved[0], 0xde);
  EXPECT_EQ(e.Reserved[80], 0x7f);
  EXPECT_EQ(Vec(e.Encode()), f.bytes());

  EXPECT_EQ(Vec(LimitsEntry{}.Encode()), EmptyEntry().bytes());
  EXPECT_EQ(LimitsEntry{}.Limits(), (SessionLimits{0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

// Both samples have ff ff as their low half, so a 16-bit read could not tell them apart. Only all
// four bytes, taken as signed, give -1 for one and 65535 for the other.
TEST(LimitsEntry, SecurityLevelIsSigned32Bits) {
  Fixture f;
  f.zeros(97).hex("01 00").hex("ff ff ff ff");
  EXPECT_EQ(LimitsEntry::Decode(f.bytes()).SecurityLevel, -1);
  Fixture g;
  g.zeros(97).hex("01 00").hex("ff ff 00 00");
  EXPECT_EQ(LimitsEntry::Decode(g.bytes()).SecurityLevel, 65535);
}

// max_time serves as a tag: it shows which of several entries with the same level was picked or
// moved.
LimitsEntry Level(int32_t level, uint16_t max_time = 0) {
  LimitsEntry e;
  e.SecurityLevel = level;
  e.MaxTimeBalance = max_time;
  return e;
}

// Fills from index 0 and leaves the rest as default entries, whose level is 0, so a short list
// also tests how empties behave. Pass no more than kLimitsEntryCount entries.
LimitsTable Table(std::initializer_list<LimitsEntry> entries) {
  LimitsTable t;
  size_t i = 0;
  for (const LimitsEntry& e : entries) t[i++] = e;
  return t;
}

// An equal level wins wherever it stands. Failing that, the choice is an entry below the wanted
// level whose predecessor is above it: 75 falls between 100 and 50 and takes index 1. Empties take
// part as level 0, so 5 falls between 10 and the first empty, index 3. Nothing is chosen when no
// entry lies above the level, or when a full table has none below it.
TEST(ChooseLimitsEntry, TheRuleOfBothPasses) {
  const LimitsTable levels = Table({Level(100, 1), Level(50, 2), Level(10, 3)});
  LimitsTable full;
  // The subtraction is unsigned but cannot wrap: the last index, 13, still gives 10.
  for (size_t i = 0; i < kLimitsEntryCount; ++i) full[i] = Level(static_cast<int32_t>(140 - 10 * i));  // 140..10
  const LimitsTable twins = Table({Level(100, 1), Level(50, 2), Level(50, 3), Level(10, 4)});
  const LimitsTable unsorted = Table({Level(10, 1), Level(100, 2), Level(50, 3)});
  const LimitsTable negative = Table({Level(100, 1), Level(-5, 2)});
  struct Case {
    const char* name;
    const LimitsTable& table;
    uint16_t level;
    std::optional<size_t> chosen;
  } cases[] = {
      {"exact", levels, 50, 1},
      {"between 100 and 50", levels, 75, 1},
      {"between 50 and 10", levels, 20, 2},
      {"below the lowest: first empty entry", levels, 5, 3},
      {"level 0: first empty entry, exact pass", levels, 0, 3},
      {"highest", levels, 100, 0},
      {"above the highest", levels, 200, std::nullopt},
      {"all in use, below the lowest", full, 5, std::nullopt},
      {"all in use, lowest", full, 10, 13},
      {"all in use, between", full, 15, 13},
      {"same level twice: the first", twins, 50, 1},
      {"exact even when unsorted", unsorted, 50, 2},
      {"unsorted, between pass as it stands", unsorted, 75, 2},
      {"signed compare: -5 lies below 3", negative, 3, 1},
      {"65535 above every entry", levels, 65535, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseLimitsEntry(c.table, c.level), c.chosen) << c.name;

  // Level 5 lands on an empty entry, which is still a valid result with a BlockCost of 1, unlike
  // level 200, which yields no limits at all.
  auto chosen = ChooseSessionLimits(levels, 5);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, (SessionLimits{0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(ChooseSessionLimits(levels, 75)->MaxTimeBalance, 2);
  EXPECT_FALSE(ChooseSessionLimits(levels, 200).has_value());
}

TEST(SortLimitsTable, HighestFirstStableEmptiesLast) {
  LimitsTable t = Table({Level(0, 9), Level(10, 1), Level(50, 2), Level(10, 3), Level(100, 4)});
  SortLimitsTable(t);
  std::vector<std::pair<int32_t, uint16_t>> got;
  // Six rows cover the five given entries and one untouched empty. The given level 0 entry, tagged
  // 9, must stay ahead of that empty, just as tag 1 stays ahead of tag 3 at level 10.
  for (size_t i = 0; i < 6; ++i) got.emplace_back(t[i].SecurityLevel, t[i].MaxTimeBalance);
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, uint16_t>>{{100, 4}, {50, 2}, {10, 1}, {10, 3}, {0, 9}, {0, 0}}));
}

// Only the first entry is in use. With 14 entries the result is 14 * 103 = 1442 bytes, the full
// table.
std::vector<uint8_t> TableBytes(size_t entries) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < entries; ++i) {
    Fixture f = i == 0 ? Entry100() : EmptyEntry();
    bytes.insert(bytes.end(), f.bytes().begin(), f.bytes().end());
  }
  return bytes;
}

TEST(LimitsFile, ReadsEntriesZeroToThirteenOnly) {
  TempDir dir;
  std::vector<uint8_t> bytes = TableBytes(14);
  ASSERT_EQ(bytes.size(), 1442u);
  bytes.resize(1442 + 103 + 7, 0xAB);  // more after the table is ignored
  // Written in capitals but read as Limits.Cfg, so the file must be found whatever the case of its
  // name.
  WriteBytes(dir / "LIMITS.CFG", bytes);
  LimitsLoad load = ReadLimitsFile(dir / "Limits.Cfg");
  EXPECT_EQ(load.state, LimitsFileState::kLoaded);
  // The file has room for 15 whole entries (1552 / 103), yet the count stops at 14.
  EXPECT_EQ(load.entries_in_file, 14u);
  EXPECT_EQ(load.table[0].SecurityLevel, 100);
  EXPECT_EQ(load.table[13].BlockCost, 1);
  EXPECT_EQ(LoadLimitsTable(dir / "Limits.Cfg")[0].MaxKbyteBalance, 10000);
}

TEST(LimitsFile, AShortFileIsRefusedAndNeverReadPastItsEnd) {
  TempDir dir;
  const std::string path = dir / "Limits.Cfg";
  // These sizes hold 0, 0, 5 and 13 whole entries; the last is one byte short of the full table.
  // ReadLimitsFile reports the shortage as a state, while LoadLimitsTable ends the program.
  for (size_t size : {size_t{0}, size_t{102}, size_t{103 * 5 + 50}, size_t{1441}}) {
    std::vector<uint8_t> bytes = TableBytes(14);
    bytes.resize(size);
    WriteBytes(path, bytes);
    LimitsLoad load = ReadLimitsFile(path);
    EXPECT_EQ(load.state, LimitsFileState::kTooShort) << size;
    EXPECT_EQ(load.entries_in_file, size / 103) << size;
    // Whole entries present are read; the rest are empty entries.
    EXPECT_EQ(load.table[0].SecurityLevel, size >= 103 ? 100 : 0) << size;
    EXPECT_EQ(load.table[13].BlockCost, 1) << size;
    EXPECT_THROW(LoadLimitsTable(path), host::ProgramExit) << size;
  }
  EXPECT_EQ(ReadLimitsFile(dir / "none.cfg").state, LimitsFileState::kMissing);
  EXPECT_THROW(LoadLimitsTable(dir / "none.cfg"), host::ProgramExit);
}

// The steps depend on each other: the one table is passed to each lookup, and a successful read
// replaces its contents, which later answers when the file is gone.
TEST(LimitsFile, LookUpRereadsAndFallsBackWhenTheFileIsGone) {
  TempDir dir;
  const std::string path = dir / "Limits.Cfg";
  LimitsTable table;  // nothing loaded yet: all empty

  LimitsLookup none = LookUpLimits(path, 100, table);
  EXPECT_TRUE(none.file_missing);
  EXPECT_FALSE(none.limits.has_value());  // 100 is above every (empty) entry
  // A missing file and missing limits are separate results: level 0 equals the first empty entry,
  // so it gets limits even with no file.
  EXPECT_TRUE(LookUpLimits(path, 0, table).limits.has_value());

  WriteLimitsTable(path, Table({Level(100, 300), Level(10, 20)}));
  EXPECT_EQ(ReadBytes(path).size(), 1442u);
  LimitsLookup found = LookUpLimits(path, 100, table);
  EXPECT_FALSE(found.file_missing);
  ASSERT_TRUE(found.limits.has_value());
  EXPECT_EQ(found.limits->MaxTimeBalance, 300);

  // The sysop changes the table: the next lookup sees it.
  WriteLimitsTable(path, Table({Level(100, 400), Level(10, 20)}));
  EXPECT_EQ(LookUpLimits(path, 100, table).limits->MaxTimeBalance, 400);

  // Gone: reported, and the table loaded before still answers.
  ASSERT_EQ(std::remove(path.c_str()), 0);
  // Level 50 lies between 100 and 10 and so takes the second entry's 20. An empty table would have
  // given no limits, which proves the earlier load was kept.
  LimitsLookup gone = LookUpLimits(path, 50, table);
  EXPECT_TRUE(gone.file_missing);
  ASSERT_TRUE(gone.limits.has_value());
  EXPECT_EQ(gone.limits->MaxTimeBalance, 20);

  // Only a missing file falls back to the loaded table. One that is present but too short, here 4
  // whole entries, ends the program.
  WriteBytes(path, std::vector<uint8_t>(500, 0));
  EXPECT_THROW((void)LookUpLimits(path, 50, table), host::ProgramExit);
}

TEST(LimitsFile, WriteKeepsWhatFollowsTheTable) {
  TempDir dir;
  const std::string path = dir / "Limits.Cfg";
  std::vector<uint8_t> bytes = TableBytes(14);
  bytes.push_back(0x42);
  WriteBytes(path, bytes);
  LimitsTable t = LoadLimitsTable(path);
  // Changes one entry only, so the checks below can show that its neighbour and the byte after the
  // table come through the rewrite unaltered.
  t[1] = Level(20, 7);
  WriteLimitsTable(path, t);
  std::vector<uint8_t> after = ReadBytes(path);
  ASSERT_EQ(after.size(), 1443u);
  EXPECT_EQ(after.back(), 0x42);
  EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 103), Entry100().bytes());  // reserved kept
  EXPECT_EQ(LoadLimitsTable(path)[1].MaxTimeBalance, 7);
}

TEST(LimitsTexts, Exact) {
  std::vector<std::string> lines = LimitsLookupFailureLines();
  ASSERT_EQ(lines.size(), 3u);
  // The space after each \xFA is needed by the compiler too: a hex escape takes in every hex digit
  // that follows, so an E or B directly after it would become part of the number.
  EXPECT_EQ(lines[0], " \xFA Error locating User Limit - Make sure to define a MINIMUM and MAXIMUM \xFA");
  EXPECT_EQ(lines[1], " \xFA Bank Limit (Lowest Possible Access & SysOp Access) \xFA");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(LimitsMissingText("C:\\BANK\\Limits.Cfg"), " \xFA Error: C:\\BANK\\Limits.Cfg doesn't exist! \xFA");
  EXPECT_EQ(ProcessorLimitsMissingText(), " \xFA Error: LIMITS.CFG doesn't exist! \xFA");
}

}  // namespace
}  // namespace records
