// hostsim: a stand-in for the BBS, for trying and testing the door by hand.
// It is not part of the bank. It writes the drop files a host writes for a
// caller, runs the door with the caller on this terminal (a local session)
// or on a pseudo-terminal that it relays to this terminal (a remote
// session), and afterwards prints what the host gets back. Each host
// profile of the door has its own:
//   --host ra       RemoteAccess: DORINFO1.DEF and EXITINFO.BBS; EXITINFO.BBS
//                   read back (the default)
//   --host sbbs     Synchronet: DOOR32.SYS, the door run with /HOST:SBBS
//                   /BANK: /CREDITS:, and MODUSER.DAT applied to the user
//                   record as Synchronet does (below)
//   --host door32   DOOR32.SYS, nothing read back (ENiGMA½, Mystic)
//   --host doorsys  DOOR.SYS (52 lines, or 31), nothing read back
//
//   hostsim write DIR [caller options]     drop files into DIR only
//   hostsim read DIR [--host H --user F]   what the host gets back now
//   hostsim run DIR [caller options] [run options] [-- door arguments]
//   hostsim --help | --version
//
// Caller options (EXITINFO.BBS is what the door must believe; DORINFO1.DEF
// gets the same figures unless the --dorinfo-* options give it others, so a
// test can tell which file a door has read):
//   --name TEXT           caller's name (EXITINFO user name)      [John Doe]
//   --security N          security level (DORINFO line 11)        [10]
//   --minutes N           minutes left                            [60]
//   --kbytes N            kbytes left                             [1000]
//   --kbytes-today N      kbytes downloaded today                 [0]
//   --minutes-used N      minutes used today                      [0]
//   --baud N              connection speed                        [38400, 0 local]
//   --port N              serial port, 0 = local (DORINFO "COMn") [0]
//   --city TEXT           caller's city (DORINFO line 9)          [SPRINGFIELD]
//   --bbs TEXT, --sysop TEXT                                      DORINFO lines 1-3
//   --dorinfo-name TEXT, --dorinfo-minutes N, --dorinfo-baud N    DORINFO's own figures
//   --template FILE       EXITINFO.BBS starts as a copy of FILE (the named
//                         fields are then set; every other byte is FILE's)
//   --size N              EXITINFO.BBS of N bytes (cut or zero-padded)
//   --host ra|sbbs|door32|doorsys                                 [ra]
//   --spelling synchronet|enigma  DOOR32.SYS and DOOR.SYS as that host
//                         writes them: Synchronet "DOOR32.SYS" with LF
//                         ends, ENiGMA½ "door32.sys" with CR LF ends,
//                         comm type 2 and handle -1      [synchronet]
//   --comm-type N, --comm-handle N   DOOR32.SYS lines 1 and 2
//   --doorsys-lines 31|52                                         [52]
//   --user FILE           sbbs: the user record           [DIR.user]
//   --credits N, --free-credits N, --bank N   sbbs: the user record's
//                         credits and free credits (bytes) and minute bank,
//                         written to FILE by write and run (not with --keep)
//                                           [10485760, 0, 100]
// Under sbbs, after the door has exited, MODUSER.DAT in DIR is applied as
// Synchronet applies it and deleted: line 1 is a credit change in bytes,
// line 9 a minute change, each signed; a blank line changes nothing; a
// decrease takes the free credits first, and any change below zero is cut
// to zero. A MODUSER.DAT left in DIR is deleted before the door runs.
// Run options:
//   --door PATH           the door program               [tolvane beside hostsim]
//   --home DIR            sets TOLVN for the door
//   --node N              passes /N:N                    [1]
//   --cwd DIR             the door's working directory   [the current one]
//   --no-drop-switch      passes no /D: (the door then looks in its working
//                         directory)
//   --keep                runs on the drop files already in DIR
//   --stderr FILE         the door's standard error goes to FILE (appended)
//   --utf8                remote: show the door's code page 437 characters
//                         on this UTF-8 terminal (a caller's BBS terminal
//                         takes the bytes as they are, the default)
//   --hangup-wait MS      remote: how long the door may take to end after
//                         the line drops before it is killed     [10000]
//
// run's exit code is the door's exit code (or 125 when hostsim itself failed).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/hostsim.h"

