#pragma once
// Door: the session of one caller on one node. Every screen is a procedure
// over it: the session state, the I/O layer, the open files and the clock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/exit_info.h"
#include "door/host_profile.h"
#include "door/rules/random.h"
#include "door/screens/screen_context.h"
#include "doorkit/door_io.h"
#include "host/clock.h"
#include "host/file.h"
#include "host/launch.h"
#include "records/activity_log.h"
#include "records/bank_book.h"
#include "records/configuration.h"
#include "records/limits.h"
#include "records/user_account.h"

namespace door {

// The session state, held for the whole run.
struct SessionState {
  std::string HomeDirectory;      // TOLVN in capitals with a separator; "" is the current directory
  std::string DropFileDirectory;  // from /D:, with a separator; "" is the current directory
  int16_t NodeNumber = 1;         // from /N:; used in the log only
  int16_t PortNumber = 0;         // 0 for a local session, else the serial port (1 for COM1)
  bool StandardStreams = false;   // a damaged port line: the caller on the standard streams
  std::string CallerName;         // the user name from EXITINFO.BBS
  std::string CallerCity;         // line 9 of DORINFO1.DEF in proper case
  std::string BbsSecurityLevel;   // line 11 of DORINFO1.DEF
  std::string ConnectionSpeed;    // ExitBaudRate as decimal text
  uint16_t SessionTimeLeft = 0;
  uint16_t SessionKbytesLeft = 0;
  // Record number of the caller's account. Wider than the 16 bits the DOS
  // door had, so a file of more than 32767 accounts never writes the wrong one.
  uint64_t CurrentAccountIndex = 0;
  // The caller's limits; all zero until a lookup succeeds.
  records::SessionLimits SessionLimits;
  uint16_t RobAttempts = 0;
  // The clock's time (WallMs) up to which minutes have been charged;
  // nothing before the first minute tick.
  std::optional<int64_t> ChargedUpToMs;
  // The host that started the door (/HOST:), and under SBBS what the host
  // gave and what this call has moved.
  HostProfile Host = HostProfile::RemoteAccess;
  HostAllowance Allowance;
  uint32_t ConnectionBaud = 0;    // the numeric speed, for the layer
  int TelnetSocket = -1;          // the host's telnet connection, or -1
  // Where a start-up refusal reaches the caller before the layer runs: a
  // descriptor (1, the standard output, or the telnet socket), -1 nowhere.
  int CallerLineBeforeStart = -1;
};

class Door {
 public:
  Door(doorkit::DoorIo& io, host::Clock& clock, RandomSource& random);
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  doorkit::DoorIo& io;
  host::Clock& clock;
  RandomSource& random;
  SessionState state;
  records::ConfigurationRecord configuration;
  // Limits.Cfg as last read: a later lookup chooses from it when the file
  // has gone missing meanwhile (all empty entries until a read succeeds).
  records::LimitsTable limits_table{};
  // The conventions' view of the session; its hooks run the minute tick
  // and draw the status line.
  ScreenContext screen;

  // Open for the whole run: the activity log (from its opening to the end
  // of shutdown), the user file, the bank book and EXITINFO.BBS.
  std::optional<records::ActivityLog> log;
  // Tolvane.Lck, its doors' byte held shared from start-up to exit, so the
  // account sort never renumbers the user file under this run.
  host::BinaryFile lock_file;
  host::RecordFile user_file;
  std::optional<records::BankBook> bank_book;
  host::BinaryFile exit_file;
  ExitInformation exit_info;

  // The caller's account in memory, and the record as this session last
  // read or wrote it (see account_write_back.h).
  records::UserAccount account;
  records::UserAccount account_base;
  // While a new caller's account is being created (the robbery question
  // comes before it is written) no record is his, and a save writes none.
  bool account_pending = false;

  // Paths of the door's files in HomeDirectory.
  std::string HomePath(std::string_view name) const { return state.HomeDirectory + std::string(name); }
  std::string DropFilePath(std::string_view name) const { return state.DropFileDirectory + std::string(name); }

  // LogEvent: "> ", DayMonthText, " ", ClockText and the rest, as one line.
  void LogEvent(std::string_view rest);
};

// LookUpDoorLimits: the limits of a security level, Limits.Cfg reread into
// limits_table. A file gone missing is reported on the local screen (cleared
// first) and the table read before is chosen from. When no entry fits, the
// current local line is ended, the failure lines follow, and nothing comes
// back: the caller ends the run, with whatever writes its moment needs.
std::optional<records::SessionLimits> LookUpDoorLimits(Door& door, uint16_t level);

// RunFromDoor: RunExternalCommand with this session's values for the
// command codes (node, ExitBaudRate, port, SessionTimeLeft), the terminals
// in their normal mode for the child and back in raw mode after it. streams
// gives the child's standard streams; its hooks are set here.
host::LaunchResult RunFromDoor(Door& door, std::string_view command, host::LaunchHooks streams = {});

}  // namespace door
