#pragma once
// SetdeskSession: the real setdesk on a pseudo-terminal in a board
// directory, its screen read back through libvterm, keys sent as a
// terminal sends them.

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/pty_process.h"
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
  explicit SetdeskSession(const std::string& dir, std::vector<std::pair<std::string, std::string>> env = {},
                          std::vector<std::string> unset = {"RA"}, bool separate_stderr = true)
      : process_({.argv = {kSetdesk}, .env = std::move(env), .unset_env = std::move(unset),
                  .working_directory = dir, .separate_stderr = separate_stderr}) {}

  // Keys: sends the bytes and lets the program take them.
  void Keys(std::string_view bytes) {
    ASSERT_TRUE(process_.Write(bytes));
    Settle();
  }
  // Retype: the field emptied (Ctrl-Y), the text typed and taken (Enter).
  void Retype(std::string_view text) {
    Keys(kCtrlY);
    Keys(text);
    Keys(kEnter);
  }
  // Esc: a lone ESC, followed by a pause longer than the decoder's wait so
  // the next key is not taken for the rest of a sequence.
  void Esc() {
    ASSERT_TRUE(process_.Write("\x1b"));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Settle();
  }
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
  // Settle: reads until the program has been quiet for a moment.
  void Settle() {
    for (int i = 0; i < 100; ++i) {
      if (process_.ReadFor(60) == 0) break;
      screen_.FeedUtf8(process_.TakeOutput());
    }
    screen_.FeedUtf8(process_.TakeOutput());
  }

  testing_support::PtyProcess process_;
  testing_support::VtermScreen screen_;
};

// Started: setdesk is up, with the File pull-down that opens at once.
inline void Started(SetdeskSession& s) { ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump(); }

}  // namespace setdesk_test
