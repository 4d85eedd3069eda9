// The RemoteAccess host (no /HOST: switch): DORINFO1.DEF and EXITINFO.BBS
// read, and EXITINFO.BBS written back (session_accounting.cpp), which the
// BBS reads again when the door ends.

#include <string>
#include <string_view>

#include "door/door.h"
#include "door/drop_files.h"
#include "door/host_profile.h"
#include "door/session_accounting.h"
#include "door/startup.h"
#include "host/path.h"
#include "records/text.h"

namespace door {

namespace {

constexpr std::string_view kDorInfoName = "Dorinfo1.Def";
constexpr std::string_view kExitInfoName = "ExitInfo.BBS";
// The log's note of a DORINFO1.DEF whose port line is missing or has no
// digit: the caller is taken as a remote one on the standard streams.
constexpr std::string_view kDamagedPortLine =
    " - DORINFO1.DEF port line damaged, remote session on the standard streams.";

}  // namespace

void ReadRemoteAccessDropFiles(Door& door) {
  const std::string dot = records::DotText;
  const std::string& dir = door.state.DropFileDirectory;
  std::string dorinfo_path = door.DropFilePath(kDorInfoName);
  if (!host::FileExists(dorinfo_path))
    RefuseStart(door, " " + dot + " Error: " + dir + "DORINFO1.DEF Not Found " + dot,
                " - DORINFO1.DEF not found, program aborted.", "the BBS gave it no DORINFO1.DEF");
  std::string exitinfo_path = door.DropFilePath(kExitInfoName);
  if (!host::FileExists(exitinfo_path))
    RefuseStart(door, " " + dot + " Error: " + dir + "EXITINFO.BBS Not Found " + dot,
                " - EXITINFO.BBS not found, program aborted.", "the BBS gave it no EXITINFO.BBS");
  if (host::FileSize(exitinfo_path).value_or(0) < kExitInfoSize)
    RefuseStart(door, " " + dot + "Invalid RemoteAccess ExitInfo.BBS " + dot,
                " - EXITINFO.BBS is invalid, program aborted.", "the BBS gave it a damaged EXITINFO.BBS");

  DorInfo info = ParseDorInfo(ReadDropFileText(dorinfo_path, kDorInfoLinesRead, kLongestDorInfoLine));
  if (info.port_line_damaged) door.LogEvent(kDamagedPortLine);
  door.state.PortNumber = info.port_number;
  door.state.StandardStreams = info.port_line_damaged;
  door.state.CallerCity = info.city;
  door.state.BbsSecurityLevel = info.security_level;
  if (CallerOnStandardStreams(door)) door.state.CallerLineBeforeStart = 1;

  OpenExitInformation(door);
  door.state.CallerName = door.exit_info.ExitUserName();
  door.state.ConnectionBaud = door.exit_info.ExitBaudRate();
  door.state.ConnectionSpeed = std::to_string(door.exit_info.ExitBaudRate());
}

}  // namespace door
