// Raw mode and its restoration on every way out, on a real pseudo-terminal.

#include "host/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/exit.h"

namespace {

// A pseudo-terminal pair in normal (cooked) mode, 25 by 80.
class PtyPair {
 public:
  // The master side plays the screen and keyboard, and the slave side is what the tested code
  // gets. O_NOCTTY keeps the pair from becoming the test program's controlling terminal. The
  // checks are EXPECT because ASSERT returns a value-less result and cannot be used in a
  // constructor.
  PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    char name[128];
    EXPECT_EQ(ptsname_r(master_, name, sizeof name), 0);
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(slave_, 0);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(master_, TIOCSWINSZ, &ws);
    // A read with nothing waiting then fails instead of blocking the test.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPair() {
    close(slave_);
    close(master_);
  }
  int slave() const { return slave_; }
  // Settings belong to the terminal and not to a descriptor or process, so this also shows what a
  // forked child left behind.
  termios Settings() const {
    termios t{};
    EXPECT_EQ(tcgetattr(slave_, &t), 0);
    return t;
  }
  // What has been written to the terminal's screen side.
  std::string Screen() const {
    std::string out;
    char buffer[256];
    pollfd p{master_, POLLIN, 0};
    // Ends once nothing has arrived for 50 milliseconds. What is read is used up, so a second call
    // gives only newer output.
    while (poll(&p, 1, 50) > 0) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// VMIN 1 with VTIME 0 makes a read wait for at least one byte with no time limit.
bool IsRaw(const termios& t) {
  return !(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(t.c_iflag & (ICRNL | IXON)) && !(t.c_oflag & OPOST) &&
         (t.c_cflag & CSIZE) == CS8 && t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0;
}

// Compares the four flag words and the control characters. The line speeds are not looked at.
bool Same(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(RawModeSettingsTest, TurnsOffLineEditingAndKeepsTheRest) {
  termios normal{};
  // Mixes flags that raw mode must clear with one it must keep, IUTF8, so that clearing the whole
  // word would fail the test.
  normal.c_iflag = ICRNL | IXON | BRKINT | ISTRIP | IUTF8;
  normal.c_oflag = OPOST | ONLCR;
  // Seven bits with parity must become eight bits without, while CREAD and HUPCL stay.
  normal.c_cflag = CS7 | PARENB | CREAD | HUPCL;
  normal.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  // With these values a read gives up after half a second without input, so raw mode has to set
  // both and cannot rely on what it finds.
  normal.c_cc[VMIN] = 0;
  normal.c_cc[VTIME] = 5;
  normal.c_cc[VINTR] = 3;
  termios raw = host::RawModeSettings(normal);
  EXPECT_TRUE(IsRaw(raw));
  EXPECT_EQ(raw.c_iflag, static_cast<tcflag_t>(IUTF8));
  EXPECT_EQ(raw.c_oflag, static_cast<tcflag_t>(ONLCR));  // unused while OPOST is off
  EXPECT_EQ(raw.c_cflag, static_cast<tcflag_t>(CS8 | CREAD | HUPCL));
  EXPECT_EQ(raw.c_lflag, static_cast<tcflag_t>(ECHOE));
  EXPECT_EQ(raw.c_cc[VINTR], 3);
}

TEST(RawTerminalTest, RawForItsLifetimeSuspendResumeAndRestore) {
  PtyPair pty;
  const termios normal = pty.Settings();
  ASSERT_FALSE(IsRaw(normal));
  {
    // The inner block ends the object's life before the comparison that follows it.
    host::RawTerminal raw(pty.slave());
    ASSERT_TRUE(raw.active());
    EXPECT_TRUE(IsRaw(pty.Settings()));
    raw.Suspend();  // an external program runs
    EXPECT_TRUE(Same(pty.Settings(), normal));
    raw.Resume();
    EXPECT_TRUE(IsRaw(pty.Settings()));
    raw.Resume();  // twice is harmless
    EXPECT_TRUE(IsRaw(pty.Settings()));
  }
  EXPECT_TRUE(Same(pty.Settings(), normal));

  host::RawTerminal raw(pty.slave());
  // Unlike Suspend this is final: the object is no longer active and a later Resume changes
  // nothing.
  raw.Restore();
  EXPECT_FALSE(raw.active());
  EXPECT_TRUE(Same(pty.Settings(), normal));
  raw.Resume();  // restored for good
  EXPECT_TRUE(Same(pty.Settings(), normal));
}

TEST(RawTerminalTest, RestoredWhileProgramExitUnwinds) {
  PtyPair pty;
  const termios normal = pty.Settings();
  int code = -1;
  try {
    // The second argument asks for the alternate screen, which the output checked at the end
    // shows.
    host::RawTerminal raw(pty.slave(), true);
    ASSERT_TRUE(IsRaw(pty.Settings()));
    throw host::ProgramExit(4);
  } catch (const host::ProgramExit& e) {
    code = e.code();
  }
  EXPECT_EQ(code, 4);
  EXPECT_TRUE(Same(pty.Settings(), normal));
  // Entering writes ?1049h. Leaving resets the colours (0m), shows the cursor (?25h) and returns
  // to the normal screen (?1049l). The exact match also means that nothing is written twice.
  EXPECT_EQ(pty.Screen(), "\x1b[?1049h\x1b[0m\x1b[?25h\x1b[?1049l");
}

TEST(RawTerminalTest, RestoredWhenExitSkipsTheDestructor) {
  PtyPair pty;
  const termios normal = pty.Settings();
  // The exit has to happen in a child, as it would end the test program here. The parent then
  // checks the shared terminal.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // An object from new that is never deleted, so its destructor does not run and the restoring
    // must happen during std::exit itself.
    static host::RawTerminal* leaked = new host::RawTerminal(pty.slave());
    // The condition is worked out before exit begins, so status 0 means the terminal was raw until
    // then, and 10 that it was not.
    std::exit(IsRaw(pty.Settings()) && leaked->active() ? 0 : 10);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Same(pty.Settings(), normal));
}

TEST(RawTerminalTest, NotATerminalIsLeftAlone) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    // A pipe has no terminal settings, so the object stays inactive, even with the alternate
    // screen asked for, and the calls below must do nothing.
    host::RawTerminal raw(fds[0], true);
    EXPECT_FALSE(raw.active());
    raw.Suspend();
    raw.Resume();
  }
  EXPECT_FALSE(host::IsTerminal(fds[0]));
  EXPECT_FALSE(host::TerminalWindowSize(fds[0]).has_value());
  close(fds[0]);
  close(fds[1]);
}

TEST(RawTerminalTest, WindowSize) {
  PtyPair pty;
  EXPECT_TRUE(host::IsTerminal(pty.slave()));
  auto size = host::TerminalWindowSize(pty.slave());
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->rows, 25);
  EXPECT_EQ(size->columns, 80);
}

