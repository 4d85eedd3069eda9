#pragma once
// BetweenCallersTest: a door session for the screens that reach other
// callers (messages, transfers, robbery): a scripted remote caller on a fake
// clock, an account file, the bank book, the activity log, a limits table on
// file for levels 10 and 20, and a random source whose draws each robbery
// attempt scripts. What the caller sees is read back through libvterm; the
// files are read back from their bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bank_screen_fixture.h"
#include "door/door.h"
#include "door/rules/random.h"
#include "records/limits_file.h"
#include "records/message_record.h"
#include "records/user_file.h"

namespace door::between_callers_test {

using bank_screen_test::CountedAt;
using bank_screen_test::Monday;
using bank_screen_test::ScreenConfiguration;
using bank_screen_test::U16At;

// RollScript: each Seed starts the next scripted attempt, whose draws come
// out in order (the roll's r(99), then minutes, then kbytes); draws before
// the first seed or past an attempt's script (the rule lines' sparkle) are
// 0. It keeps every seed, every range an attempt drew from, and runs
// on_seed first, for what another node does just before an attempt.
class RollScript final : public RandomSource {
 public:
  void AddAttempt(std::vector<uint32_t> draws) { attempts_.push_back(std::move(draws)); }
  void Seed(uint32_t seed) override {
    seeds.push_back(seed);
    if (on_seed) on_seed();
    current_.clear();
    if (!attempts_.empty()) {
      current_.assign(attempts_.front().begin(), attempts_.front().end());
      attempts_.pop_front();
    }
  }
  uint32_t Below(uint32_t n) override {
    if (current_.empty()) return 0;
    uint32_t d = current_.front();
    current_.pop_front();
    asked.push_back(n);
    EXPECT_TRUE(n == 0 ? d == 0 : d < n) << d << " is not a draw below " << n;
    return d;
  }
  bool all_used() const { return attempts_.empty() && current_.empty(); }

  std::vector<uint32_t> seeds;
  std::vector<uint32_t> asked;
  std::function<void()> on_seed;

 private:
  std::deque<std::vector<uint32_t>> attempts_;
  std::deque<uint32_t> current_;
};

inline records::LimitsEntry LimitsEntryFor(int32_t level, uint16_t max_time, uint16_t max_kbytes) {
  records::LimitsEntry e;
  e.SecurityLevel = level;
  e.MaxTimeBalance = max_time;
  e.MaxKbyteBalance = max_kbytes;
  e.MaxTimeDepositPerDay = 100;
  e.MaxKbyteDepositPerDay = 1000;
  e.MaxTimeWithdrawalPerDay = 100;
  e.MaxKbyteWithdrawalPerDay = 1000;
  e.BlockCost = 10;
  return e;
}

// A bank book entry as read straight from the file's bytes.
struct BookEntry {
  std::string action;
  uint16_t dk, wk, dt, wt, kbal, tbal;
  uint32_t owner_hash;
  friend bool operator==(const BookEntry&, const BookEntry&) = default;
};
inline void PrintTo(const BookEntry& e, std::ostream* os) {
  *os << "{" << e.action << " Dk " << e.dk << " Wk " << e.wk << " Dt " << e.dt << " Wt " << e.wt << " KBal "
      << e.kbal << " TBal " << e.tbal << " hash " << std::hex << e.owner_hash << std::dec << "}";
}

class BetweenCallersTest : public bank_screen_test::ScreenSessionTest<RollScript> {
 public:
  // Name hashes of the names in capitals (CRC-32, reflected 0xEDB88320, no
  // final inversion), worked out apart from the code under test: zlib's
  // CRC-32 with its final inversion undone ("abc" gives 0xCADBBE3D).
  static constexpr uint32_t kAnnSmithHash = 0x30C6F59E;
  static constexpr uint32_t kBobBrownHash = 0x9178D00E;
  static constexpr uint32_t kCarlSmithHash = 0xFC4300A8;
  static constexpr uint32_t kDanOtherHash = 0x840970B6;

  BetweenCallersTest() {
    door.configuration.RobSuccessRate = 33;
    door.configuration.RobAttemptLimit = 3;
    records::LimitsTable table{};
    table[0] = LimitsEntryFor(20, 2000, 9000);
    table[1] = LimitsEntryFor(10, 500, 5000);
    records::WriteLimitsTable(home / "Limits.Cfg", table);
    door.state.SessionLimits = Level10();
  }

  // Everything is public, so that a table of cases can run each case on a
  // FreshBoard of its own (a hang-up ends a scripted caller for good).
  static records::SessionLimits Level10() { return LimitsEntryFor(10, 500, 5000).Limits(); }

  std::string MessagePath() const { return home / "BankMsg.Dat"; }

