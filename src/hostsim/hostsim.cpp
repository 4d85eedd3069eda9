// hostsim: a stand-in for the BBS, for trying and testing the door by hand.
// It is not part of the bank. It writes the drop files RemoteAccess writes
// for a caller (DORINFO1.DEF and EXITINFO.BBS), runs the door with the
// caller on this terminal (a local session) or on a pseudo-terminal that it
// relays to this terminal (a remote session), and afterwards reads
// EXITINFO.BBS back and prints what the BBS gets back.
//
//   hostsim write DIR [caller options]     drop files into DIR only
//   hostsim read DIR                       what EXITINFO.BBS in DIR holds now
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
#include <charconv>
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

std::vector<std::string> DoorArguments(const std::string& dir, const RunOptions& r) {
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

int RunLocal(const std::string& dir, const RunOptions& r) {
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
  const host::LaunchResult result = host::RunProgram(r.door, DoorArguments(dir, r));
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
int RunRemote(const std::string& dir, const RunOptions& r) {
  PrepareDoorEnvironment(r);
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char slave_name[128];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, slave_name, sizeof slave_name) != 0)
    Fail(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(master, TIOCSWINSZ, &ws);

  std::vector<std::string> args = DoorArguments(dir, r);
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
    "       hostsim read DIR\n"
    "       hostsim run DIR [caller options] [run options] [-- door arguments]\n"
    "       hostsim --help | --version\n"
    "A stand-in for the BBS, for trying and testing the door: it writes the\n"
    "drop files DORINFO1.DEF and EXITINFO.BBS into DIR, runs the door, and\n"
    "prints what the BBS gets back in EXITINFO.BBS.\n"
    "caller options: --name --security --minutes --kbytes --kbytes-today --minutes-used\n"
    "                --baud --port --city --bbs --sysop --dorinfo-name --dorinfo-minutes\n"
    "                --dorinfo-baud --template --size\n"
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
    if (argc != 3) ExitWithUsage();
    return ReadBack(dir);
  }
  if (command == "run") {
    ParseOptions(argc, argv, 3, true, caller, run);
    if (run.door.empty()) run.door = DefaultDoor();
    if (!run.keep) WriteDropFiles(dir, caller);
    else caller.port = DorInfoPort(dir);
    int code = caller.port == 0 ? RunLocal(dir, run) : RunRemote(dir, run);
    std::printf("\r\nBack at the BBS: the door ended with exit code %d.\n", code);
    ReadBack(dir);  // a failure is reported; the door's exit code stands
    return code;
  }
  ExitWithUsage();
}

}  // namespace hostsim
