// Synchronet (/HOST:SBBS), with the door type DOOR32.SYS and "modify user
// data" on, and "/BANK:%M /CREDITS:%$" on the command line.
//
// Synchronet lets a door move two things: the caller's minute bank and his
// credits, through MODUSER.DAT, which it reads (and deletes) once the door
// has exited: line 1 a credit change in bytes, line 9 a minute change, each
// signed, a blank line changing nothing, and a change below zero cut to
// zero. The time a caller's level grants for one call has no way back, so
// the door writes back no minutes used: the host times the call itself.
//
// The door keeps MODUSER.DAT holding the call's net changes after each
// deposit and withdrawal. Since Synchronet applies them only at the exit,
// one account in the door on two nodes could spend one bank twice: the
// account is held for the run, and a second node is refused.

#include <string>
#include <vector>

#include "door/door.h"
#include "door/host_profile.h"
#include "door/startup.h"
#include "host/exit.h"
#include "host/whole_file.h"
#include "records/bank_locks.h"
#include "records/text.h"

namespace door {

namespace {

constexpr std::string_view kModUserName = "MODUSER.DAT";
constexpr int64_t kKbyte = 1024;

}  // namespace

std::string ModUserText(const HostAllowance& allowance) {
  std::string text = std::to_string(allowance.net_credit_bytes) + "\n";
  for (int line = 2; line <= 8; ++line) text += "\n";
  text += std::to_string(allowance.net_minutes) + "\n";
  return text;
}

void ReadSynchronetDropFile(Door& door) {
  TakeDoor32(door);
  const int64_t kbytes = door.state.Allowance.credits / kKbyte;
  door.state.SessionKbytesLeft = static_cast<uint16_t>(std::min<int64_t>(kbytes, 65535));
}

void ClaimCallerAccount(Door& door) {
  if (door.state.Host != HostProfile::Synchronet) return;
  // Held until the door ends (its lock file is open for the whole run).
  if (door.lock_file.TryLockByte(records::kAccountLockBase + door.state.CurrentAccountIndex, host::LockMode::Exclusive))
    return;
  const std::string dot = records::DotText;
  RefuseStart(door, " " + dot + " " + door.state.CallerName + "'s account is open on another node " + dot,
              " - " + door.state.CallerName + "'s account is open on another node, program aborted.",
              "your account is open on another node");
}

void ReturnAllowanceToHost(Door& door, int64_t minute_change, int64_t kbyte_change) {
  if (door.state.Host != HostProfile::Synchronet) return;
  HostAllowance after = door.state.Allowance;
  after.net_minutes += minute_change;
  after.net_credit_bytes += kbyte_change * kKbyte;
  const std::string text = ModUserText(after);
  const std::string path = door.DropFilePath(kModUserName);
  const host::FileResult outcome = host::ReplaceWholeFile(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (!outcome.Ok()) host::IoErrorStop(outcome);
  door.state.Allowance = after;
}

}  // namespace door