// A fatal signal in a child that holds the terminal raw: the terminal is
// normal again afterwards, the alternate screen left, and the child still
// ends by that signal.
TEST(RawTerminalTest, RestoredOnFatalSignalsWhichStillEndTheProgram) {
  // A new terminal and child for each signal, since every child ends by it.
  for (int sig : {SIGTERM, SIGINT, SIGABRT, SIGQUIT}) {
    PtyPair pty;
    const termios normal = pty.Settings();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Set before the RawTerminal exists, because the child inherits its parent's handling and an
      // ignored signal would not end it.
      signal(sig, SIG_DFL);
      host::RawTerminal raw(pty.slave(), true);
      // _exit skips exit handlers and destructors, so the child cannot restore the terminal by
      // those routes or run the test program's own cleanup.
      if (!IsRaw(pty.Settings())) _exit(10);
      // abort goes its own way: it raises SIGABRT and still ends the program if a handler returns.
      if (sig == SIGABRT) abort();
      raise(sig);
      _exit(11);  // not reached: the signal ends the program
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The child must be ended by the signal itself. A handler that restored the terminal and then
    // called exit would fail here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << sig << " status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(Same(pty.Settings(), normal)) << "signal " << sig;
    EXPECT_NE(pty.Screen().find("\x1b[?1049l"), std::string::npos) << "signal " << sig;
  }
}

