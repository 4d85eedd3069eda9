// The real caller channels, with a socket pair or a pseudo-terminal as the
// caller. Each session runs in a child process whose standard input and
// output are the caller's end, as a BBS starts a native door.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "doorkit/door_io.h"
#include "host/clock.h"
#include "host/exit.h"
#include "support/vterm_screen.h"

namespace doorkit {
namespace {

// Child exit codes that tell the parent how the session ended.
constexpr int kEndedByProgramExit = 40;  // + the ProgramExit code
constexpr int kReturned = 7;

// RunSession: forks; the child puts fd on its standard input and output,
// runs the session and reports how it ended through its exit status.
// The child closes parent_end, so that the parent closing it is a hang-up.
// after_end runs in the child once the session and its channel are gone.
// With telnet, fd is named to the layer as the host's telnet connection
// instead, and the standard streams lead nowhere.
pid_t RunSession(int fd, int parent_end, int port, const std::function<void(DoorIo&)>& session,
                 const char* com_variable = nullptr, const char* com_device = nullptr,
                 const std::function<void()>& after_end = nullptr, bool telnet = false) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::close(parent_end);
  ::setsid();
  if (com_variable) {
    ::setenv(com_variable, com_device, 1);
  } else if (telnet) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
  } else {
    ::dup2(fd, STDIN_FILENO);
    ::dup2(fd, STDOUT_FILENO);
  }
  ::unsetenv("TOLVN_LOCAL");
  int code = kReturned;
  try {
    host::SystemClock clock;
    DoorIo io(clock);
    StartParameters p;
    p.port = port;
    p.speed = 19200;
    p.minutes_left = 30;
    if (telnet) p.telnet_socket = fd;
    io.Start(p);
    session(io);
  } catch (const host::ProgramExit& e) {
    code = kEndedByProgramExit + e.code();
  }
  if (after_end) after_end();
  ::_exit(code);
}

// WaitExit: the child's exit code, or -1 when it has not ended in time.
int WaitExit(pid_t pid, int timeout_ms = 10000) {
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

// ReadUntil: reads fd until the text has arrived or the deadline passes.
std::string ReadUntil(int fd, std::string_view text, int timeout_ms = 5000) {
  std::string got;
  for (int waited = 0; waited < timeout_ms && got.find(text) == std::string::npos; waited += 20) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
      char buffer[512];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
  }
  return got;
}

void WriteText(int fd, std::string_view text) { ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size())); }

TEST(SystemLinkTest, SocketCallerGetsOutputAndTypesALine) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const pid_t pid = RunSession(fds[1], fds[0], 1, [](DoorIo& io) {
    io.Write("Name: ");
    const std::string line = io.ReadLine(20, true);
    io.WriteLine("[" + line + "]");
    io.ReadKey();  // until the caller hangs up
  });
  ::close(fds[1]);
  EXPECT_NE(ReadUntil(fds[0], "Name: ").find("Name: "), std::string::npos);
  WriteText(fds[0], "ann\r\n");
  EXPECT_NE(ReadUntil(fds[0], "[ANN]").find("ANN[ANN]\r\n"), std::string::npos);
  ::close(fds[0]);  // hang up: end of input is a lost carrier
  EXPECT_EQ(WaitExit(pid), kEndedByProgramExit + 0);
}

// The kernel may deliver the hang-up only after a read has found the line
// gone and the session has been closed: the program then finishing its
// last writes must not be killed by it.
TEST(SystemLinkTest, AHangUpAfterTheSessionEndedKillsNothing) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const pid_t pid = RunSession(
      fds[1], fds[0], 1, [](DoorIo& io) { io.ReadKey(); }, nullptr, nullptr,
      [] { ::kill(::getpid(), SIGHUP); });
  ::close(fds[1]);
  ::close(fds[0]);
  EXPECT_EQ(WaitExit(pid), kEndedByProgramExit + 0);
}

TEST(SystemLinkTest, WritingToAGoneCallerEndsTheSession) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ::shutdown(fds[0], SHUT_RD);
  const pid_t pid = RunSession(fds[1], fds[0], 1, [](DoorIo& io) {
    for (int i = 0; i < 100000; ++i) io.Write(std::string(1000, 'x'));
  });
  ::close(fds[1]);
  ::close(fds[0]);
  // SIGPIPE is ignored, so the failed write ends the door with code 0.
  EXPECT_EQ(WaitExit(pid), kEndedByProgramExit + 0);
}

