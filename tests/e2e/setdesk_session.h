#pragma once
// SetdeskSession: the real setdesk on a pseudo-terminal in a board
// directory, its screen read back through libvterm, keys sent as a
// terminal sends them.

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "screen/key_decoder.h"
#include "support/pty_process.h"
#include "support/record_bytes.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace setdesk_test {

inline const std::string kSetdesk = std::string(TOLVANE_BIN_DIR) + "/setdesk";

// Keys as a UTF-8 xterm sends them.
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kCtrlY = "\x19";

class SetdeskSession {
 public:
  // launcher: words put before setdesk's path (a program that starts it,
  // such as setpriv).
  explicit SetdeskSession(const std::string& dir, std::vector<std::pair<std::string, std::string>> env = {},
                          std::vector<std::string> unset = {"RA"}, bool separate_stderr = true,
                          std::vector<std::string> launcher = {})
      : process_({.argv = WithLauncher(std::move(launcher)), .env = std::move(env), .unset_env = std::move(unset),
                  .working_directory = dir, .separate_stderr = separate_stderr}) {}

  // Keys: sends the bytes and lets the program take them.
  void Keys(std::string_view bytes) {
    const uint64_t read_before = process_.BytesRead();
    ASSERT_TRUE(process_.Write(bytes));
    Settle(read_before, bytes.size());
  }
  // Retype: the field emptied (Ctrl-Y), the text typed and taken (Enter).
  void Retype(std::string_view text) {
    Keys(kCtrlY);
    Keys(text);
    Keys(kEnter);
  }
  // Esc: a lone ESC. The program has settled only once the decoder's wait
  // for the rest of a sequence has run out, so the next key is not taken
  // for that rest.
  void Esc() { Keys("\x1b"); }
  // WaitFor: true once some row of the screen shows the text (UTF-8).
  bool WaitFor(std::string_view text, int timeout_ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      Pump(20);
      if (ScreenHas(text)) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
    }
  }
  bool ScreenHas(std::string_view text) const {
    for (int r = 1; r <= 25; ++r)
      if (screen_.RowText(r).find(text) != std::string::npos) return true;
    return false;
  }
  // RowWith: the first row that shows the text, or 0.
  int RowWith(std::string_view text) const {
    for (int r = 1; r <= 25; ++r)
      if (screen_.RowText(r).find(text) != std::string::npos) return r;
    return 0;
  }
  std::string Row(int row) const { return screen_.RowText(row); }
  std::string Dump() const {
    std::string d;
    for (int r = 1; r <= 25; ++r) d += screen_.RowText(r) + "\n";
    return d;
  }
  const testing_support::VtermScreen& screen() const { return screen_; }
  testing_support::PtyProcess& process() { return process_; }

  // Finish: waits for the program to end and gives its exit code.
  int Finish(int timeout_ms = 5000) {
    auto status = process_.WaitForExit(timeout_ms);
    screen_.FeedUtf8(process_.TakeOutput());
    if (!status || !status->exited) return -1;
    return status->code;
  }

 private:
  void Pump(int ms) {
    process_.ReadFor(ms);
    screen_.FeedUtf8(process_.TakeOutput());
  }
  // Settle: waits until the program has taken the keys and acted on them,
  // its screen drawn.
  void Settle(uint64_t read_before, size_t sent) {
    EXPECT_TRUE(process_.WaitUntilSettled(read_before, sent, screen::kEscapeTimeoutMs, 10000))
        << "setdesk never settled after the keys";
    screen_.FeedUtf8(process_.TakeOutput());
  }

  static std::vector<std::string> WithLauncher(std::vector<std::string> launcher) {
    launcher.push_back(kSetdesk);
    return launcher;
  }

  testing_support::PtyProcess process_;
  testing_support::VtermScreen screen_;
};

// Started: setdesk is up, with the File pull-down that opens at once.
inline void Started(SetdeskSession& s) { ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump(); }

// ---- Shared steps of the setdesk tests ------------------------------------

inline uint32_t Level(const std::vector<uint8_t>& table, size_t entry) {
  return testing_support::U32(table, entry * 103 + 99);
}

// EditLimitsRow: from the list, the row (1-based, from the highlight on
// row 1), a level and then Enter through the other seven columns.
inline void EditLimitsRow(SetdeskSession& s, int row, const std::string& level, const std::string& time_balance = "") {
  for (int i = 1; i < row; ++i) s.Keys(kDown);
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("Enter User Security Level")) << s.Dump();
  s.Retype(level);
  for (int column = 2; column <= 8; ++column) {
    if (column == 2 && !time_balance.empty()) {
      ASSERT_TRUE(s.WaitFor("Enter Maximum Account Time Balance")) << s.Dump();
      s.Keys(kCtrlY);
      s.Keys(time_balance);
    }
    s.Keys(kEnter);
  }
  ASSERT_TRUE(s.WaitFor("Edit User Limits Configuration - NOTE: You Must Define Max & Min Limits")) << s.Dump();
}

inline void OpenLimitsManager(SetdeskSession& s) {
  Started(s);
  for (int i = 0; i < 3; ++i) s.Keys(kDown);
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("Sec     MTime   MKbyte  MTDep   MKDep   MTWd    MKWd    COST")) << s.Dump();
}

// A user record laid out by hand: header, mark, name, balances, level, rob.
inline std::vector<uint8_t> Account(const std::string& name, uint8_t mark, uint16_t kbytes = 0, uint16_t minutes = 0,
                             uint16_t level = 10, uint8_t rob = 1) {
  std::vector<uint8_t> b(356, 0);
  std::string header = "Tolvane v0.50  User Account DataBase File";
  for (size_t i = 0; i < 80; ++i) b[i] = i < header.size() ? static_cast<uint8_t>(header[i]) : ' ';
  b[80] = mark;
  b[81] = static_cast<uint8_t>(name.size());
  for (size_t i = 0; i < name.size(); ++i) b[82 + i] = static_cast<uint8_t>(name[i]);
  testing_support::Put16(b, 337, kbytes);
  testing_support::Put16(b, 339, minutes);
  testing_support::Put16(b, 353, level);
  b[355] = rob;
  return b;
}
inline constexpr uint8_t kLive = 0x1A, kMarked = 0xFF;

inline std::vector<uint8_t> Cat(const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> all;
  for (const auto& r : records) all.insert(all.end(), r.begin(), r.end());
  return all;
}

inline void OpenAccountManager(SetdeskSession& s) {
  Started(s);
  s.Keys(kLeft);
  ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
}

// Pick: moves the account pull-down from entry `from` to `to` and enters.
inline void Pick(SetdeskSession& s, int from, int to) {
  for (int i = from; i < to; ++i) s.Keys(kDown);
  for (int i = from; i > to; --i) s.Keys(kUp);
  s.Keys(kEnter);
}

inline void ExitWithoutSave(SetdeskSession& s) {
  s.Keys(kRight);
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
  s.Keys(kDown);
  s.Keys(kDown);
  s.Keys(kEnter);
  EXPECT_EQ(s.Finish(), 0);
}

}  // namespace setdesk_test