#include "host/launch.h"
#include "host/terminal.h"
#include "records/identity.h"
#include "screen/cp437.h"

namespace hostsim {
namespace {

constexpr size_t kExitInfoSize = 2363;

// EXITINFO.BBS fields the door uses, little-endian. Every other byte is
// RemoteAccess's own and stays zero (or the template's).
//   Offset  Size  Field
//   0       2     baud rate (16-bit unsigned)
//   241     36    user name (length byte + 35 characters)
//   717     4     kbytes downloaded today (32-bit signed)
//   721     2     minutes used today (16-bit signed)
//   1293    2     minutes left (16-bit unsigned)
//   1305    2     kbytes left (16-bit unsigned)
constexpr size_t kBaudOffset = 0;
constexpr size_t kUserNameOffset = 241;
constexpr size_t kUserNameCapacity = 35;
constexpr size_t kKbytesTodayOffset = 717;
constexpr size_t kMinutesUsedOffset = 721;
constexpr size_t kTimeLeftOffset = 1293;
constexpr size_t kKbytesLeftOffset = 1305;

constexpr int kHostFailure = 125;

struct Caller {
  std::string name = "John Doe";
  long security = 10;
  long minutes = 60;
  long kbytes = 1000;
  long kbytes_today = 0;
  long minutes_used = 0;
  std::optional<long> baud;
  long port = 0;
  std::string city = "SPRINGFIELD";
  std::string bbs = "Hostsim BBS";
  std::string sysop = "Sam Sysop";
  std::optional<std::string> dorinfo_name;
  std::optional<long> dorinfo_minutes;
  std::optional<long> dorinfo_baud;
  std::string template_file;
  std::optional<long> size;
  std::string host = "ra";
  bool enigma = false;  // --spelling enigma
  std::optional<long> comm_type;
  long comm_handle = -1;
  long doorsys_lines = 52;
  std::string user_file;  // "" is DIR.user
  long long credits = 10485760;
  long long free_credits = 0;
  long long bank = 100;
};

struct RunOptions {
  std::string door;
  std::optional<std::string> home;
  long node = 1;
  std::string cwd;
  bool drop_switch = true;
  bool keep = false;
  std::string stderr_file;
  long hangup_wait_ms = 10000;
  bool utf8 = false;
  std::vector<std::string> door_arguments;
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "hostsim: %s\n", message.c_str());
  std::exit(kHostFailure);
}

long Number(const std::string& option, const std::string& text, long low, long high) {
  long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high)
    Fail(option + " wants a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not \"" +
         text + "\"");
  return v;
}

std::string DropPath(const std::string& dir, const char* name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t GetU16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

uint32_t GetU32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path + ": " + std::strerror(errno));
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) Fail("cannot write " + path + ": " + std::strerror(errno));
}

long Baud(const Caller& c) { return c.baud ? *c.baud : (c.port == 0 ? 0 : 38400); }

std::vector<uint8_t> ExitInfoBytes(const Caller& c) {
  std::vector<uint8_t> b;
  if (!c.template_file.empty()) b = ReadFile(c.template_file);
  if (b.size() < kExitInfoSize) b.resize(kExitInfoSize, 0);
  PutU16(b, kBaudOffset, static_cast<uint16_t>(Baud(c)));
  size_t n = std::min(c.name.size(), kUserNameCapacity);
  b[kUserNameOffset] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < kUserNameCapacity; ++i)
    b[kUserNameOffset + 1 + i] = i < n ? static_cast<uint8_t>(c.name[i]) : 0;
  PutU32(b, kKbytesTodayOffset, static_cast<uint32_t>(static_cast<int32_t>(c.kbytes_today)));
  PutU16(b, kMinutesUsedOffset, static_cast<uint16_t>(static_cast<int16_t>(c.minutes_used)));
  PutU16(b, kTimeLeftOffset, static_cast<uint16_t>(c.minutes));
  PutU16(b, kKbytesLeftOffset, static_cast<uint16_t>(c.kbytes));
  // The size is applied last so that a short file for a test still has the
  // named fields where they fit.
  if (c.size) b.resize(static_cast<size_t>(*c.size), 0);
  return b;
}

