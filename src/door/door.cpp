/*
 * Ties a session to its screens, log, limits table and child programs. The constructor hands the
 * screen hooks that call back into this object, and the free functions work on the Door they are
 * given, so limits read by one lookup remain for the next.
 */
#include "door/door.h"

#include <algorithm>

#include "door/external_program.h"
#include "door/session_accounting.h"
#include "records/limits_file.h"

namespace door {

Door::Door(doorkit::DoorIo& io_layer, host::Clock& door_clock, RandomSource& random_source)
    : io(io_layer),
      clock(door_clock),
      random(random_source),
      screen{io_layer, configuration, door_clock, random_source, {}, {}} {
  // Both hooks keep this object's address, which holds because Door can be neither copied nor
  // assigned.
  screen.minute_tick = [this] { MinuteTick(*this); };
  screen.draw_status_line = [this] { DrawStatusLine(*this); };
}

void Door::LogEvent(std::string_view rest) {
  if (log && log->is_open()) log->WriteEvent(clock.Now(), rest);
}

std::optional<records::SessionLimits> LookUpDoorLimits(Door& door, uint16_t level) {
  const std::string path = door.HomePath(records::LimitsFileName);
  const records::LimitsLookup lookup = records::LookUpLimits(path, level, door.limits_table);
  // No return here: a missing file can still yield limits from the earlier table.
  if (lookup.file_missing) {
    door.io.ClearLocalScreen(0x07);
    door.io.WriteLocalLine(records::LimitsMissingText(path));
  }
  if (!lookup.limits) {
    door.io.WriteLocalLine();
    // The two lines and the empty line after them.
    for (const std::string& line : records::LimitsLookupFailureLines()) door.io.WriteLocalLine(line);
  }
  return lookup.limits;
}

host::LaunchResult RunFromDoor(Door& door, std::string_view command, host::LaunchHooks streams) {
  ExternalCommandValues values;
  values.node_number = door.state.NodeNumber;
  // Capped before narrowing: 115200 becomes 65535, where a bare cast would wrap to 49664.
  values.exit_baud_rate = static_cast<uint16_t>(std::min<uint32_t>(door.state.ConnectionBaud, 65535));
  values.port_number = door.state.PortNumber;
  values.session_time_left = door.state.SessionTimeLeft;
  // These replace any hooks the caller set.
  streams.before_child = [&door] { door.io.SuspendTerminals(); };
  streams.after_child = [&door] { door.io.ResumeTerminals(); };
  return RunExternalCommand(command, values, streams);
}

}  // namespace door
