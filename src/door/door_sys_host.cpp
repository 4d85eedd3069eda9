// A DOOR.SYS host that reads nothing back (/HOST:DOORSYS), in DOOR.SYS's
// 31- and 52-line forms: the caller's name, level and minutes come from it;
// minutes and kbytes cannot move between the BBS and the bank.

#include <string>

#include "door/door.h"
#include "door/door_sys.h"
#include "door/drop_files.h"
#include "door/host_profile.h"

namespace door {

namespace {

// The longest line read (the name, the city) cut to its length, and one
// more character so a number line too long for its range stays too long.
constexpr size_t kLongestDoorSysLine = 64;

constexpr std::string_view kDamagedPortLine =
    " - DOOR.SYS port line damaged, remote session on the standard streams.";

}  // namespace

void ReadDoorSysDropFile(Door& door) {
  const std::optional<DoorSysInfo> info = ParseDoorSys(HostDropFileText(
      door, kDoorSysName, "DOOR.SYS", kDoorSysLongLines, kLongestDoorSysLine, kDoorSysPasswordLine));
  if (!info) RefuseDamagedDropFile(door, "DOOR.SYS");

  if (info->port_line_damaged) door.LogEvent(kDamagedPortLine);
  door.state.PortNumber = info->port_number;
  door.state.StandardStreams = info->port_line_damaged;
  door.state.CallerName = info->caller_name;
  door.state.CallerCity = info->city;
  door.state.BbsSecurityLevel = std::to_string(info->security_level);
  door.state.SessionTimeLeft = info->minutes_left;
  door.state.ConnectionBaud = info->speed;
  door.state.ConnectionSpeed = std::to_string(info->speed);
  door.state.CallerLineBeforeStart = CallerOnStandardStreams(door) ? 1 : -1;
}

}  // namespace door
