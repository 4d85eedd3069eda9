#pragma once
// ScreenContext: what the door's screen conventions need from the session:
// the I/O layer, the configuration (colours, FillCharacter,
// FlashingPrompts), the clock, the random numbers and two hooks the session
// fills in. The session owns one and passes it to every screen.

#include <functional>

#include "door/rules/random.h"
#include "doorkit/door_io.h"
#include "host/clock.h"

namespace records {
struct ConfigurationRecord;
}

namespace door {

struct ScreenContext {
  doorkit::DoorIo& io;
  const records::ConfigurationRecord& configuration;
  host::Clock& clock;
  RandomSource& random;
  // minute_tick: run at every step of the wait spinner (the session's
  // minute accounting and its carrier check). Empty: nothing runs.
  std::function<void()> minute_tick;
  // draw_status_line: run after every screen clear to draw the local status
  // line on row 25. Empty: no status line.
  std::function<void()> draw_status_line;
};

}  // namespace door
