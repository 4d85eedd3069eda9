/*
 * Settles which host profile the session runs under and dispatches to that profile's drop-file
 * reader. TakeHostSwitches has to run before ReadHostDropFiles, which branches on the
 * door.state.Host it sets. HostDropFileText and ReadDropFileText below give a reader its text, cut
 * to the lines it asks for. Bad switches and missing or damaged files all end in RefuseStart,
 * which does not come back.
 */
#include "door/host_profile.h"

#include <algorithm>
#include <span>

#include "door/command_line.h"
#include "door/door.h"
#include "door/drop_files.h"
#include "door/startup.h"
#include "host/env.h"
#include "host/file.h"
#include "host/path.h"
#include "records/text.h"

namespace door {

namespace {

// Any size above zero gives the same text, because DropFileLines carries its line count and line
// length from one piece to the next.
constexpr size_t kDropFilePiece = 4096;

// CountSwitch: /BANK: or /CREDITS: under SBBS, a count of digits, or the
// start-up refusal naming the switch.
int64_t CountSwitch(Door& door, const std::optional<std::string>& text, std::string_view name) {
  // A missing switch and one CountFrom cannot read both fall through to the same refusal.
  if (text) {
    if (const std::optional<int64_t> count = CountFrom(*text)) return *count;
  }
  const std::string dot = records::DotText;
  RefuseStart(door, " " + dot + " /" + std::string(name) + " is missing or not a number " + dot,
              " - /" + std::string(name) + " missing or not a number, program aborted.",
              "the BBS did not give it /" + std::string(name));
}

}  // namespace

std::optional<HostProfile> HostProfileNamed(std::string_view name) {
  if (name == "SBBS") return HostProfile::Synchronet;
  if (name == "DOOR32") return HostProfile::Door32;
  if (name == "DOORSYS") return HostProfile::DoorSys;
  return std::nullopt;
}

bool CallerOnStandardStreams(const Door& door) {
  if (door.state.PortNumber == 0 || door.state.TelnetSocket >= 0) return false;
  // Tested before the device lookup, so a session marked this way, as after a damaged DOOR.SYS
  // port line, stays on the standard streams even when a TOLVN_COM device is set for its port.
  if (door.state.StandardStreams) return true;
  const std::optional<std::string> device =
      host::GetEnv(("TOLVN_COM" + std::to_string(door.state.PortNumber)).c_str());
  // A variable set to nothing counts as unset: with port 2, an empty TOLVN_COM2 still leaves the
  // caller on the standard streams.
  return !device || device->empty();
}

bool ReadsAllowanceBack(HostProfile profile) {
  return profile == HostProfile::RemoteAccess || profile == HostProfile::Synchronet;
}

void TakeHostSwitches(Door& door, const CommandLine& line) {
  // Without /HOST: the session keeps the profile it already had.
  if (!line.host) return;
  const std::optional<HostProfile> profile = HostProfileNamed(*line.host);
  if (!profile) {
    const std::string dot = records::DotText;
    RefuseStart(door, " " + dot + " Unknown host profile /HOST:" + *line.host + " " + dot,
                " - Unknown host profile " + *line.host + ", program aborted.",
                "it does not know the host " + *line.host);
  }
  door.state.Host = *profile;
  // The other profiles leave here, so /BANK: and /CREDITS: are neither required nor checked for
  // them.
  if (*profile != HostProfile::Synchronet) return;
  door.state.Allowance.minute_bank = CountSwitch(door, line.bank, "BANK:");
  door.state.Allowance.credits = CountSwitch(door, line.credits, "CREDITS:");
}

void ReadHostDropFiles(Door& door) {
  // There is no default case: a profile added to the enum needs its own line here, or no drop file
  // is read for it.
  switch (door.state.Host) {
    case HostProfile::RemoteAccess: return ReadRemoteAccessDropFiles(door);
    case HostProfile::Synchronet: return ReadSynchronetDropFile(door);
    case HostProfile::Door32: return ReadDoor32DropFile(door);
    case HostProfile::DoorSys: return ReadDoorSysDropFile(door);
  }
}

std::string HostDropFileText(Door& door, std::string_view name, std::string_view shown, size_t lines,
                             size_t longest, size_t never_kept) {
  const std::string path = door.DropFilePath(name);
  if (!host::FileExists(path)) {
    const std::string dot = records::DotText;
    const std::string file(shown);
    RefuseStart(door, " " + dot + " Error: " + door.state.DropFileDirectory + file + " Not Found " + dot,
                " - " + file + " not found, program aborted.", "the BBS gave it no " + file);
  }
  return ReadDropFileText(path, lines, longest, never_kept);
}

void RefuseDamagedDropFile(Door& door, std::string_view shown) {
  const std::string dot = records::DotText;
  const std::string file(shown);
  RefuseStart(door, " " + dot + "Invalid " + file + " " + dot, " - " + file + " is invalid, program aborted.",
              "the BBS gave it a damaged " + file);
}

std::string ReadDropFileText(const std::string& path, size_t lines, size_t longest, size_t never_kept) {
  host::BinaryFile file = host::BinaryFile::Open(path, host::Access::ReadOnly);
  const uint64_t size = file.Size();
  DropFileLines kept(lines, longest, never_kept);
  std::string piece;
  // The step adds the length of the piece just read, not the constant: a file of 5000 bytes is
  // read as 4096 and then 904. Once the wanted lines have ended, the rest of the file is not read.
  for (uint64_t at = 0; at < size && !kept.complete(); at += piece.size()) {
    // The minimum is taken in 64 bits before narrowing, so a very large file size cannot wrap to a
    // wrong piece length.
    piece.resize(static_cast<size_t>(std::min<uint64_t>(kDropFilePiece, size - at)));
    file.ReadAt(at, std::span<uint8_t>(reinterpret_cast<uint8_t*>(piece.data()), piece.size()));
    kept.Feed(piece);
  }
  file.Close();
  return kept.Text();
}

}  // namespace door
