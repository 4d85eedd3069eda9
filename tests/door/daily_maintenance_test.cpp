// The daily maintenance in-process, before the I/O layer runs (as at
// start-up and with /M): its plain lines on standard error, the files it
// leaves and the pauses it takes on the fake clock. Fixtures are written
// byte by byte at the offsets of the file layouts.

#include "door/daily_maintenance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/account_write_back.h"
#include "door/door.h"
#include "door/rules/random.h"
#include "doorkit/door_io.h"
#include "host/clock.h"
#include "host/exit.h"
#include "records/configuration.h"
#include "records/configuration_file.h"
#include "records/user_file.h"
#include "support/date_time.h"
#include "support/record_bytes.h"
#include "support/temp_dir.h"

namespace door {
namespace {

using testing_support::AccountBytes;
using testing_support::Put16;
using testing_support::Put32;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::U16;
using testing_support::WriteBytes;

host::DateTime Tuesday() { return testing_support::Moment(2026, 1, 6, 0, 5); }

struct Level {
  int32_t level;
  uint16_t max_time, max_kbytes;
};
// LimitsBytes: fourteen 103-byte entries; those not given are empty
// (all 0, BlockCost 1 at offset 97).
std::vector<uint8_t> LimitsBytes(const std::vector<Level>& levels) {
  std::vector<uint8_t> b(14 * 103, 0);
  for (size_t i = 0; i < 14; ++i) {
    const size_t e = i * 103;
    Put16(b, e + 97, 1);
    if (i < levels.size()) {
      Put16(b, e + 81, levels[i].max_time);
      Put16(b, e + 83, levels[i].max_kbytes);
      Put32(b, e + 99, static_cast<uint32_t>(levels[i].level));
    }
  }
  return b;
}

using testing_support::FilledRecords;
std::vector<uint8_t> Messages(const std::vector<bool>& read) {
  return FilledRecords(370, read, [](std::vector<uint8_t>& r, bool done) { r[81] = done ? 1 : 0; });
}
std::vector<uint8_t> Transfers(const std::vector<bool>& acknowledged) {
  return FilledRecords(678, acknowledged,
                 [](std::vector<uint8_t>& r, bool done) { Put32(r, 674, done ? 0xFFFFFFFFu : 0x12345678u); });
}

class DailyMaintenanceTest : public ::testing::Test {
 protected:
  DailyMaintenanceTest() {
    io.SetEarlyOutput([this](std::string_view text) { output += text; });
    door.state.HomeDirectory = home.path() + "/";
    host::DateTime monday = Tuesday();
    monday.day = 5;
    door.configuration = records::DefaultConfiguration(monday);
    door.configuration.DailyTimeInterest = 10;
    door.configuration.DailyByteInterest = -100;
    records::SaveConfiguration(home / "Tolvane.Cfg", door.configuration);
    WriteBytes(home / "Limits.Cfg", LimitsBytes({{100, 58, 9000}, {10, 1000, 9000}}));
  }

  bool Run() {
    try {
      DailyMaintenance(door);
      return true;
    } catch (const host::ProgramExit& e) {
      EXPECT_EQ(e.code(), 0);
      return false;
    }
  }

  std::vector<uint8_t> Record(const std::string& name, size_t size, size_t index) {
    std::vector<uint8_t> b = ReadBytes(home / name);
    return std::vector<uint8_t>(b.begin() + static_cast<long>(index * size),
                                b.begin() + static_cast<long>((index + 1) * size));
  }

