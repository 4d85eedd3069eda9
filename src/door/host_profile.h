#pragma once
// The host side of the door: which BBS started it, chosen by the sysop with
// /HOST: (never guessed from the files in the drop directory, where stale
// ones from earlier calls lie), the drop file each host writes, and what
// each reads back. One file for each profile:
//   remote_access_host.cpp  no /HOST: DORINFO1.DEF and EXITINFO.BBS, read
//                           and written back
//   synchronet_host.cpp     /HOST:SBBS: DOOR32.SYS, /BANK: and /CREDITS:;
//                           MODUSER.DAT written back
//   door32_host.cpp         /HOST:DOOR32: DOOR32.SYS, nothing read back
//   door_sys_host.cpp       /HOST:DOORSYS: DOOR.SYS, nothing read back

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace door {

class Door;
struct CommandLine;

enum class HostProfile { RemoteAccess, Synchronet, Door32, DoorSys };

// HostProfileNamed: the profile of a /HOST: value (in capitals): SBBS,
// DOOR32 or DOORSYS; nothing for any other.
std::optional<HostProfile> HostProfileNamed(std::string_view name);

// ReadsAllowanceBack: the host takes minutes and kbytes back from the door,
// so deposits and withdrawals can move them. A host that reads nothing back
// gets the bank's between-caller business only.
bool ReadsAllowanceBack(HostProfile profile);

// Synchronet's side of a call: the minute bank and the credits the command
// line gave, and what this call has moved so far (what MODUSER.DAT says).
struct HostAllowance {
  int64_t minute_bank = 0;      // /BANK:, minutes
  int64_t credits = 0;          // /CREDITS:, bytes the caller can spend
  int64_t net_minutes = 0;      // this call's net minute change
  int64_t net_credit_bytes = 0;  // this call's net credit change in bytes
};

// TakeHostSwitches: the profile and, under SBBS, /BANK: and /CREDITS: from
// the command line into the session; an unknown profile or a missing or
// non-numeric /BANK: or /CREDITS: under SBBS ends the run with the
// start-up refusal.
void TakeHostSwitches(Door& door, const CommandLine& line);

// ReadHostDropFiles: steps 10 to 13 for the session's profile: its drop
// file checked and read, the caller's name, level, minutes and kbytes left
// and line taken from it. A missing or damaged file ends the run.
void ReadHostDropFiles(Door& door);

// ClaimCallerAccount: under SBBS, the caller's account held for the run;
// another node that has it open ends this run with the start-up refusal.
// Nothing under the other profiles.
void ClaimCallerAccount(Door& door);

// CallerOnStandardStreams: the session's caller is on the door's standard
// streams: a remote session that neither a telnet socket nor a TOLVN_COM<n>
// device takes elsewhere.
bool CallerOnStandardStreams(const Door& door);

// TakeDoor32: DOOR32.SYS read for SBBS and DOOR32 (door32_host.cpp): the
// caller's name (line 7), level, minutes left and line into the session; a
// missing or damaged file ends the run.
void TakeDoor32(Door& door);

// ReturnAllowanceToHost: under SBBS, this call's net changes moved by the
// minutes and kbytes given (negative: taken from the caller), and
// MODUSER.DAT rewritten to hold them (beside it, then renamed into place).
// The caller of it orders the steps: what the caller pays is written before
// the bank credits him, and what he is given after the bank has debited
// him, so a stop between two steps never gives him anything twice. Nothing
// under the other profiles (RemoteAccess's EXITINFO.BBS goes with the
// door's unit).
void ReturnAllowanceToHost(Door& door, int64_t minute_change, int64_t kbyte_change);

// ModUserText: MODUSER.DAT for the call's net changes: line 1 the credit
// change in bytes, lines 2 to 8 blank, line 9 the minute change.
std::string ModUserText(const HostAllowance& allowance);

// Per profile (each in its own file).
void ReadRemoteAccessDropFiles(Door& door);
void ReadSynchronetDropFile(Door& door);
void ReadDoor32DropFile(Door& door);
void ReadDoorSysDropFile(Door& door);

// HostDropFileText: the drop file `name` of the drop-file directory, as
// ReadDropFileText gives it; a missing file ends the run with the start-up
// refusal " · Error: <directory><SHOWN> Not Found ·" (`shown` is the name in
// capitals). RefuseDamagedDropFile: the refusal of a damaged one,
// " - <SHOWN> is invalid, program aborted." in the log.
std::string HostDropFileText(Door& door, std::string_view name, std::string_view shown, size_t lines,
                             size_t longest, size_t never_kept = 0);
[[noreturn]] void RefuseDamagedDropFile(Door& door, std::string_view shown);

// ReadDropFileText: the lines a drop file's reader needs, read piece by
// piece up to the last of them (or the end of the file), whatever the length
// of a line; the line never_kept (a password) comes back empty.
std::string ReadDropFileText(const std::string& path, size_t lines, size_t longest, size_t never_kept = 0);

}  // namespace door