// ---- DOOR32.SYS, DOOR.SYS and the Synchronet user record --------------------

std::string LineEnd(const Caller& c) { return c.enigma ? "\r\n" : "\n"; }

void WriteText(const std::string& path, const std::string& text) {
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Door32Text: the eleven lines, as Synchronet (comm type 0, handle -1 for a
// door on standard I/O) or ENiGMA½ (comm type 2, handle -1) writes them.
std::string Door32Text(const Caller& c) {
  const long comm = c.comm_type.value_or(c.enigma ? 2 : 0);
  const std::vector<std::string> lines = {
      std::to_string(comm),                                                     // 1 comm type
      std::to_string(c.comm_handle),                                            // 2 comm handle
      std::to_string(c.baud.value_or(c.enigma ? 115200 : 38400)),               // 3 speed
      c.enigma ? "tolvtest" : "Synchronet BBS for Linux  Version 3.22a",        // 4 BBS software
      c.enigma ? "1" : "2",                                                     // 5 user number
      c.name,                                                                   // 6 real name
      c.name,                                                                   // 7 handle
      std::to_string(c.security),                                               // 8 level
      std::to_string(c.minutes),                                                // 9 minutes left
      "1",                                                                      // 10 emulation: ANSI
      "1",                                                                      // 11 node
  };
  std::string text;
  for (const std::string& l : lines) text += l + LineEnd(c);
  return text;
}

// DoorSysText: the 52 lines (or the first 31), in the host's spelling.
// Line 14, the password, is a stand-in: the simulator has none.
std::string DoorSysText(const Caller& c) {
  const std::string baud = std::to_string(c.baud.value_or(c.enigma ? 57600 : 38400));
  const std::vector<std::string> lines = {
      "COM" + std::to_string(c.port) + ":", baud, "8", "1", baud, "Y", "Y", "Y", "Y",
      c.name,                                                      // 10
      c.city, "555-0100", "555-0100", "NOT-A-PASSWORD",            // 11-14
      std::to_string(c.security), "4", "01/02/27",                 // 15-17
      std::to_string(c.minutes * 60), std::to_string(c.minutes),   // 18-19
      "GR", "25", "N", c.enigma ? "1,2,3,4,5,6,7" : std::string(26, ' '), "0", "01/01/70", "2", "Z", "0", "0",
      "0",                                                          // 30
      c.enigma ? "999999" : std::to_string((c.credits + c.free_credits) / 1024),  // 31
      "06/15/80", "/sbbs/node1/", "/sbbs/data/", "Sysop", c.name.substr(0, 8), "00:00", "Y", "N", "Y", "15",
      std::to_string(c.bank),                                       // 42
      "01/01/70", "08:58", "08:58", "32767", "0", "0", "0", "", "0", "0"};
  std::string text;
  for (size_t i = 0; i < lines.size() && i < static_cast<size_t>(c.doorsys_lines); ++i) text += lines[i] + LineEnd(c);
  return text;
}

std::string UserFile(const std::string& dir, const Caller& c) {
  if (!c.user_file.empty()) return c.user_file;
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d + ".user";
}

struct SbbsUser {
  long long credits = 0, free_credits = 0, minutes = 0;
};

void WriteUser(const std::string& path, const SbbsUser& u) {
  WriteText(path, "credits=" + std::to_string(u.credits) + "\nfree_credits=" + std::to_string(u.free_credits) +
                      "\nminutes=" + std::to_string(u.minutes) + "\n");
}

SbbsUser ReadUser(const std::string& path) {
  const std::vector<uint8_t> b = ReadFile(path);
  const std::string text(b.begin(), b.end());
  SbbsUser u;
  auto value = [&](const std::string& key) {
    const size_t at = text.find(key + "=");
    if (at == std::string::npos) Fail(path + " has no " + key);
    return std::stoll(text.substr(at + key.size() + 1));
  };
  u.credits = value("credits");
  u.free_credits = value("free_credits");
  u.minutes = value("minutes");
  return u;
}

void PrintUser(const char* when, const SbbsUser& u) {
  std::printf("User record %s: credits %lld, free credits %lld, minute bank %lld\n", when, u.credits,
              u.free_credits, u.minutes);
  std::fflush(stdout);
}

// ModUserChange: a line of MODUSER.DAT read as Synchronet reads it: a
// 32-bit signed number; a blank line is no change.
std::optional<long long> ModUserChange(const std::string& line) {
  std::string t = line;
  while (!t.empty() && (t.back() == '\r' || t.back() == ' ')) t.pop_back();
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  if (i == t.size()) return std::nullopt;
  long long v = std::strtoll(t.c_str() + i, nullptr, 10);
  return std::clamp<long long>(v, INT32_MIN, INT32_MAX);
}

// ApplyModUser: MODUSER.DAT in DIR applied to the user record and deleted,
// as Synchronet does when the door has exited; the record is printed after
// (and before, unless the run printed it before the door).
int ApplyModUser(const std::string& dir, const Caller& c, bool print_before) {
  const std::string user_path = UserFile(dir, c);
  SbbsUser u = ReadUser(user_path);
  if (print_before) PrintUser("before", u);
  const std::string path = DropPath(dir, "MODUSER.DAT");
  if (access(path.c_str(), F_OK) == 0) {
    const std::vector<uint8_t> b = ReadFile(path);
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t ch : b) {
      if (ch == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += static_cast<char>(ch);
      }
    }
    if (!line.empty()) lines.push_back(line);
    if (lines.size() >= 1) {
      if (const auto change = ModUserChange(lines[0])) {
        if (*change > 0) {
          u.credits += *change;
        } else {
          long long take = -*change;
          const long long from_free = std::min(take, u.free_credits);
          u.free_credits -= from_free;
          take -= from_free;
          u.credits = std::max(0LL, u.credits - take);
        }
      }
    }
    if (lines.size() >= 9) {
      if (const auto change = ModUserChange(lines[8])) u.minutes = std::max(0LL, u.minutes + *change);
    }
    unlink(path.c_str());
    WriteUser(user_path, u);
  } else {
    std::printf("No MODUSER.DAT: nothing changes.\n");
  }
  PrintUser("after", u);
  return 0;
}

// DORINFO1.DEF as RemoteAccess writes it: 13 lines ended by CR LF.
std::string DorInfoText(const Caller& c) {
  std::string name = c.dorinfo_name.value_or(c.name);
  size_t blank = name.find(' ');
  std::string first = blank == std::string::npos ? name : name.substr(0, blank);
  std::string last = blank == std::string::npos ? "" : name.substr(blank + 1);
  std::string sysop_first = c.sysop.substr(0, c.sysop.find(' '));
  std::string sysop_last = c.sysop.find(' ') == std::string::npos ? "" : c.sysop.substr(c.sysop.find(' ') + 1);
  long baud = c.dorinfo_baud.value_or(Baud(c));
  std::vector<std::string> lines = {
      c.bbs,                                       // 1 BBS name
      sysop_first,                                 // 2 sysop's first name
      sysop_last,                                  // 3 sysop's last name
      "COM" + std::to_string(c.port),              // 4 port, COM0 for local
      std::to_string(baud) + " BAUD,N,8,1",        // 5 speed line
      "0",                                         // 6 network type
      first,                                       // 7 caller's first name
      last,                                        // 8 caller's last name
      c.city,                                      // 9 caller's city
      "1",                                         // 10 graphics: ANSI
      std::to_string(c.security),                  // 11 security level
      std::to_string(c.dorinfo_minutes.value_or(c.minutes)),  // 12 minutes left
      "-1",                                        // 13 FOSSIL in use
  };
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

void WriteDropFiles(const std::string& dir, const Caller& c) {
  if (c.host == "sbbs" || c.host == "door32") {
    WriteText(DropPath(dir, c.enigma ? "door32.sys" : "DOOR32.SYS"), Door32Text(c));
    if (c.host == "sbbs") WriteUser(UserFile(dir, c), {c.credits, c.free_credits, c.bank});
    return;
  }
  if (c.host == "doorsys") {
    WriteText(DropPath(dir, "DOOR.SYS"), DoorSysText(c));
    return;
  }
  std::string dorinfo = DorInfoText(c);
  WriteFile(DropPath(dir, "DORINFO1.DEF"), std::vector<uint8_t>(dorinfo.begin(), dorinfo.end()));
  WriteFile(DropPath(dir, "EXITINFO.BBS"), ExitInfoBytes(c));
}


// ReadBack: the four figures the BBS takes from EXITINFO.BBS.
int ReadBack(const std::string& dir) {
  std::string path = DropPath(dir, "EXITINFO.BBS");
  std::vector<uint8_t> b = ReadFile(path);
  if (b.size() < kExitInfoSize) {
    std::fprintf(stderr, "hostsim: %s holds %zu bytes, fewer than %zu\n", path.c_str(), b.size(), kExitInfoSize);
    return kHostFailure;
  }
  std::printf("Minutes left: %u\n", GetU16(b, kTimeLeftOffset));
  std::printf("Minutes used today: %d\n", static_cast<int16_t>(GetU16(b, kMinutesUsedOffset)));
  std::printf("Kbytes left: %u\n", GetU16(b, kKbytesLeftOffset));
  std::printf("Kbytes downloaded today: %d\n", static_cast<int32_t>(GetU32(b, kKbytesTodayOffset)));
  std::fflush(stdout);
  return 0;
}

// DorInfoPort: the port of the drop files already there (line 4, "COMn").
long DorInfoPort(const std::string& dir) {
  std::vector<uint8_t> b = ReadFile(DropPath(dir, "DORINFO1.DEF"));
  std::string text(b.begin(), b.end());
  size_t at = 0;
  for (int line = 1; line < 4 && at != std::string::npos; ++line) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos || at + 3 >= text.size()) return 0;
  char digit = text[at + 3];
  return digit >= '0' && digit <= '9' ? digit - '0' : 0;
}

std::string DefaultDoor() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "tolvane";
  std::string self(buffer, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/') + 1) + "tolvane";
}

std::vector<std::string> DoorArguments(const std::string& dir, const Caller& c, const RunOptions& r) {
  std::vector<std::string> args{r.door};
  if (r.drop_switch) {
    std::string d = dir;
    if (!d.empty() && d.front() != '/') {
      // The door upper-cases its switches and may run elsewhere: give it an
      // absolute directory.
      char cwd[4096];
      if (getcwd(cwd, sizeof cwd)) d = std::string(cwd) + "/" + d;
    }
    args.push_back("/D:" + d);
  }
  args.push_back("/N:" + std::to_string(r.node));
  if (c.host == "sbbs") {
    // Synchronet's command line: /HOST:SBBS /BANK:%M /CREDITS:%$, where %$
    // is the credits the caller can spend (with the day's free credits).
    const SbbsUser u = ReadUser(UserFile(dir, c));
    args.push_back("/HOST:SBBS");
    args.push_back("/BANK:" + std::to_string(u.minutes));
    args.push_back("/CREDITS:" + std::to_string(u.credits + u.free_credits));
  } else if (c.host == "door32") {
    args.push_back("/HOST:DOOR32");
  } else if (c.host == "doorsys") {
    args.push_back("/HOST:DOORSYS");
  }
  for (const auto& a : r.door_arguments) args.push_back(a);
  return args;
}

void PrepareDoorEnvironment(const RunOptions& r) {
  if (r.home && setenv("TOLVN", r.home->c_str(), 1) != 0) Fail("cannot set TOLVN");
}

// Run in the child between fork and exec.
void RedirectDoorStderr(const RunOptions& r) {
  if (r.stderr_file.empty()) return;
  int fd = open(r.stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (fd >= 0) {
    dup2(fd, 2);
    close(fd);
  }
}

int RunLocal(const std::string& dir, const Caller& c, const RunOptions& r) {
  PrepareDoorEnvironment(r);
  std::string previous;
  if (!r.cwd.empty()) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) previous = cwd;
    if (chdir(r.cwd.c_str()) != 0) Fail("cannot change to " + r.cwd + ": " + std::strerror(errno));
  }
  int saved_stderr = -1;
  if (!r.stderr_file.empty()) {
    saved_stderr = dup(2);
    RedirectDoorStderr(r);
  }
  const host::LaunchResult result = host::RunProgram(r.door, DoorArguments(dir, c, r));
  if (saved_stderr >= 0) {
    dup2(saved_stderr, 2);
    close(saved_stderr);
  }
  if (!previous.empty() && chdir(previous.c_str()) != 0) Fail("cannot change back to " + previous);
  switch (result.Kind()) {
    case host::LaunchKind::Exited: return result.ExitCode();
    // As a shell reports a program a signal ended.
    case host::LaunchKind::Killed: return 128 + result.SignalNumber();
    case host::LaunchKind::NotFound: break;
    case host::LaunchKind::CouldNotStart: Fail("cannot run " + r.door + ": " + std::strerror(result.ErrorNumber()));
  }
  Fail("cannot run " + r.door);
}

