#pragma once
// What the end-to-end tests of the door do before a caller's first key:
// today's date for a configuration that wants no maintenance, the host
// simulator's drop files, the door started on a terminal of its own as a
// remote caller's line, and the wait for its main menu on the libvterm
// screen.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/date_time.h"
#include "support/pty_process.h"
#include "support/vterm_screen.h"

namespace door_e2e {

inline const std::string kBin = TOLVANE_BIN_DIR;
// How long a screen may take to show what a key brings.
inline constexpr int kWait = 15000;

using testing_support::TodayText;

// WriteDropFiles: the host simulator writes DORINFO1.DEF and EXITINFO.BBS
// into drop, with the given options.
inline testing::AssertionResult WriteDropFiles(const std::string& drop, const std::vector<std::string>& options) {
  std::vector<std::string> argv = {kBin + "/hostsim", "write", drop};
  argv.insert(argv.end(), options.begin(), options.end());
  testing_support::PtyProcess write({.argv = argv, .raw = true});
  auto written = write.WaitForExit(10000);
  if (written && written->exited && written->code == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << write.Output();
}

// DoorOptions: the door for node 1 with TOLVN and the working directory at
// home, bytes passing unchanged as on a network line.
inline testing_support::PtyOptions DoorOptions(const std::string& home, const std::string& drop) {
  return {.argv = {kBin + "/tolvane", "/D:" + drop, "/N:1"},
          .env = {{"TOLVN", home}},
          .working_directory = home,
          .raw = true,
          .separate_stderr = true};
}

// AtMainMenu: the door has come up to its main menu.
inline testing::AssertionResult AtMainMenu(testing_support::PtyProcess& door, testing_support::VtermScreen& screen) {
  if (testing_support::WaitForScreenText(door, screen, "Make A Transaction", kWait))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << screen.Dump() << door.ErrorOutput();
}

}  // namespace door_e2e

// STEP: a key, then the text it must bring on the screen.
#define STEP(door, screen, keys, text)                                                                      \
  do {                                                                                                      \
    ASSERT_TRUE((door).Write(keys));                                                                        \
    ASSERT_TRUE(testing_support::WaitForScreenText(door, screen, text, door_e2e::kWait)) << (text) << "\n" << (screen).Dump(); \
  } while (0)