TEST(SystemLinkTest, PseudoTerminalHangUpEndsAWaitingSession) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t pid = RunSession(slave, master, 1, [](DoorIo& io) {
    io.Write("ready");
    for (;;) io.WaitForAnyKey(70);  // the wait spinner's loop
  });
  ::close(slave);
  EXPECT_NE(ReadUntil(master, "ready").find("ready"), std::string::npos);
  ::close(master);
  EXPECT_EQ(WaitExit(pid), kEndedByProgramExit + 0);
}

// The check trusts a wait that has just looked at the line, never one from
// longer ago: a hang-up after the last wait is still seen by the check.
TEST(SystemLinkTest, CarrierCheckSeesAHangUp) {
  struct Case {
    const char* name;
    std::function<void(DoorIo&)> session;
  };
  const Case cases[] = {
      {"checks only",
       [](DoorIo& io) {
         io.Write("ready");
         for (bool first = true;; first = false) {
           ::usleep(20000);
           io.CarrierCheck();  // never reads: only the check can end this
           if (first) io.Write("past");
         }
       }},
      {"one wait, then checks only",
       [](DoorIo& io) {
         io.Write("ready");
         io.WaitForAnyKey(70);
         io.Write("past");
         for (;;) {
           io.CarrierCheck();
           ::usleep(5000);
         }
       }},
      {"the spinner's steps: a wait, then a check at once",
       [](DoorIo& io) {
         io.Write("ready");
         for (bool first = true;; first = false) {
           io.WaitForAnyKey(70);
           io.CarrierCheck();
           if (first) io.Write("past");
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const pid_t pid = RunSession(slave, master, 1, c.session);
    ::close(slave);
    // The hang-up comes once the session is past its first wait or check.
    EXPECT_NE(ReadUntil(master, "past").find("readypast"), std::string::npos);
    ::close(master);
    EXPECT_EQ(WaitExit(pid), kEndedByProgramExit + 0);
  }
}

TEST(SystemLinkTest, PseudoTerminalPassesBytesRaw) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t pid = RunSession(slave, master, 2, [](DoorIo& io) {
    // Raw mode: no echo by the terminal, no line buffering, CR stays CR.
    io.Write("ready");
    const Key a = io.ReadKey();
    const Key b = io.ReadKey();
    io.Write(std::string("got ") + std::to_string(a.code) + "," + std::to_string(b.code) + "\n");
    io.ReadKey();
  });
  ::close(slave);
  ReadUntil(master, "ready");
  WriteText(master, "\x03\r");  // Ctrl-C is an ordinary byte here
  const std::string got = ReadUntil(master, "got 3,13");
  EXPECT_NE(got.find("got 3,13\n"), std::string::npos) << got;  // no LF to CR LF mapping
  EXPECT_EQ(got.find("^C"), std::string::npos);
  ::close(master);
  EXPECT_EQ(WaitExit(pid), kEndedByProgramExit + 0);
}

TEST(SystemLinkTest, NamedSerialDeviceCarriesTheSession) {
  // A pseudo-terminal stands in for the serial device; it has no modem
  // status, so its hang-up is seen as a stream's.
  int master = -1;
  int slave = -1;
  char name[128];
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  const pid_t pid = RunSession(slave, master, 3, [](DoorIo& io) {
    io.Write("on the line");
    io.ReadKey();
  }, "TOLVN_COM3", name);
  ::close(slave);
  EXPECT_NE(ReadUntil(master, "on the line").find("on the line"), std::string::npos);
  ::close(master);
  EXPECT_EQ(WaitExit(pid), kEndedByProgramExit + 0);
}

TEST(SystemLinkTest, RemoteSessionDrawsTheLocalScreenOnTheSysopsTerminalAndTakesItsKeys) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  int console = -1;
  int console_slave = -1;
  char console_name[128];
  ASSERT_EQ(::openpty(&console, &console_slave, console_name, nullptr, nullptr), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::close(console);
    ::close(console_slave);
    ::setsid();
    ::dup2(fds[1], STDIN_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    ::setenv("TOLVN_LOCAL", console_name, 1);
    int code = kReturned;
    try {
      host::SystemClock clock;
      DoorIo io(clock);
      StartParameters p;
      p.port = 1;
      p.minutes_left = 30;
      io.Start(p);
      io.Write("Hello caller");
      // Report each key: its code, and S for a sysop key.
      for (int i = 0; i < 4; ++i) {
        const Key k = io.ReadKey();
        io.Write(k.sysop_key() ? "<S" + std::to_string(k.scan) + ">" : "<" + std::to_string(k.code) + ">");
      }
      io.ReadKey();
    } catch (const host::ProgramExit& e) {
      code = kEndedByProgramExit + e.code();
    }
    ::_exit(code);
  }
  ::close(fds[1]);
  EXPECT_NE(ReadUntil(fds[0], "Hello caller").find("Hello caller"), std::string::npos);
  // The child has the console open now; a pseudo-terminal with no slave
  // open at all would read as hung up.
  ::close(console_slave);
  // The sysop's terminal shows the local screen.
  testing_support::VtermScreen sysop;
  sysop.FeedUtf8(ReadUntil(console, "caller"));
  EXPECT_EQ(sysop.RowText(1), "Hello caller");
  // The caller's arrow key is three ordinary bytes; the sysop's is Up.
  WriteText(fds[0], "\x1b[A");
  EXPECT_NE(ReadUntil(fds[0], "<27><91><65>").find("<27><91><65>"), std::string::npos);
  WriteText(console, "\x1b[A");
  EXPECT_NE(ReadUntil(fds[0], "<S72>").find("<S72>"), std::string::npos);
  ::close(fds[0]);
  EXPECT_EQ(WaitExit(pid), kEndedByProgramExit + 0);
  ::close(console);
}

TEST(SystemLinkTest, LocalSessionEndsWhenTheKeyboardInputEnds) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[0], STDIN_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDOUT_FILENO);
    ::close(pipe_fds[1]);
    int code = kReturned;
    try {
      host::SystemClock clock;
      DoorIo io(clock);
      StartParameters p;
      p.minutes_left = 30;
      io.Start(p);
      if (io.ReadKey().code != 'k') ::_exit(1);
      io.ReadKey();
    } catch (const host::ProgramExit& e) {
      code = kEndedByProgramExit + e.code();
    }
    ::_exit(code);
  }
  ::close(pipe_fds[0]);
  WriteText(pipe_fds[1], "k");
  ::close(pipe_fds[1]);
  EXPECT_EQ(WaitExit(pid), kEndedByProgramExit + 0);
}

}  // namespace
}  // namespace doorkit