uint64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return false;
      continue;
    }
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// RelayToCaller: the door's output for the caller's terminal. Control bytes
// and ANSI sequences are ASCII and pass as they are; with utf8, every byte
// from 0x80 up becomes its code page 437 glyph.
bool RelayToCaller(const char* data, size_t size, bool utf8) {
  if (!utf8) return WriteAll(1, data, size);
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    auto b = static_cast<uint8_t>(data[i]);
    if (b < 0x80)
      out += static_cast<char>(b);
    else
      screen::AppendUtf8(out, screen::Cp437ToUnicode(b));
  }
  return WriteAll(1, out.data(), out.size());
}

// The remote session: the door's standard input and output are a
// pseudo-terminal, set raw like a network line, which this terminal is
// relayed to. End of file on our input drops the line.
int RunRemote(const std::string& dir, const Caller& c, const RunOptions& r) {
  PrepareDoorEnvironment(r);
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char slave_name[128];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, slave_name, sizeof slave_name) != 0)
    Fail(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(master, TIOCSWINSZ, &ws);

  std::vector<std::string> args = DoorArguments(dir, c, r);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) Fail("pipe failed");

  pid_t pid = fork();
  if (pid < 0) Fail(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    int e = 0;
    if (setsid() >= 0) {
      int slave = open(slave_name, O_RDWR);
      if (slave >= 0 && ioctl(slave, TIOCSCTTY, 0) == 0) {
        termios t{};
        if (tcgetattr(slave, &t) == 0) {
          t = host::RawModeSettings(t);
          tcsetattr(slave, TCSANOW, &t);
        }
        dup2(slave, 0);
        dup2(slave, 1);
        if (slave > 1) close(slave);
        RedirectDoorStderr(r);
        if (r.cwd.empty() || chdir(r.cwd.c_str()) == 0) {
          signal(SIGPIPE, SIG_DFL);
          signal(SIGHUP, SIG_DFL);
          execv(argv[0], argv.data());
        }
      }
    }
    e = errno;
    ssize_t ignored = write(report[1], &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int child_errno = 0;
  ssize_t got;
  do {
    got = read(report[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    waitpid(pid, nullptr, 0);
    Fail("cannot run " + r.door + ": " + std::strerror(child_errno));
  }

  // Our own line ending is what the relay watches; a hang-up of our
  // terminal must not kill hostsim before it has dropped the door's line.
  signal(SIGHUP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  int status = 0;
  bool reaped = false;
  {
    host::RawTerminal raw(0);
    bool input_open = true;
    char buffer[4096];
    while (!reaped) {
      pollfd fds[2] = {{master, POLLIN, 0}, {0, static_cast<short>(input_open ? POLLIN : 0), 0}};
      int n = poll(fds, input_open ? 2 : 1, 100);
      if (n < 0 && errno != EINTR) break;
      if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        ssize_t got_out = read(master, buffer, sizeof buffer);
        if (got_out > 0) {
          if (!RelayToCaller(buffer, static_cast<size_t>(got_out), r.utf8)) input_open = false;
        } else if (got_out < 0 && errno != EINTR && errno != EAGAIN) {
          // EIO: the door has closed the line; wait for it below.
          poll(nullptr, 0, 10);
        }
      }
      if (input_open && n > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        ssize_t got_in = read(0, buffer, sizeof buffer);
        if (got_in > 0) {
          WriteAll(master, buffer, static_cast<size_t>(got_in));
        } else if (got_in == 0 || (errno != EINTR && errno != EAGAIN)) {
          input_open = false;
        }
      }
      if (waitpid(pid, &status, WNOHANG) == pid) reaped = true;
      if (!input_open && !reaped) break;  // the caller's line dropped
    }
    // Whatever the door wrote last.
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
      ssize_t got_out = read(master, buffer, sizeof buffer);
      if (got_out <= 0 || !RelayToCaller(buffer, static_cast<size_t>(got_out), r.utf8)) break;
    }
  }
  close(master);  // the door's session gets SIGHUP if it is still there
  if (!reaped) {
    uint64_t deadline = NowMs() + static_cast<uint64_t>(r.hangup_wait_ms);
    while (!reaped && NowMs() < deadline) {
      if (waitpid(pid, &status, WNOHANG) == pid) reaped = true;
      else poll(nullptr, 0, 10);
    }
    if (!reaped) {
      std::fprintf(stderr, "hostsim: the door was still running %ld ms after the line dropped; killed\n",
                   r.hangup_wait_ms);
      kill(-pid, SIGKILL);  // the door leads its own process group
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return kHostFailure;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

constexpr char kUsage[] =
    "usage: hostsim write DIR [caller options]\n"
    "       hostsim read DIR [--host H] [--user FILE]\n"
    "       hostsim run DIR [caller options] [run options] [-- door arguments]\n"
    "       hostsim --help | --version\n"
    "A stand-in for the BBS, for trying and testing the door: it writes a\n"
    "host's drop files into DIR, runs the door, and prints what the host gets\n"
    "back (--host ra: EXITINFO.BBS; sbbs: MODUSER.DAT applied to the user\n"
    "record; door32, doorsys: nothing).\n"
    "caller options: --name --security --minutes --kbytes --kbytes-today --minutes-used\n"
    "                --baud --port --city --bbs --sysop --dorinfo-name --dorinfo-minutes\n"
    "                --dorinfo-baud --template --size --host --spelling --comm-type\n"
    "                --comm-handle --doorsys-lines --user --credits --free-credits --bank\n"
    "run options:    --door --home --node --cwd --no-drop-switch --keep --stderr --utf8\n"
    "                --hangup-wait\n";

[[noreturn]] void ExitWithUsage() {
  std::fputs(kUsage, stderr);
  std::exit(kHostFailure);
}

// ParseOptions: caller and run options; run options only for "run".
void ParseOptions(int argc, char** argv, int first, bool run, Caller& c, RunOptions& r) {
  for (int i = first; i < argc; ++i) {
    std::string o = argv[i];
    if (run && o == "--") {
      for (++i; i < argc; ++i) r.door_arguments.push_back(argv[i]);
      break;
    }
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(o + " wants a value");
      return argv[++i];
    };
    if (o == "--name") c.name = value();
    else if (o == "--security") c.security = Number(o, value(), 0, 65535);
    else if (o == "--minutes") c.minutes = Number(o, value(), 0, 65535);
    else if (o == "--kbytes") c.kbytes = Number(o, value(), 0, 65535);
    else if (o == "--kbytes-today") c.kbytes_today = Number(o, value(), INT32_MIN, INT32_MAX);
    else if (o == "--minutes-used") c.minutes_used = Number(o, value(), INT16_MIN, INT16_MAX);
    else if (o == "--baud") c.baud = Number(o, value(), 0, 65535);
    else if (o == "--port") c.port = Number(o, value(), 0, 9);
    else if (o == "--city") c.city = value();
    else if (o == "--bbs") c.bbs = value();
    else if (o == "--sysop") c.sysop = value();
    else if (o == "--dorinfo-name") c.dorinfo_name = value();
    else if (o == "--dorinfo-minutes") c.dorinfo_minutes = Number(o, value(), -32768, 65535);
    else if (o == "--dorinfo-baud") c.dorinfo_baud = Number(o, value(), 0, 1000000);
    else if (o == "--template") c.template_file = value();
    else if (o == "--size") c.size = Number(o, value(), 0, 1 << 20);
    else if (o == "--host") {
      c.host = value();
      if (c.host != "ra" && c.host != "sbbs" && c.host != "door32" && c.host != "doorsys")
        Fail("--host wants ra, sbbs, door32 or doorsys, not \"" + c.host + "\"");
    } else if (o == "--spelling") {
      const std::string spelling = value();
      if (spelling != "synchronet" && spelling != "enigma")
        Fail("--spelling wants synchronet or enigma, not \"" + spelling + "\"");
      c.enigma = spelling == "enigma";
    } else if (o == "--comm-type") c.comm_type = Number(o, value(), -9, 9);
    else if (o == "--comm-handle") c.comm_handle = Number(o, value(), -1, 1 << 20);
    else if (o == "--doorsys-lines") {
      c.doorsys_lines = Number(o, value(), 31, 52);
      if (c.doorsys_lines != 31 && c.doorsys_lines != 52) Fail("--doorsys-lines wants 31 or 52");
    } else if (o == "--user") c.user_file = value();
    else if (o == "--credits") c.credits = Number(o, value(), 0, LONG_MAX);
    else if (o == "--free-credits") c.free_credits = Number(o, value(), 0, LONG_MAX);
    else if (o == "--bank") c.bank = Number(o, value(), 0, LONG_MAX);
    else if (run && o == "--door") r.door = value();
    else if (run && o == "--home") r.home = value();
    else if (run && o == "--node") r.node = Number(o, value(), -32768, 32767);
    else if (run && o == "--cwd") r.cwd = value();
    else if (run && o == "--no-drop-switch") r.drop_switch = false;
    else if (run && o == "--keep") r.keep = true;
    else if (run && o == "--stderr") r.stderr_file = value();
    else if (run && o == "--utf8") r.utf8 = true;
    else if (run && o == "--hangup-wait") r.hangup_wait_ms = Number(o, value(), 0, 600000);
    else Fail("unknown option " + o);
  }
}

}  // namespace

std::string_view Usage() { return kUsage; }

int Run(int argc, char** argv) {
  if (argc < 3) ExitWithUsage();
  std::string command = argv[1];
  std::string dir = argv[2];
  Caller caller;
  RunOptions run;
  if (command == "write") {
    ParseOptions(argc, argv, 3, false, caller, run);
    WriteDropFiles(dir, caller);
    return 0;
  }
  if (command == "read") {
    ParseOptions(argc, argv, 3, false, caller, run);
    if (caller.host == "sbbs") return ApplyModUser(dir, caller, true);
    if (caller.host != "ra") {
      std::printf("This host reads nothing back.\n");
      return 0;
    }
    return ReadBack(dir);
  }
  if (command == "run") {
    ParseOptions(argc, argv, 3, true, caller, run);
    if (run.door.empty()) run.door = DefaultDoor();
    if (!run.keep) WriteDropFiles(dir, caller);
    else if (caller.host == "ra") caller.port = DorInfoPort(dir);
    if (caller.host == "sbbs") {
      // Synchronet deletes a MODUSER.DAT left behind before the next door.
      unlink(DropPath(dir, "MODUSER.DAT").c_str());
      PrintUser("before the door", ReadUser(UserFile(dir, caller)));
    }
    // A DOOR32.SYS host's caller is always remote, on the door's standard
    // streams (or a socket of the host's).
    const bool remote = caller.host == "sbbs" || caller.host == "door32" || caller.port != 0;
    int code = remote ? RunRemote(dir, caller, run) : RunLocal(dir, caller, run);
    std::printf("\r\nBack at the BBS: the door ended with exit code %d.\n", code);
    // A failure is reported; the door's exit code stands.
    if (caller.host == "sbbs") {
      ApplyModUser(dir, caller, false);
    } else if (caller.host == "ra") {
      ReadBack(dir);
    } else {
      std::printf("This host reads nothing back.\n");
    }
    return code;
  }
  ExitWithUsage();
}

}  // namespace hostsim
