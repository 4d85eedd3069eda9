#pragma once
// What the end-to-end tests of the door do before a caller's first key:
// today's date for a configuration that wants no maintenance, the host
// simulator's drop files, the door started on a terminal of its own as a
// remote caller's line, and the wait for its main menu on the libvterm
// screen.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/date_time.h"
#include "support/fake_clock.h"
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

// FrozenClockDoorOptions: DoorOptions with the clock held by faketime at
// 14:20:07 on 05-Jan-2026 (the monotonic clock runs on, or no pause would
// end), so a run stays in one minute and only the first tick charges.
inline testing_support::PtyOptions FrozenClockDoorOptions(const std::string& home, const std::string& drop) {
  testing_support::PtyOptions options = DoorOptions(home, drop);
  for (auto& variable : testing_support::FakeClockEnvironment("2026-01-05 14:20:07")) options.env.push_back(variable);
  options.env.emplace_back("FAKETIME_DONT_FAKE_MONOTONIC", "1");
  return options;
}

// DropFilePath: the drop file the host simulator wrote in drop, whatever
// the spelling of its name (given in capitals).
inline std::string DropFilePath(const std::string& drop, const std::string& capitals) {
  for (const auto& entry : std::filesystem::directory_iterator(drop)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == capitals) return entry.path().string();
  }
  return drop + "/" + capitals;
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
