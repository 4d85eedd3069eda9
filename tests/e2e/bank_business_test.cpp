// The road of a deposit through the real door and the host simulator: a
// caller with 40 minutes deposits 10 minutes and withdraws 20 kbytes, then
// quits. faketime holds the clock still at 14:20:07, so however slow the
// run, it stays in one minute and only the first minute tick charges. The
// monotonic clock runs on, or no pause or poll timeout would ever end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank_business_fixture.h"
#include "support/fake_clock.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"

namespace bank_business_e2e {
namespace {

using testing_support::PtyProcess;
using testing_support::ReadBytes;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteBytes;

const std::string kBin = TOLVANE_BIN_DIR;

// NameHash: CRC-32 bit by bit, reflected polynomial, start 0xFFFFFFFF and
// no final inversion ("abc" gives 0xCADBBE3D).
uint32_t NameHash(const std::string& text) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : text) {
    crc ^= static_cast<unsigned char>(ch);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

TEST(BankBusinessEndToEnd, NameHashOfTheTestItself) { EXPECT_EQ(NameHash("abc"), 0xCADBBE3Du); }

TEST(BankBusinessEndToEnd, DepositTenMinutesWithdrawTwentyKbytesAndQuit) {
  TempDir board;
  const std::string home = board.path() + "/";
  const std::string drop = board / "node1";
  ASSERT_EQ(system(("mkdir -p '" + drop + "'").c_str()), 0);
  WriteBytes(home + "Tolvane.Cfg", ConfigurationBytes("01-05-2026", 0, 0));
  WriteBytes(home + "Limits.Cfg", LimitsBytes({{10, 500, 5000, 100, 1000, 1000, 100, 10}}));
  WriteBytes(home + "Tolvane.Dat", AccountBytes({{"Bob Jones", 7, 7, 10, 0}, {"Ann Smith", 100, 0, 10, 0}}));

  std::vector<std::pair<std::string, std::string>> env = testing_support::FakeClockEnvironment("2026-01-05 14:20:07");
  env.emplace_back("FAKETIME_DONT_FAKE_MONOTONIC", "1");
  PtyProcess door({.argv = {kBin + "/hostsim", "run", drop, "--name", "Ann Smith", "--minutes", "40", "--kbytes", "1000",
                            "--home", home, "--cwd", home},
                   .env = env,
                   .raw = true});
  ASSERT_TRUE(door.WaitForOutput("ransaction ", 15000)) << door.Output();
  size_t mark = door.Output().size();
  door.Write("d");
  ASSERT_TRUE(door.WaitForOutputSince(mark, "Kbytes : ", 5000));
  mark = door.Output().size();
  door.Write("t");
  ASSERT_TRUE(door.WaitForOutputSince(mark, "Available", 5000));
  mark = door.Output().size();
  door.Write("10\r");
  ASSERT_TRUE(door.WaitForOutputSince(mark, "ransaction ", 5000)) << door.Output();
  mark = door.Output().size();
  door.Write("w");
  ASSERT_TRUE(door.WaitForOutputSince(mark, "Kbytes : ", 5000));
  mark = door.Output().size();
  door.Write("k");
  ASSERT_TRUE(door.WaitForOutputSince(mark, "Available", 5000));
  mark = door.Output().size();
  door.Write("20\r");
  ASSERT_TRUE(door.WaitForOutputSince(mark, "ransaction ", 5000));
  door.Write("q");
  auto status = door.WaitForExit(20000);
  ASSERT_TRUE(status && status->exited) << door.Output();
  EXPECT_EQ(status->code, 0);

  // EXITINFO.BBS: the first tick's minute and the 10 deposited are gone;
  // the 20 kbytes came back.
  const std::vector<uint8_t> exit_info = ReadBytes(drop + "/EXITINFO.BBS");
  ASSERT_GE(exit_info.size(), 2363u);
  EXPECT_EQ(U16(exit_info, 1293), 29);                          // ExitTimeLeft
  EXPECT_EQ(static_cast<int16_t>(U16(exit_info, 721)), 11);     // ExitMinutesUsed, from 0
  EXPECT_EQ(U16(exit_info, 1305), 1020);                        // ExitKbytesLeft
  EXPECT_EQ(S32(exit_info, 717), -20);                          // ExitKbytesToday, from 0

  // The account: record 1, the other untouched.
  const std::vector<uint8_t> users = ReadBytes(home + "Tolvane.Dat");
  ASSERT_EQ(users.size(), 2 * 356u);
  EXPECT_EQ(Slice(users, 0, 356), AccountBytes({{"Bob Jones", 7, 7, 10, 0}}));
  const std::vector<uint8_t> ann = Slice(users, 356, 356);
  EXPECT_EQ(U16(ann, 337), 80);  // KbyteBalance
  EXPECT_EQ(U16(ann, 339), 10);  // TimeBalance
  EXPECT_EQ(U16(ann, 341), 0);   // KbytesDepositedToday
  EXPECT_EQ(U16(ann, 343), 20);  // KbytesWithdrawnToday
  EXPECT_EQ(U16(ann, 345), 10);  // TimeDepositedToday
  EXPECT_EQ(U16(ann, 347), 0);   // TimeWithdrawnToday

  // The bank book: the record of its creation and exactly two entries.
  const std::vector<uint8_t> book = ReadBytes(home + "BankBook.Dat");
  ASSERT_EQ(book.size(), 3 * 130u);
  const std::string header = "Tolvane v0.50  - BankBook Information";
  struct Entry {
    const char* action;
    uint16_t dk, wk, dt, wt, kbal, tbal;
  } entries[] = {{"DEP-T", 0, 0, 10, 0, 0, 10}, {"WD-K", 0, 20, 0, 0, 80, 0}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(entries[i].action);
    const std::vector<uint8_t> e = Slice(book, (i + 1) * 130, 130);
    EXPECT_EQ(std::string(e.begin(), e.begin() + 37), header);
    EXPECT_EQ(e[80], 0x1A);
    EXPECT_EQ(static_cast<uint32_t>(S32(e, 81)), NameHash("ANN SMITH"));
    EXPECT_EQ(U16(e, 85), entries[i].dk);
    EXPECT_EQ(U16(e, 87), entries[i].wk);
    EXPECT_EQ(U16(e, 89), entries[i].dt);
    EXPECT_EQ(U16(e, 91), entries[i].wt);
    EXPECT_EQ(U16(e, 93), entries[i].kbal);
    EXPECT_EQ(U16(e, 95), entries[i].tbal);
    EXPECT_EQ(Counted(e, 97), entries[i].action);
    EXPECT_EQ(Counted(e, 108), "05-Jan");
    EXPECT_EQ(Counted(e, 119), "14:20:07");
  }

  // The log: the two lines with the amounts as typed.
  const std::string log = ReadText(home + "TOLVANE.LOG");
  EXPECT_NE(log.find(" - Ann Smith deposited 10 minutes.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" - Ann Smith withdrew 20 kbytes.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("> 05-Jan 14:20:"), std::string::npos);
}

}  // namespace
}  // namespace bank_business_e2e