  static records::UserAccount Account(const std::string& name, uint16_t time, uint16_t kbytes, uint16_t level = 10,
                                      bool robbery = true) {
    records::UserAccount a = records::NewDoorAccount(name, level, robbery);
    a.TimeBalance = time;
    a.KbyteBalance = kbytes;
    return a;
  }

  // OpenFiles: the account file with the accounts in order (the caller's is
  // the first named kCaller), and the bank book (its record 0 written).
  void OpenFiles(const std::vector<records::UserAccount>& accounts) {
    door.bank_book.reset();
    std::remove(BankBookPath().c_str());
    door.user_file = host::RecordFile::Create(UserPath(), records::UserAccount::kSize);
    bool found = false;
    for (const records::UserAccount& a : accounts) {
      uint64_t n = records::AppendAccount(door.user_file, a);
      if (!found && a.UserName.str() == kCaller) {
        door.state.CurrentAccountIndex = n;
        found = true;
      }
    }
    door.account = records::ReadAccount(door.user_file, door.state.CurrentAccountIndex);
    door.account_base = door.account;
    door.bank_book = records::BankBook::Open(BankBookPath(), kCaller, clock.Now());
  }

  // OnFile: an account as another program reads it now.
  records::UserAccount OnFile(uint64_t index) const {
    host::RecordFile f = records::OpenUserFile(UserPath());
    return records::ReadAccount(f, index);
  }
  // ChangeOnFile: what another node does to an account meanwhile.
  void ChangeOnFile(uint64_t index, const std::function<void(records::UserAccount&)>& change) const {
    host::RecordFile f = records::OpenUserFile(UserPath());
    records::UpdateAccount(f, index, change);
  }

  // ShownRows: every row text the caller's terminal showed, in the order
  // shown, as libvterm draws the output. It is fed up to each line feed and
  // each ANSI sequence other than a colour change (the points where a row
  // can be scrolled away, cleared or written over), and a row is noted
  // whenever its text has changed. So a text written in several colours and
  // later cleared or scrolled away is still found whole.
  std::vector<std::string> ShownRows() const {
    const std::string& out = caller.output();
    auto breaks_before = [&out](size_t at) {
      if (out[at] == '\n') return true;
      if (out[at] != '\x1b') return false;
      size_t end = at + 1;
      if (end < out.size() && out[end] == '[')
        while (++end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E)) {
        }
      return !(end < out.size() && out[end] == 'm');
    };
    testing_support::VtermScreen terminal;
    std::map<int, std::string> last;  // by row
    std::vector<std::string> shown;
    for (size_t from = 0; from < out.size();) {
      size_t to = from + 1;
      while (to < out.size() && !breaks_before(to)) ++to;
      terminal.Feed(std::string_view(out).substr(from, to - from));
      for (int row = 1; row <= terminal.rows(); ++row) {
        std::string text = terminal.RowCp437(row);
        if (text == last[row]) continue;
        last[row] = text;
        if (!text.empty()) shown.push_back(text);
      }
      from = to;
    }
    return shown;
  }
  // FirstShown: the place in ShownRows of the first row that held the text,
  // or -1 when no row ever did.
  int FirstShown(std::string_view text) const {
    const std::vector<std::string> rows = ShownRows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  }

  std::vector<BookEntry> BankBookEntries() const {
    std::vector<uint8_t> b = testing_support::ReadBytes(BankBookPath());
    std::vector<BookEntry> entries;
    for (size_t at = 130; at + 130 <= b.size(); at += 130) {
      entries.push_back({CountedAt(b, at + 97), U16At(b, at + 85), U16At(b, at + 87), U16At(b, at + 89),
                         U16At(b, at + 91), U16At(b, at + 93), U16At(b, at + 95), testing_support::U32(b, at + 81)});
    }
    return entries;
  }

  // Messages as read straight from BankMsg.Dat's bytes.
  struct Message {
    uint8_t read_flag;
    uint32_t recipient_hash;
    std::string sender, line1, line2, line3;
  };
  std::vector<Message> MessagesOnFile() const {
    std::vector<uint8_t> b = testing_support::ReadBytes(MessagePath());
    std::vector<Message> messages;
    for (size_t at = 0; at + 370 <= b.size(); at += 370) {
      messages.push_back({b[at + 81], testing_support::U32(b, at + 82), CountedAt(b, at + 86), CountedAt(b, at + 127), CountedAt(b, at + 208),
                          CountedAt(b, at + 289)});
    }
    return messages;
  }
};

// FreshBoard: the same session as an object of its own, one for each case.
class FreshBoard final : public BetweenCallersTest {
  void TestBody() override {}
};

}  // namespace door::between_callers_test
