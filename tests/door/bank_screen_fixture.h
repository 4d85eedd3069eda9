#pragma once
// BankScreenTest: a door session in a temporary home directory for the
// screen tests of the bank's business: a scripted remote caller on a fake
// clock, an account file, the bank book, the activity log and the caller's
// limits. What the caller sees is read back through libvterm.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "door/door.h"
#include "door/rules/random.h"
#include "doorkit/scripted_caller.h"
#include "host/clock.h"
#include "host/exit.h"
#include "records/activity_log.h"
#include "records/bank_book.h"
#include "records/configuration.h"
#include "records/user_file.h"
#include "support/date_time.h"
#include "support/record_bytes.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace door::bank_screen_test {

inline host::DateTime Monday() { return testing_support::Moment(2026, 1, 5, 14, 20, 7); }

// Distinct colours, so that every check names one role.
inline records::ConfigurationRecord ScreenConfiguration() {
  records::ConfigurationRecord c = records::DefaultConfiguration(Monday());
  c.ColorLinesDark = 1;
  c.ColorLinesLight = 9;
  c.ColorHeaderText = 14;
  c.ColorHeaderBackground = 4;
  c.ColorFillCharacter = 5;
  c.ColorNumbers = 10;
  c.ColorInformationText = 7;
  c.ColorMenuOptionText = 11;
  c.ColorHotKeys = 12;
  c.FillCharacter = '*';
  // No spinner and so no minute tick: the session figures change only by
  // what the screen under test does.
  c.FlashingPrompts = 0;
  return c;
}

inline uint16_t U16At(const std::vector<uint8_t>& b, size_t at) { return testing_support::U16(b, at); }
// CountedAt: a counted string's text read straight from the bytes.
inline std::string CountedAt(const std::vector<uint8_t>& b, size_t at) { return testing_support::Counted(b, at); }

inline records::UserAccount TestAccount(const std::string& name, uint16_t time = 0, uint16_t kbytes = 0) {
  records::UserAccount a = records::NewDoorAccount(name, 10, true);
  a.TimeBalance = time;
  a.KbyteBalance = kbytes;
  return a;
}

// ScreenSessionTest: what every screen test's session is, whatever the
// screen: the door in a temporary home directory, its activity log open, a
// scripted caller on the fake clock and libvterm to read the caller's
// terminal. Fixtures differ in their random source, so its type is a
// parameter and the fixture passes what it is built from.
template <typename Random>
class ScreenSessionTest : public ::testing::Test {
 public:
  static constexpr const char* kCaller = "Ann Smith";

  template <typename... RandomArgs>
  explicit ScreenSessionTest(RandomArgs&&... random_args) : random(std::forward<RandomArgs>(random_args)...) {
    door.configuration = ScreenConfiguration();
    door.state.HomeDirectory = home.path() + "/";
    door.state.CallerName = kCaller;
    door.state.PortNumber = 1;
    doorkit::StartParameters p;
    p.port = 1;
    p.speed = 38400;
    p.caller_name = kCaller;
    p.minutes_left = 60;
    io.Start(p);
    door.log.emplace();
    EXPECT_EQ(door.log->Open(LogPath(), clock.Now()), records::ActivityLog::OpenResult::kOpened);
  }

  std::string LogPath() const { return home / "TOLVANE.LOG"; }
  std::string UserPath() const { return home / "Tolvane.Dat"; }
  std::string BankBookPath() const { return home / "BankBook.Dat"; }

  // Run: the screen under test; true when it returned normally, false when
  // the script ran out (the caller hung up) while it still waited.
  template <typename Screen>
  bool Run(Screen screen) {
    try {
      screen(door);
      return true;
    } catch (const host::ProgramExit&) {
      return false;
    }
  }

  testing_support::VtermScreen& Screen() {
    vterm.Feed(caller.output().substr(fed));
    fed = caller.output().size();
    return vterm;
  }
  std::string Row(int row) { return Screen().RowCp437(row); }
  int Foreground(int row, int column) { return Screen().ColourAt(row, column).foreground; }
  int Background(int row, int column) { return Screen().ColourAt(row, column).background; }
  std::string LogText() const { return testing_support::ReadText(LogPath()); }

  testing_support::TempDir home;
  host::FakeClock clock{Monday()};
  doorkit::ScriptedCaller caller{clock};
  doorkit::DoorIo io{clock, caller.Opener()};
  Random random;
  Door door{io, clock, random};
  testing_support::VtermScreen vterm;
  size_t fed = 0;
};

class BankScreenTest : public ScreenSessionTest<UniformRandom> {
 public:
  BankScreenTest() : ScreenSessionTest<UniformRandom>(7u) {
    SetSession(60, 1000);
    records::SessionLimits& l = door.state.SessionLimits;
    l.MaxTimeBalance = 500;
    l.MaxKbyteBalance = 5000;
    l.MaxTimeDepositPerDay = 100;
    l.MaxKbyteDepositPerDay = 1000;
    l.MaxTimeWithdrawalPerDay = 100;
    l.MaxKbyteWithdrawalPerDay = 1000;
    l.BlockCost = 10;
  }

 protected:
  void SetSession(uint16_t minutes, uint16_t kbytes) {
    door.state.SessionTimeLeft = minutes;
    door.state.SessionKbytesLeft = kbytes;
    door.exit_info.SetExitTimeLeft(minutes);
    door.exit_info.SetExitKbytesLeft(kbytes);
  }

  // OpenFiles: the account file with the given accounts (the caller's is
  // the one named kCaller, or the first), and the bank book.
  void OpenFiles(std::vector<records::UserAccount> accounts) {
    door.user_file = host::RecordFile::Create(UserPath(), records::UserAccount::kSize);
    uint64_t caller_index = 0;
    for (size_t i = 0; i < accounts.size(); ++i) {
      uint64_t n = records::AppendAccount(door.user_file, accounts[i]);
      if (records::SameUserName(accounts[i].UserName.str(), kCaller)) caller_index = n;
    }
    door.state.CurrentAccountIndex = caller_index;
    door.account = records::ReadAccount(door.user_file, caller_index);
    door.account_base = door.account;
    door.bank_book = records::BankBook::Open(BankBookPath(), kCaller, clock.Now());
  }

  static records::UserAccount Account(const std::string& name, uint16_t time = 0, uint16_t kbytes = 0) {
    return TestAccount(name, time, kbytes);
  }

  std::vector<uint8_t> BankBookBytes() const { return testing_support::ReadBytes(BankBookPath()); }
};

}  // namespace door::bank_screen_test
