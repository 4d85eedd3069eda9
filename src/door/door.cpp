#include "door/door.h"

#include "door/session_accounting.h"

namespace door {

Door::Door(doorkit::DoorIo& io_layer, host::Clock& door_clock, RandomSource& random_source)
    : io(io_layer),
      clock(door_clock),
      random(random_source),
      screen{io_layer, configuration, door_clock, random_source, {}, {}} {
  screen.minute_tick = [this] { MinuteTick(*this); };
  screen.draw_status_line = [this] { DrawStatusLine(*this); };
}

void Door::LogEvent(std::string_view rest) {
  if (log && log->is_open()) log->WriteEvent(clock.Now(), rest);
}

}  // namespace door