  TempDir home;
  host::FakeClock clock{Tuesday()};
  doorkit::DoorIo io{clock};
  UniformRandom random{1};
  Door door{io, clock, random};
  std::string output;
};

TEST_F(DailyMaintenanceTest, WholePassTextsFilesAndPauses) {
  WriteBytes(home / "Tolvane.Dat", AccountBytes({{"Ann Smith", 300, 55, 10, 7},
                                                 {"Bob Jones", 55, 55, 100, 3},
                                                 {"Cy Young", 0, 0, 10, 9}}));
  WriteBytes(home / "BankMsg.Dat", Messages({true, false, true}));
  WriteBytes(home / "Farlink.Dat", Transfers({true}));
  ASSERT_TRUE(Run());

  EXPECT_EQ(output,
            "■ Tolvane v0.50  - RemoteAccess TimeBank System ■\n"
            "Time and Kbyte Bank for Your Callers\n"
            "\n"
            "· Updating User Account : Ann Smith\n"
            "· Updating User Account : Bob Jones\n"
            "· Updating User Account : Cy Young\n"
            "\n"
            "· Packing Tolvane internal messages file, please wait · \n"
            "· 2 message(s) deleted. ·\n"
            "\n"
            "· Packing Tolvane interBBS transactions file, please wait · \n"
            "· 1 acknowledged transaction(s) deleted. ·\n"
            "\n"
            "· Maintenance Completed ·\n");
  EXPECT_EQ(clock.total_paused_ms(), 3 * 100u + 2 * 500u);

  // Today's date in the configuration, which stays 470 bytes.
  const std::vector<uint8_t> cfg = ReadBytes(home / "Tolvane.Cfg");
  ASSERT_EQ(cfg.size(), 470u);
  EXPECT_EQ(std::string(cfg.begin() + 83, cfg.begin() + 83 + cfg[82]), "01-06-2026");

  struct Expected {
    uint16_t kbytes, time;
  } expected[] = {
      {0, 60},   // +10% of 55 is 5 (5.5 cut); -100% empties the kbytes
      {0, 55},   // 60 would pass this level's maximum of 58: kept whole
      {0, 0},
  };
  for (size_t i = 0; i < 3; ++i) {
    const std::vector<uint8_t> r = Record("Tolvane.Dat", 356, i);
    EXPECT_EQ(U16(r, 337), expected[i].kbytes) << i;
    EXPECT_EQ(U16(r, 339), expected[i].time) << i;
    for (size_t at = 341; at <= 351; at += 2) EXPECT_EQ(U16(r, at), 0) << i << " at " << at;
    EXPECT_EQ(U16(r, 353), i == 1 ? 100 : 10);
  }

  // The unread message alone is left; the transfer file is empty.
  const std::vector<uint8_t> messages = ReadBytes(home / "BankMsg.Dat");
  ASSERT_EQ(messages.size(), 370u);
  EXPECT_EQ(messages[0], 0x41);
  EXPECT_EQ(messages[81], 0);
  EXPECT_EQ(ReadBytes(home / "Farlink.Dat").size(), 0u);
}

// The start-up pass is claimed on a fresh read of the configuration, not on
// the copy read at start-up: another node may have taken the day's pass
// since, or the sysop may have saved other settings.
TEST_F(DailyMaintenanceTest, StartUpPassIsClaimedOnTheFileAsItStandsNow) {
  const std::vector<uint8_t> accounts = AccountBytes({{"Ann Smith", 300, 55, 10, 7}});
  struct Case {
    const char* name;
    const char* date_in_file;
    const char* date_in_memory;
    bool runs;
  } cases[] = {
      {"another node took today's pass after this one read the file", "01-06-2026", "01-05-2026", false},
      {"the file is a day behind the copy in memory", "01-05-2026", "01-06-2026", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(home / "Tolvane.Dat", accounts);
    records::ConfigurationRecord in_file = door.configuration;
    in_file.LastMaintenanceDate = c.date_in_file;
    in_file.BbsName = "Saved Meanwhile";
    records::SaveConfiguration(home / "Tolvane.Cfg", in_file);
    door.configuration.LastMaintenanceDate = c.date_in_memory;
    output.clear();

    EXPECT_EQ(DailyMaintenanceIfDue(door), c.runs);
    EXPECT_EQ(output.find("Maintenance Completed") != std::string::npos, c.runs) << output;
    const std::vector<uint8_t> r = Record("Tolvane.Dat", 356, 0);
    EXPECT_EQ(U16(r, 339), c.runs ? 60 : 55);
    EXPECT_EQ(U16(r, 341), c.runs ? 0 : 7);
    // Only the date changes in the file; the sysop's setting stays.
    const std::vector<uint8_t> cfg = ReadBytes(home / "Tolvane.Cfg");
    ASSERT_EQ(cfg.size(), 470u);
    EXPECT_EQ(std::string(cfg.begin() + 83, cfg.begin() + 83 + cfg[82]), "01-06-2026");
    EXPECT_EQ(std::string(cfg.begin() + 165, cfg.begin() + 165 + cfg[164]), "Saved Meanwhile");
    EXPECT_EQ(door.configuration.LastMaintenanceDate.str(), "01-06-2026");
  }
}

TEST_F(DailyMaintenanceTest, NegativeInterestCutsTowardZero) {
  door.configuration.DailyTimeInterest = -10;
  door.configuration.DailyByteInterest = 0;
  WriteBytes(home / "Tolvane.Dat", AccountBytes({{"Ann Smith", 300, 55, 10, 0}}));
  ASSERT_TRUE(Run());
  const std::vector<uint8_t> r = Record("Tolvane.Dat", 356, 0);
  EXPECT_EQ(U16(r, 339), 50);  // -5.5 cut to -5
  EXPECT_EQ(U16(r, 337), 300);
}

TEST_F(DailyMaintenanceTest, LimitsFailureEndsTheRunMidPassAfterTheDateIsStored) {
  WriteBytes(home / "Tolvane.Dat", AccountBytes({{"Ann Smith", 10, 10, 10, 7},
                                                 {"Sysop", 10, 10, 200, 7},  // above every level
                                                 {"Cy Young", 10, 10, 10, 7}}));
  WriteBytes(home / "BankMsg.Dat", Messages({true}));
  EXPECT_FALSE(Run());
  // The current line is ended, then the two lines and an empty line.
  const std::string failure =
      "· Updating User Account : Sysop\n"
      " · Error locating User Limit - Make sure to define a MINIMUM and MAXIMUM ·\n"
      " · Bank Limit (Lowest Possible Access & SysOp Access) ·\n"
      "\n";
  // Nothing follows the empty line: the run ends there. The accounts of
  // the chunk were all shown before its update; the one it stopped at is
  // shown again above the report.
  ASSERT_GE(output.size(), failure.size()) << output;
  EXPECT_EQ(output.substr(output.size() - failure.size()), failure) << output;
  const std::vector<uint8_t> cfg = ReadBytes(home / "Tolvane.Cfg");
  EXPECT_EQ(std::string(cfg.begin() + 83, cfg.begin() + 83 + cfg[82]), "01-06-2026");
  EXPECT_EQ(U16(Record("Tolvane.Dat", 356, 0), 341), 0);  // written before the failure
  EXPECT_EQ(U16(Record("Tolvane.Dat", 356, 1), 341), 7);
  EXPECT_EQ(U16(Record("Tolvane.Dat", 356, 2), 341), 7);
  EXPECT_EQ(ReadBytes(home / "BankMsg.Dat").size(), 370u);  // never reached
}

TEST_F(DailyMaintenanceTest, MissingLimitsTableIsReportedOnALineOfItsOwn) {
  // /M runs before the table is checked. Level 0 finds the all-zero table's
  // empty entry, so the pass goes on after the report, made once for the
  // chunk of accounts, after their progress lines.
  std::filesystem::remove(home / "Limits.Cfg");
  WriteBytes(home / "Tolvane.Dat", AccountBytes({{"Ann Smith", 10, 10, 0, 7}, {"Bob Jones", 10, 10, 0, 7}}));
  ASSERT_TRUE(Run());
  const std::string missing = " · Error: " + door.HomePath("Limits.Cfg") + " doesn't exist! ·\n";
  EXPECT_EQ(output,
            "■ Tolvane v0.50  - RemoteAccess TimeBank System ■\n"
            "Time and Kbyte Bank for Your Callers\n"
            "\n"
            "· Updating User Account : Ann Smith\n"
            "· Updating User Account : Bob Jones\n" +
                missing +
                "\n"
                "\n"
                "· Maintenance Completed ·\n");
  EXPECT_EQ(U16(Record("Tolvane.Dat", 356, 1), 341), 0);
}

TEST_F(DailyMaintenanceTest, MissingUserFileStillPacksAndEmptyFilesAreSkipped) {
  WriteBytes(home / "BankMsg.Dat", Messages({false, false}));
  WriteBytes(home / "Farlink.Dat", {});
  ASSERT_TRUE(Run());
  EXPECT_EQ(output,
            "■ Tolvane v0.50  - RemoteAccess TimeBank System ■\n"
            "Time and Kbyte Bank for Your Callers\n"
            "\n"
            "· Tolvane.Dat UserFile Can't Be Found ·\n"
            "\n"
            "· Packing Tolvane internal messages file, please wait · \n"
            "· 0 message(s) deleted. ·\n"
            "\n"
            "· Maintenance Completed ·\n");
  EXPECT_EQ(ReadBytes(home / "BankMsg.Dat"), Messages({false, false}));
  EXPECT_EQ(clock.total_paused_ms(), 500u);
}

TEST_F(DailyMaintenanceTest, PendingPackKeepsTheOrderOfTheOthers) {
  WriteBytes(home / "Farlink.Dat", Transfers({true, false, true, false, true}));
  ASSERT_TRUE(Run());
  const std::vector<uint8_t> left = ReadBytes(home / "Farlink.Dat");
  ASSERT_EQ(left.size(), 2 * 678u);
  EXPECT_EQ(left[0], 0x41);
  EXPECT_EQ(left[678], 0x43);
  EXPECT_NE(output.find("· 3 acknowledged transaction(s) deleted. ·\n"), std::string::npos);
}

TEST_F(DailyMaintenanceTest, ASessionInTheDoorMeanwhileKeepsItsOwnDeposit) {
  // A caller on another node read his account (100 minutes, 4 deposited
  // today) and deposited 10 before the pass ran; his node writes back
  // after it. The pass's interest and cleared counters stay, and so does
  // his deposit.
  WriteBytes(home / "Tolvane.Dat", AccountBytes({{"Ann Smith", 0, 100, 10, 4}}));
  records::UserAccount base = records::UserAccount::Decode(Record("Tolvane.Dat", 356, 0));
  records::UserAccount mine = base;
  mine.TimeBalance += 10;
  mine.TimeDepositedToday += 10;
  ASSERT_TRUE(Run());
  const records::UserAccount fresh = records::UserAccount::Decode(Record("Tolvane.Dat", 356, 0));
  EXPECT_EQ(fresh.TimeBalance, 110);  // 100 and 10% interest
  EXPECT_EQ(fresh.TimeDepositedToday, 0);
  const records::UserAccount merged = MergeSessionChanges(fresh, base, mine);
  EXPECT_EQ(merged.TimeBalance, 120);
  EXPECT_EQ(merged.TimeDepositedToday, 10);
}

// A clock whose pauses may change the board, as a sysop's setdesk may
// while the pass pauses between accounts.
class BoardChangingClock final : public host::Clock {
 public:
  BoardChangingClock(host::FakeClock& clock, uint64_t change_at) : clock_(clock), change_at_(change_at) {}
  host::DateTime Now() override { return clock_.Now(); }
  uint64_t MonotonicMs() override { return clock_.MonotonicMs(); }
  int64_t WallMs() override { return clock_.WallMs(); }
  void PauseMs(unsigned milliseconds) override {
    if (pauses_++ == change_at_ && change) change();
    clock_.PauseMs(milliseconds);
  }
  std::function<void()> change;

 private:
  host::FakeClock& clock_;
  uint64_t change_at_;
  uint64_t pauses_ = 0;
};

// The table is looked up afresh for every chunk of accounts, under the
// chunk's lock, also when the home is given in capitals as the door has
// it: setdesk's new table, put in place by a rename during the pause of
// the second chunk's second account, holds for that whole chunk (its
// update comes after its pauses) and not for the first; a table gone is
// reported once, and the one read before is used.
TEST_F(DailyMaintenanceTest, ATableChangedDuringThePassHoldsFromTheNextChunk) {
  const size_t chunk = kAccountsPerChunk;
  struct Case {
    const char* what;
    std::function<void()> change;
    uint16_t first_chunk, second_chunk;  // balances of 55 after 10% interest
    size_t missing_reports;
  };
  const std::vector<Case> cases = {
      {"replaced by a rename with a maximum of 58",
       [&] {
         WriteBytes(home / "Limits.New", LimitsBytes({{100, 58, 9000}, {10, 58, 9000}}));
         std::filesystem::rename(home / "Limits.New", home / "Limits.Cfg");
       },
       60, 55, 0},
      {"removed", [&] { std::filesystem::remove(home / "Limits.Cfg"); }, 60, 60, 1},
  };
  std::vector<testing_support::Account> accounts;
  for (size_t i = 0; i < chunk + 2; ++i) accounts.push_back({"Caller " + std::to_string(i), 0, 55, 10, 7});
  for (const Case& c : cases) {
    WriteBytes(home / "Limits.Cfg", LimitsBytes({{100, 58, 9000}, {10, 1000, 9000}}));
    WriteBytes(home / "Tolvane.Dat", AccountBytes(accounts));
    output.clear();
    BoardChangingClock changing(clock, chunk + 1);
    changing.change = c.change;
    Door capitals(io, changing, random);
    std::string upper = home.path() + "/";
    for (char& ch : upper) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    capitals.state.HomeDirectory = upper;
    capitals.configuration = door.configuration;
    DailyMaintenance(capitals);
    for (size_t i = 0; i < accounts.size(); ++i) {
      EXPECT_EQ(U16(Record("Tolvane.Dat", 356, i), 339), i < chunk ? c.first_chunk : c.second_chunk)
          << c.what << ", account " << i;
      EXPECT_EQ(U16(Record("Tolvane.Dat", 356, i), 341), 0) << c.what << ", account " << i;
    }
    size_t reports = 0;
    for (size_t at = output.find("doesn't exist!"); at != std::string::npos; at = output.find("doesn't exist!", at + 1))
      ++reports;
    EXPECT_EQ(reports, c.missing_reports) << c.what << "\n" << output;
  }
}

// A clock whose pauses take no time, or less than the pass's 100 ms: the
// steady time moves on by the given step at each pause.
class ShortPauseClock final : public host::Clock {
 public:
  ShortPauseClock(host::FakeClock& clock, uint64_t step_ms) : clock_(clock), step_ms_(step_ms) {}
  host::DateTime Now() override { return clock_.Now(); }
  uint64_t MonotonicMs() override { return clock_.MonotonicMs(); }
  int64_t WallMs() override { return clock_.WallMs(); }
  void PauseMs(unsigned) override { clock_.AdvanceMs(step_ms_); }

 private:
  host::FakeClock& clock_;
  uint64_t step_ms_;
};

// A progress line due less than 50 ms after the last one shown is skipped;
// the last account is always shown, at a chunk's end or in its middle.
TEST_F(DailyMaintenanceTest, ProgressLinesCloserThan50MsAreSkippedButTheLastIsShown) {
  struct Case {
    uint64_t step_ms;
    size_t accounts;
    std::vector<size_t> shown;
  } cases[] = {
      {0, 5, {0, 4}},
      {30, 5, {0, 2, 4}},
      {50, 3, {0, 1, 2}},
      {0, kAccountsPerChunk, {0, kAccountsPerChunk - 1}},
      {0, kAccountsPerChunk + 1, {0, kAccountsPerChunk}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.step_ms) + " ms a pause, " + std::to_string(c.accounts) + " accounts");
    std::vector<testing_support::Account> accounts;
    for (size_t i = 0; i < c.accounts; ++i) accounts.push_back({"Caller " + std::to_string(i), 0, 55, 10, 7});
    WriteBytes(home / "Tolvane.Dat", AccountBytes(accounts));
    output.clear();
    ShortPauseClock fast(clock, c.step_ms);
    Door quick(io, fast, random);
    quick.state.HomeDirectory = door.state.HomeDirectory;
    quick.configuration = door.configuration;
    DailyMaintenance(quick);
    std::string lines;
    for (size_t i : c.shown) lines += "· Updating User Account : Caller " + std::to_string(i) + "\n";
    EXPECT_NE(output.find("Callers\n\n" + lines + "\n"), std::string::npos) << output;
    for (size_t i = 0; i < c.accounts; ++i) EXPECT_EQ(U16(Record("Tolvane.Dat", 356, i), 341), 0) << i;
  }
}

TEST(TransactionAcknowledged, ReadsTheIdentifierAtOffset674) {
  std::vector<uint8_t> r(678, 0);
  EXPECT_FALSE(TransactionAcknowledged(r));
  Put32(r, 674, 0xFFFFFFFFu);
  EXPECT_TRUE(TransactionAcknowledged(r));
  Put32(r, 674, 0x00FFFFFFu);
  EXPECT_FALSE(TransactionAcknowledged(r));
}

}  // namespace
}  // namespace door
