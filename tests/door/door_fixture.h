#pragma once
// DoorBoard: a board in a temporary directory (configuration, limits,
// drop files, accounts) and an in-process door run on it with a scripted
// caller and a fake clock. What the caller saw is read through libvterm.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/rules/random.h"
#include "doorkit/door_io.h"
#include "doorkit/scripted_caller.h"
#include "host/clock.h"
#include "records/configuration.h"
#include "records/limits.h"
#include "records/user_account.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace door_testing {

struct Caller {
  std::string name = "Ann Smith";
  uint16_t minutes_left = 40;
  uint16_t kbytes_left = 100;
  int32_t kbytes_today = 0;
  int16_t minutes_used = 20;
  uint16_t baud = 19200;
  int port = 1;               // DORINFO1.DEF line 4 "COM<port>"; 0 is a local session
  std::string security = "10";  // DORINFO1.DEF line 11
  std::string city = "SAN JOSE";
};

// ExitInfoBytes: 2363 (or size) bytes of EXITINFO.BBS written by hand: a
// pattern in every byte the door must pass through, the named fields set.
std::vector<uint8_t> ExitInfoBytes(const Caller& caller, size_t size = 2363);
// DorInfoText: 13 lines as RemoteAccess writes them; its figures differ
// from EXITINFO.BBS's so a door reading the wrong file is caught.
std::string DorInfoText(const Caller& caller);

class DoorBoard {
 public:
  DoorBoard();

  const std::string& home() const { return home_; }
  std::string Path(const std::string& name) const { return home_ + name; }

  records::ConfigurationRecord configuration;
  records::LimitsTable limits{};
  // Writes the configuration, the limits and the drop files.
  void WriteFiles(const Caller& caller);
  void AddAccount(const records::UserAccount& account);
  records::UserAccount AccountOnFile(uint64_t index) const;
  uint64_t AccountCount() const;

  host::FakeClock clock;
  doorkit::ScriptedCaller caller;

  // Run: the whole door; returns the exit code (ProgramExit's, or RunDoor's).
  int Run(std::vector<std::string> parameters = {});
  // Screen: what the caller's terminal shows after the run (or so far).
  void FeedCallerScreen(testing_support::VtermScreen& screen) const { screen.Feed(caller.output()); }
  std::string ExitInfoOnFile() const;
  std::string LogText() const;
  std::string early_output;  // local-only lines before the layer started

  // after_tick: run after every minute tick (the spinner's steps), with the
  // session, to take marks in the output while the door waits.
  std::function<void(door::Door&)> after_tick;

 private:
  testing_support::TempDir dir_;
  std::string home_;
  door::UniformRandom random_;
};

// A limits table entry for a level.
records::LimitsEntry LimitsFor(int32_t level, uint16_t max_time, uint16_t max_kbytes);

// Count: occurrences of text in bytes.
size_t Count(const std::string& bytes, const std::string& text);

}  // namespace door_testing
