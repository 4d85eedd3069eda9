// The door's transactions against a dropped line and a crash. Each kind of
// accepted transaction (deposit, withdrawal, purchase, transfer, robbery) is
// made by the real door and the line dropped right after it; then a
// deposit, a local transfer and a robbery are stopped at each of the door's
// file-changing steps in turn, and the door run again to its end. Each time
// the accounts, EXITINFO.BBS and the bank book agree: the whole transaction
// or none of it.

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
  std::string ExitInfoPath() const { return door_e2e::DropFilePath(drop, "EXITINFO.BBS"); }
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
  if (happened) {
    EXPECT_EQ(done, *happened);
  }
  if (done) {
    EXPECT_EQ(f.Action(0), code);
  }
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
      if (happened) {
        EXPECT_EQ(done, *happened);
      }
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
      if (happened) {
        EXPECT_EQ(done, *happened);
      }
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
      if (happened) {
        EXPECT_EQ(done, *happened);
      }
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

// ToMainMenu: the door's way to its main menu, past the waiting-messages
// screen that a messages file (a notice journalled for Bob) brings.
bool ToMainMenu(PtyProcess& door, VtermScreen& screen) {
  auto there = [](const VtermScreen& s) {
    return testing_support::ScreenContains(s, "Make A Transaction") ||
           testing_support::ScreenContains(s, "Press A Key To Continue");
  };
  if (!testing_support::WaitForScreen(door, screen, there, door_e2e::kWait)) return false;
  if (testing_support::ScreenContains(screen, "Make A Transaction")) return true;
  return door.Write("x") && testing_support::WaitForScreenText(door, screen, "Make A Transaction", door_e2e::kWait);
}

// Drive: the transaction's keys from the main menu; false as soon as a
// text does not come (the door was stopped).
bool Keys(PtyProcess& door, VtermScreen& screen, const Transaction& t) {
  for (const auto& [keys, text] : t.steps) {
    if (!door.Write(keys)) return false;
    if (!testing_support::WaitForScreenText(door, screen, text, door_e2e::kWait)) return false;
  }
  return true;
}

bool Drive(PtyProcess& door, const Transaction& t) {
  VtermScreen screen;
  return ToMainMenu(door, screen) && Keys(door, screen, t);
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

// WalkCrashPoints: the door stopped before each file-changing step that the
// transaction makes, in turn (the steps of start-up before it are counted
// on a first run and not stopped at), then started again and quit; the
// files must agree every time. Returns the number of stops tried.
long WalkCrashPoints(const Transaction& t) {
  TempDir scratch;
  CrashPoint cp(scratch.path());
  Board board;
  board.SetUp();
  long first = 0, last = 0;
  {
    PtyProcess door(board.Door(cp.Env(0, {board.home, board.drop})));
    VtermScreen screen;
    EXPECT_TRUE(ToMainMenu(door, screen)) << screen.Dump();
    first = cp.Steps() + 1;
    EXPECT_TRUE(Keys(door, screen, t)) << screen.Dump();
    last = cp.Steps();
    Quit(door);
  }
  EXPECT_LT(first, last);
  long stops = 0;
  for (long n = first; n <= last; ++n) {
    SCOPED_TRACE("stopped before step " + std::to_string(n));
    board.SetUp();
    {
      PtyProcess door(board.Door(cp.Env(n, {board.home, board.drop})));
      if (Drive(door, t)) door.Write("q");
      door.WaitForExit(30000);
    }
    EXPECT_TRUE(cp.Stopped());
    if (!cp.Stopped()) break;
    ++stops;
    // The next start of the door finishes what the stop left.
    PtyProcess again(board.Door());
    VtermScreen screen;
    EXPECT_TRUE(ToMainMenu(again, screen)) << screen.Dump() << again.ErrorOutput();
    Quit(again);
    t.agree(board.Read(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(board.home + "Tolvane.Jnl"));
    EXPECT_FALSE(std::filesystem::exists(board.home + "Tolvane.Jnl.~jn"));
    if (testing::Test::HasFailure()) break;  // one stop point shown is enough
  }
  std::cout << t.what << ": crash points tried: " << stops << "\n";
  return stops;
}

TEST(DoorCrashEndToEnd, EachStopOfADepositIsAllOrNothing) { EXPECT_GT(WalkCrashPoints(kDeposit), 2); }
TEST(DoorCrashEndToEnd, EachStopOfALocalTransferIsAllOrNothing) { EXPECT_GT(WalkCrashPoints(kTransfer), 2); }
TEST(DoorCrashEndToEnd, EachStopOfARobberyIsAllOrNothing) { EXPECT_GT(WalkCrashPoints(kRobbery), 2); }

}  // namespace
}  // namespace bank_business_e2e