TEST(RawTerminalTest, RestoredOnAFaultAndThePreviousHandlerStillRuns) {
  PtyPair pty;
  const termios normal = pty.Settings();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The handler that was there before (a crash reporter's) must still see
    // the fault after the terminal is restored.
    struct sigaction reporter {};
    // Status 42 can only come from this handler, so it proves that the signal was passed on.
    reporter.sa_handler = [](int) { _exit(42); };
    sigemptyset(&reporter.sa_mask);
    // Installed before the RawTerminal, which makes it the previous handler that has to be called.
    sigaction(SIGSEGV, &reporter, nullptr);
    host::RawTerminal raw(pty.slave());
    kill(getpid(), SIGSEGV);
    _exit(11);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
  EXPECT_TRUE(Same(pty.Settings(), normal));
}

}  // namespace

namespace host {
namespace {

// A pipe, both ends closed at the end.
struct Pipe {
  // Non-blocking at both ends, so an empty read or a full write returns at once with EAGAIN.
  Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
  ~Pipe() {
    CloseWriter();
    close(fds[0]);
  }
  void CloseWriter() {
    if (fds[1] >= 0) close(fds[1]);
    // Marks the end as closed, so the destructor does not close a descriptor number that may since
    // belong to something else.
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

TEST(TerminalIo, WaitsForInputReadsItAndSeesTheOtherSideGo) {
  Pipe input, wake;
  // A limit of 0 looks once without waiting, and finding nothing counts as timed out.
  const InputWait nothing = WaitForInput(input.fds[0], wake.fds[0], 0);
  EXPECT_TRUE(nothing.timed_out);
  EXPECT_FALSE(nothing.input);
  ASSERT_TRUE(WriteAllTo(wake.fds[1], "w", 0).Ok());
  // The byte in the wake pipe ends the wait early, so the result is neither a timeout nor input.
  const InputWait woken = WaitForInput(input.fds[0], wake.fds[0], 1000);
  EXPECT_FALSE(woken.timed_out);
  EXPECT_FALSE(woken.input);  // only the wake descriptor
  ASSERT_TRUE(WriteAllTo(input.fds[1], "keys", -1).Ok());
  // With -1 there is no wake descriptor. The byte sent to the wake pipe is still unread, but is
  // not watched here.
  EXPECT_TRUE(WaitForInput(input.fds[0], -1, 1000).input);
  char buffer[16];
  ASSERT_EQ(ReadSomeInput(input.fds[0], buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "keys");
  // Errors come back as negative error numbers, which leaves 0 free to mean the end of input.
  EXPECT_EQ(ReadSomeInput(input.fds[0], buffer), -EAGAIN);
  input.CloseWriter();
  EXPECT_TRUE(WaitForInput(input.fds[0], -1, 1000).input);  // a hang-up is for the read to tell
  EXPECT_EQ(ReadSomeInput(input.fds[0], buffer), 0);
}

TEST(TerminalIo, AWriteThatStallsPastItsLimitFails) {
  Pipe full;
  // 1,048,576 bytes against the usual pipe capacity of 65,536, and nobody reads, so the write must
  // stall partway.
  const std::string block(1 << 20, 'x');  // more than a pipe holds
  const FileResult stalled = WriteAllTo(full.fds[1], block, 10);
  EXPECT_FALSE(stalled.Ok());
  // A stall is reported as EIO, while a bad descriptor keeps its own error number, as the next
  // check shows.
  EXPECT_EQ(stalled.Text(), "write the terminal: Input/output error");
  const FileResult closed = WriteAllTo(-1, "x", -1);
  EXPECT_EQ(closed.ErrorNumber(), EBADF);
}

}  // namespace
}  // namespace host
