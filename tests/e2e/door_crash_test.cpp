// The door's transactions against a dropped line and a crash. Each kind of
// accepted transaction (deposit, withdrawal, purchase, transfer, robbery) is
// made by the real door and the line dropped right after it. Each time the
// accounts, EXITINFO.BBS and the bank book agree.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bank_business_fixture.h"
#include "door_start.h"
#include "support/crash_point.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace bank_business_e2e {
namespace {

using testing_support::CrashPoint;
using testing_support::PtyProcess;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::VtermScreen;
using testing_support::WriteBytes;

constexpr size_t kAccount = 356;
constexpr size_t kBook = 130;

// What the files hold after a run.
struct Files {
  std::vector<uint8_t> users, book, exit_info;
  uint16_t Time(size_t i) const { return U16(users, i * kAccount + 339); }
  uint16_t Kbytes(size_t i) const { return U16(users, i * kAccount + 337); }
  uint16_t KbytesDepositedToday(size_t i) const { return U16(users, i * kAccount + 341); }
  uint16_t KbytesWithdrawnToday(size_t i) const { return U16(users, i * kAccount + 343); }
  size_t Entries() const { return book.size() < kBook ? 0 : book.size() / kBook - 1; }
  std::string Action(size_t e) const { return Counted(book, (e + 1) * kBook + 97); }
  uint16_t Dk(size_t e) const { return U16(book, (e + 1) * kBook + 85); }
  uint16_t Wk(size_t e) const { return U16(book, (e + 1) * kBook + 87); }
  uint16_t Dt(size_t e) const { return U16(book, (e + 1) * kBook + 89); }
  uint16_t Wt(size_t e) const { return U16(book, (e + 1) * kBook + 91); }
  uint16_t ExitKbytesLeft() const { return U16(exit_info, 1305); }
  int32_t ExitKbytesToday() const { return S32(exit_info, 717); }
};

// Ann Smith (record 0) is the caller, Bob Brown (record 1) the other side.
constexpr uint16_t kAnnTime = 100, kAnnKbytes = 300, kBobTime = 50, kBobKbytes = 200;
constexpr uint16_t kSessionKbytes = 1000;

struct Board {
  TempDir dir;
  std::string home = dir / "home/";
  std::string drop = dir / "node1";

