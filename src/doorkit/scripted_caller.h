#pragma once
// ScriptedCaller: an in-process caller for screen tests. A script of events
// (bytes the caller types, local keys, idle time on the fake clock, a
// hang-up) feeds the layer; every byte sent to the caller is captured, to be
// read back through a terminal emulator. Waiting for input while the script
// is idle moves the fake clock instead of sleeping, and a script that has run
// out counts as a hang-up, so a screen that waits too long ends with a lost
// carrier instead of hanging the test.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "doorkit/door_io.h"
#include "host/clock.h"

namespace doorkit {

class ScriptedCaller {
 public:
  explicit ScriptedCaller(host::FakeClock& clock) : clock_(clock) {}

  // Type: bytes from the caller (in a local session, from the keyboard).
  ScriptedCaller& Type(std::string_view bytes);
  // TypeLocal: bytes from the sysop's keyboard, as a terminal sends them
  // (ESC [ A for Up).
  ScriptedCaller& TypeLocal(std::string_view bytes);
  // Idle: nothing arrives for this many milliseconds of clock time.
  ScriptedCaller& Idle(uint64_t milliseconds);
  // HangUp: the carrier drops (a local session: the keyboard's input ends).
  ScriptedCaller& HangUp();
  // Meanwhile: runs `action` when the script reaches it, as another program
  // changing a file while the caller types; nothing arrives from it.
  ScriptedCaller& Meanwhile(std::function<void()> action);

  // ShowLocalScreen: gives the session a sysop's terminal, whose drawing is
  // kept in local_output(). Call before the layer starts.
  void ShowLocalScreen() { local_terminal_ = true; }
  const std::string& local_output() const;

  // Opener: for DoorIo; the link it makes uses this object, which must
  // outlive the DoorIo.
  LinkOpener Opener();

  // Everything the door wrote for the caller so far (what the layer still
  // held is sent first); in a local session, everything the door wrote for
  // both screens.
  const std::string& output() const;
  // sends: how many times the layer handed bytes to the link (its writes).
  int sends() const { return sends_; }
  // OtherProgramWrites: bytes that another program (one the door ran)
  // wrote to the caller's line, after what the layer sent so far.
  void OtherProgramWrites(std::string_view bytes) {
    output();
    output_.append(bytes);
  }
  // ClearOutput: forgets the output so far, what the layer held included.
  void ClearOutput() {
    output();
    output_.clear();
  }
  bool script_done() const { return events_.empty(); }
  int discarded_inputs() const { return discarded_inputs_; }
  int discarded_outputs() const { return discarded_outputs_; }
  int suspends() const { return suspends_; }
  // The parameters the layer was started with.
  const StartParameters& started_with() const { return started_with_; }

 private:
  friend class ScriptedLink;
  enum class Kind { Caller, Local, Idle, HangUp, Action };
  struct Event {
    Kind kind;
    std::string bytes;
    uint64_t milliseconds = 0;
    std::function<void()> action;
  };
  Arrivals Wait(int timeout_ms);
  bool Carrier() const { return !gone_; }

  host::FakeClock& clock_;
  std::deque<Event> events_;
  std::string output_;
  std::string local_output_;
  bool local_terminal_ = false;
  StartParameters started_with_;
  bool local_session_ = false;
  bool gone_ = false;
  int discarded_inputs_ = 0;
  int discarded_outputs_ = 0;
  int suspends_ = 0;
  int sends_ = 0;
  std::function<void()> flush_held_output_;
};

}  // namespace doorkit