namespace doorkit {
namespace {

TEST(SystemLinkTest, TelnetSocketSkipsCommandsAndDoublesFF) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const pid_t pid = RunSession(fds[1], fds[0], 1, [](DoorIo& io) {
    std::string keys;
    for (;;) {
      const Key key = io.ReadKey();
      if (key.code == 'z') break;
      keys += static_cast<char>(key.code);
    }
    // What came, each byte as two hex digits, then a 0xFF to send.
    std::string shown;
    for (const char c : keys) {
      static const char kHex[] = "0123456789ABCDEF";
      shown += kHex[static_cast<uint8_t>(c) >> 4];
      shown += kHex[static_cast<uint8_t>(c) & 15];
    }
    io.Write("[" + shown + "]\xFF!");
    io.Flush();
    io.ReadKey();  // until the caller hangs up
  }, nullptr, nullptr, nullptr, /*telnet=*/true);
  ::close(fds[1]);
  using namespace std::string_literals;
  WriteText(fds[0], "a\xFF\xFB\x01" "b\xFF\xFA\x18\x00xterm\xFF\xF0" "c\xFF\xFF\r\x00" "dz"s);
  const std::string got = ReadUntil(fds[0], "!");
  EXPECT_NE(got.find("[6162" "63FF" "0D64]\xFF\xFF!"), std::string::npos) << got;
  ::close(fds[0]);
  EXPECT_EQ(WaitExit(pid), kEndedByProgramExit + 0);
}

// Synchronet ends a door with SIGTERM after SIGHUP: like a hang-up, it
// ends the session through the door's own way out, not by killing it.
TEST(SystemLinkTest, TerminateSignalEndsTheSessionAsAHangUp) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const pid_t pid = RunSession(fds[1], fds[0], 1, [](DoorIo& io) {
    io.Write("ready");
    io.ReadKey();
  });
  ::close(fds[1]);
  ReadUntil(fds[0], "ready");
  ::kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), kEndedByProgramExit + 0);
  ::close(fds[0]);
}

}  // namespace
}  // namespace doorkit