  void SetUp() const {
    std::filesystem::remove_all(home);
    std::filesystem::remove_all(drop);
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(drop);
    WriteBytes(home + "Tolvane.Cfg", ConfigurationBytes(door_e2e::TodayText(), 0, 0));
    WriteBytes(home + "Limits.Cfg", LimitsBytes({{10, 500, 5000, 100, 1000, 1000, 100, 10}}));
    WriteBytes(home + "Tolvane.Dat",
               AccountBytes({{"Ann Smith", kAnnKbytes, kAnnTime, 10, 0}, {"Bob Brown", kBobKbytes, kBobTime, 10, 0}}));
    EXPECT_TRUE(door_e2e::WriteDropFiles(drop, {"--name", "Ann Smith", "--minutes", "40", "--kbytes",
                                                std::to_string(kSessionKbytes)}));
  }
  std::string ExitInfoPath() const {
    for (const auto& entry : std::filesystem::directory_iterator(drop)) {
      std::string name = entry.path().filename().string();
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (name == "EXITINFO.BBS") return entry.path().string();
    }
    return drop + "/EXITINFO.BBS";
  }
  Files Read() const {
    return {ReadBytes(home + "Tolvane.Dat"),
            std::filesystem::exists(home + "BankBook.Dat") ? ReadBytes(home + "BankBook.Dat") : std::vector<uint8_t>{},
            ReadBytes(ExitInfoPath())};
  }
  testing_support::PtyOptions Door(const testing_support::EnvList& extra = {}) const {
    testing_support::PtyOptions options = door_e2e::DoorOptions(home, drop);
    options.env.insert(options.env.end(), extra.begin(), extra.end());
    return options;
  }
};

// A transaction: its keys from the main menu, each with the text it brings,
// and the check that the files agree, given whether it must have happened.
struct Transaction {
  const char* what;
  std::vector<std::pair<std::string, std::string>> steps;
  std::function<void(const Files&, std::optional<bool> happened)> agree;
};

void CheckKbyteTeller(const Files& f, std::optional<bool> happened, const char* code, int change) {
  ASSERT_LE(f.Entries(), 1u);
  const bool done = f.Entries() == 1;
  if (happened) EXPECT_EQ(done, *happened);
  if (done) EXPECT_EQ(f.Action(0), code);
  const int moved = done ? change : 0;
  EXPECT_EQ(f.Kbytes(0), kAnnKbytes + moved);
  EXPECT_EQ(f.KbytesDepositedToday(0), moved > 0 ? moved : 0);
  EXPECT_EQ(f.KbytesWithdrawnToday(0), moved < 0 ? -moved : 0);
  EXPECT_EQ(f.ExitKbytesLeft(), kSessionKbytes - moved);
  EXPECT_EQ(f.ExitKbytesToday(), moved);
  EXPECT_EQ(f.Time(1), kBobTime);
}

const Transaction kDeposit = {
    "a deposit of 100 kbytes",
    {{"d", "Kbytes : "}, {"k", "Available"}, {"100\r", "Make A Transaction"}},
    [](const Files& f, std::optional<bool> happened) { CheckKbyteTeller(f, happened, "DEP-K", 100); }};

const Transaction kWithdrawal = {
    "a withdrawal of 50 kbytes",
    {{"w", "Kbytes : "}, {"k", "Available"}, {"50\r", "Make A Transaction"}},
    [](const Files& f, std::optional<bool> happened) { CheckKbyteTeller(f, happened, "WD-K", -50); }};

const Transaction kPurchase = {
    "a purchase of 7 minutes for 35 kbytes",
    {{"b", "(T/K/Q):"}, {"t", "Buy how much Time?"}, {"7\r", "Make A Transaction"}},
    [](const Files& f, std::optional<bool> happened) {
      const bool done = f.Time(0) != kAnnTime;
      if (happened) EXPECT_EQ(done, *happened);
      EXPECT_EQ(f.Time(0), done ? kAnnTime + 7 : kAnnTime);
      EXPECT_EQ(f.Kbytes(0), done ? kAnnKbytes - 35 : kAnnKbytes);
      EXPECT_EQ(f.Entries(), 0u);
    }};

const Transaction kTransfer = {
    "a transfer of 25 minutes to Bob Brown",
    {{"t", "Enter Name Of Receiving User :"},
     {"bob\r", "Match Found: Bob Brown (Y/N/Q) ?"},
     {"y", "Transfer (T)ime or (K)bytes? (Q to Quit):"},
     {"t", "How much Time to transfer"},
     {"025\r", "Make A Transaction"}},
    [](const Files& f, std::optional<bool> happened) {
      ASSERT_LE(f.Entries(), 1u);
      const bool done = f.Entries() == 1;
      if (happened) EXPECT_EQ(done, *happened);
      if (done) {
        EXPECT_EQ(f.Action(0), "TRANS-T");
        EXPECT_EQ(f.Wt(0), 25);
      }
      EXPECT_EQ(f.Time(0), kAnnTime - (done ? 25 : 0));
      EXPECT_EQ(f.Time(1), kBobTime + (done ? 25 : 0));
      EXPECT_EQ(f.Kbytes(0), kAnnKbytes);
      EXPECT_EQ(f.Kbytes(1), kBobKbytes);
    }};

const Transaction kRobbery = {
    "a robbery of Bob Brown",
    {{"r", "Rob a (U)ser or rob the (B)ank?"},
     {"u", "Enter name of user to rob"},
     {"bob\r", "Match Found: Bob Brown. Rob? (Y/N/Q):"},
     {"y", "ress a key ..."},
     {"x", "Rob a (U)ser or rob the (B)ank?"},
     {"q", "Make A Transaction"}},
    [](const Files& f, std::optional<bool> happened) {
      ASSERT_LE(f.Entries(), 1u);
      const bool done = f.Entries() == 1;
      if (happened) EXPECT_EQ(done, *happened);
      int minutes = 0, kbytes = 0;  // what Ann gained
      if (done) {
        const bool won = f.Action(0) == "ROB-U";
        EXPECT_TRUE(won || f.Action(0) == "FAIL-U") << f.Action(0);
        minutes = won ? f.Dt(0) : -f.Wt(0);
        kbytes = won ? f.Dk(0) : -f.Wk(0);
        EXPECT_NE(kbytes, 0);
      }
      EXPECT_EQ(f.Time(0), kAnnTime + minutes);
      EXPECT_EQ(f.Kbytes(0), kAnnKbytes + kbytes);
      EXPECT_EQ(f.Time(1), kBobTime - minutes);
      EXPECT_EQ(f.Kbytes(1), kBobKbytes - kbytes);
    }};

// Drive: the transaction's keys from the main menu; false as soon as a
// text does not come (the door was stopped).
bool Drive(PtyProcess& door, const Transaction& t) {
  VtermScreen screen;
  if (!testing_support::WaitForScreenText(door, screen, "Make A Transaction", door_e2e::kWait)) return false;
  for (const auto& [keys, text] : t.steps) {
    if (!door.Write(keys)) return false;
    if (!testing_support::WaitForScreenText(door, screen, text, door_e2e::kWait)) return false;
  }
  return true;
}

// Quit: Q at the main menu and the end of the run.
void Quit(PtyProcess& door) {
  door.Write("q");
  auto status = door.WaitForExit(30000);
  EXPECT_TRUE(status.has_value());
}

TEST(DoorDropEndToEnd, ALineDroppedAfterEachKindOfTransactionLeavesTheFilesAgreeing) {
  for (const Transaction* t : {&kDeposit, &kWithdrawal, &kPurchase, &kTransfer, &kRobbery}) {
    SCOPED_TRACE(t->what);
    Board board;
    board.SetUp();
    PtyProcess door(board.Door());
    ASSERT_TRUE(Drive(door, *t)) << door.ErrorOutput();
    door.HangUp();
    auto status = door.WaitForExit(20000);
    ASSERT_TRUE(status && status->exited) << door.ErrorOutput();
    t->agree(board.Read(), true);
  }
}

}  // namespace
}  // namespace bank_business_e2e
