// A DOOR32.SYS host that reads nothing back (/HOST:DOOR32: ENiGMA½, Mystic
// and others): the caller's name, level and minutes and his line come from
// DOOR32.SYS; minutes and kbytes cannot move between the BBS and the bank.

#include <string>
#include <string_view>

#include "door/door.h"
#include "door/door32_sys.h"
#include "door/drop_files.h"
#include "door/host_profile.h"
#include "doorkit/telnet.h"

namespace door {

namespace {

// Line 7 (the longest line read) cut to the name's length, and one more
// character so a number line too long for its range stays too long.
constexpr size_t kLongestDoor32Line = 64;

}  // namespace

void TakeDoor32(Door& door) {
  const std::optional<Door32Info> info =
      ParseDoor32(HostDropFileText(door, kDoor32Name, "DOOR32.SYS", kDoor32Lines, kLongestDoor32Line));
  if (!info) RefuseDamagedDropFile(door, "DOOR32.SYS");

  door.state.CallerName = info->caller_name;
  door.state.BbsSecurityLevel = std::to_string(info->security_level);
  door.state.SessionTimeLeft = info->minutes_left;
  door.state.ConnectionBaud = info->speed;
  door.state.ConnectionSpeed = std::to_string(info->speed);
  // Always a remote caller: the sysop's keys come only from TOLVN_LOCAL.
  door.state.PortNumber = 1;
  switch (info->comm_type) {
    case CommType::Serial:
      // TOLVN_COM1 names the device, as for a DORINFO1.DEF with COM1.
      break;
    case CommType::Telnet:
      // A handle that is no open socket (ENiGMA½ writes -1 and runs the
      // door on a pseudo-terminal) leaves the caller on the standard streams.
      if (doorkit::IsOpenSocket(info->comm_handle)) {
        door.state.TelnetSocket = info->comm_handle;
      } else {
        door.state.StandardStreams = true;
      }
      break;
    case CommType::StandardStreams:
      door.state.StandardStreams = true;
      break;
  }
  door.state.CallerLineBeforeStart =
      door.state.TelnetSocket >= 0 ? door.state.TelnetSocket : (CallerOnStandardStreams(door) ? 1 : -1);
}

void ReadDoor32DropFile(Door& door) { TakeDoor32(door); }

}  // namespace door
