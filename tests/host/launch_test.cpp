// The launcher: program lookup, parameters, result codes and the hooks.

#include "host/launch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/launch_printing.h"
#include "support/temp_dir.h"

namespace {

using testing_support::CurrentDirectoryGuard;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteText;

void MakeFile(const std::string& path, const std::string& text = "", mode_t mode = 0644) {
  WriteText(path, text);
  chmod(path.c_str(), mode);
}

std::string Script(const std::string& path, const std::string& body) {
  MakeFile(path, "#!/bin/sh\n" + body, 0755);
  return path;
}

// Sets (or with nullopt, removes) an environment variable for one scope.
class EnvGuard {
 public:
  EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* v = getenv(name)) previous_ = v;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~EnvGuard() {
    if (previous_)
      setenv(name_, previous_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

TEST(FindProgramTest, LookupRulesInTheCurrentDirectory) {
  TempDir dir;
  CurrentDirectoryGuard cd(dir.path());
  MakeFile(dir / "CHAT.EXE");
  MakeFile(dir / "farlink");
  MakeFile(dir / "tool.COM");
  MakeFile(dir / "tool.EXE");
  MakeFile(dir / "plain");
  MakeFile(dir / "plain.EXE");
  MakeFile(dir / "data.txt");
  MakeFile(dir / "only.exe");
  mkdir((dir / "folder.exe").c_str(), 0755);
  mkdir((dir / "sub").c_str(), 0755);
  MakeFile(dir / "sub/Prog.Com");

  struct Case {
    const char* name;
    const char* found;  // file in dir, or nullptr
  } cases[] = {
      {"chat.exe", "CHAT.EXE"},        // letter case ignored
      {"CHAT", "CHAT.EXE"},            // no extension: ".COM", then ".EXE" added
      {"chat.", "CHAT.EXE"},           // a trailing dot is dropped
      {"Farlink.Exe", "farlink"},      // ".EXE" absent on disk
      {"FARLINK.COM", "farlink"},      // ".COM" likewise
      {"farlink", "farlink"},
      {"tool", "tool.COM"},            // ".COM" before ".EXE"
      {"plain", "plain"},              // as it stands before either
      {"data.txt", "data.txt"},        // another extension: exactly that name
      {"DATA.TXT", "data.txt"},
      {"data", nullptr},
      {"only", "only.exe"},
      {"only.com", nullptr},           // only the name without its extension is added
      {"folder", nullptr},             // a directory is no program
      {"folder.exe", nullptr},
      {"missing.exe", nullptr},
      {"SUB\\PROG", "sub/Prog.Com"},   // both separators, every component's case
      {"sub/prog.com", "sub/Prog.Com"},
      {".", nullptr},
  };
  for (const Case& c : cases) {
    auto hit = host::FindProgram(c.name, "");
    if (c.found) {
      ASSERT_TRUE(hit.has_value()) << c.name;
      EXPECT_EQ(*hit, c.found) << c.name;
    } else {
      EXPECT_FALSE(hit.has_value()) << c.name << " found " << hit.value_or("");
    }
  }
}

TEST(FindProgramTest, AbsoluteNamesIgnoreCaseInEveryComponent) {
  TempDir dir;
  MakeFile(dir / "chat");
  std::string upper = dir.path();
  for (char& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  auto hit = host::FindProgram(upper + "/CHAT.EXE", "");
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(*hit, dir / "chat");
}

TEST(FindProgramTest, PathDirectoriesInOrderAfterTheCurrentDirectory) {
  TempDir dir;
  mkdir((dir / "cwd").c_str(), 0755);
  mkdir((dir / "one").c_str(), 0755);
  mkdir((dir / "two").c_str(), 0755);
  CurrentDirectoryGuard cd(dir / "cwd");
  MakeFile(dir / "two/PROG.EXE");
  MakeFile(dir / "one/both");
  MakeFile(dir / "two/both");
  MakeFile(dir / "two/here");
  MakeFile(dir / "cwd/here");
  const std::string path = dir / "one" + ":" + dir / "two";

  // Only with .EXE, only in the second directory: that file is run.
  EXPECT_EQ(host::FindProgram("prog", path), dir / "two/PROG.EXE");
  EXPECT_EQ(host::FindProgram("both", path), dir / "one/both");
  EXPECT_EQ(host::FindProgram("here", path), "here");
  // Empty entries are skipped; a trailing separator in an entry is fine.
  EXPECT_EQ(host::FindProgram("prog", "::" + dir / "two/" + ":"), dir / "two/PROG.EXE");
  // A name with a directory is never looked for in PATH.
  EXPECT_FALSE(host::FindProgram("x/prog", path).has_value());
  EXPECT_FALSE(host::FindProgram("x\\prog", path).has_value());
  EXPECT_FALSE(host::FindProgram("nothing", path).has_value());
  EXPECT_FALSE(host::FindProgram("prog", "").has_value());

  // The one-argument form reads the process's PATH.
  EnvGuard env("PATH", path);
  EXPECT_EQ(host::FindProgram("prog"), dir / "two/PROG.EXE");
}

TEST(FindProgramTest, EmptyNameAndShellStandForTheCommandInterpreter) {
  TempDir dir;
  MakeFile(dir / "command.com");
  MakeFile(dir / "bash");
  {
    EnvGuard comspec("COMSPEC", dir / "COMMAND.COM");
    EnvGuard shell("SHELL", dir / "bash");
    EXPECT_EQ(host::ShellProgram(), dir / "COMMAND.COM");
    EXPECT_EQ(host::FindProgram("", ""), dir / "command.com");
  }
  {
    EnvGuard comspec("COMSPEC", "");
    EnvGuard shell("SHELL", dir / "bash");
    EXPECT_EQ(host::ShellProgram(), dir / "bash");
  }
  {
    EnvGuard comspec("COMSPEC", std::nullopt);
    EnvGuard shell("SHELL", std::nullopt);
    EXPECT_EQ(host::ShellProgram(), "/bin/sh");
    EXPECT_EQ(host::FindProgram("", ""), "/bin/sh");
  }
}

TEST(SplitParametersTest, SplitsAtBlanks) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"2 37", {"2", "37"}},
      {"  a   b\tc  ", {"a", "b\tc"}},
      {"/D:C:\\RA\\NODE1 /N:2", {"/D:C:\\RA\\NODE1", "/N:2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(host::SplitParameters(c.text), c.args) << c.text;
}

TEST(RunProgramTest, ResultCodes) {
  TempDir dir;
  Script(dir / "exit7", "exit 7\n");
  Script(dir / "exit255", "exit 255\n");
  Script(dir / "killed", "kill -TERM $$\nsleep 5\n");
  MakeFile(dir / "not-executable", "#!/bin/sh\nexit 0\n", 0644);
  MakeFile(dir / "no-format", "\x7f" "ELFgarbage", 0755);

  using host::LaunchResult;
  struct Case {
    const char* program;
    const char* parameters;
    LaunchResult result;
    int dos_code;
  };
  const Case cases[] = {
      {"EXIT7", "", LaunchResult::Exited(7), 7},
      {"exit255.exe", "", LaunchResult::Exited(255), 255},
      {"killed", "", LaunchResult::Killed(SIGTERM), 256 + SIGTERM},
      {"missing.exe", "a b", LaunchResult::NotFound(), 512},
      {"not-executable", "", LaunchResult::CouldNotStart(EACCES), 768 + EACCES},
      {"no-format", "", LaunchResult::CouldNotStart(ENOEXEC), 768 + ENOEXEC},
  };
  for (const Case& c : cases) {
    const LaunchResult result = host::LaunchProgram(dir / c.program, c.parameters);
    EXPECT_EQ(result, c.result) << c.program;
    EXPECT_EQ(result.DosCode(), c.dos_code) << c.program;
  }
  // Each kind's number is read only for that kind.
  EXPECT_EQ(LaunchResult::Exited(7).SignalNumber(), 0);
  EXPECT_EQ(LaunchResult::Killed(SIGTERM).ExitCode(), 0);
  EXPECT_EQ(LaunchResult::Killed(SIGTERM).SignalNumber(), SIGTERM);
  EXPECT_EQ(LaunchResult::CouldNotStart(EACCES).ErrorNumber(), EACCES);
  EXPECT_EQ(LaunchResult::Exited(7).ErrorNumber(), 0);
}

TEST(RunProgramTest, ArgumentsWorkingDirectoryAndEnvironment) {
  TempDir dir;
  CurrentDirectoryGuard cd(dir.path());
  std::string prog = Script(dir / "show", "printf '%s\\n' \"$0\" \"$@\" \"$(pwd)\" \"$TOLVANE_LAUNCH\" > out.txt\n");
  EnvGuard env("TOLVANE_LAUNCH", "seen");
  EXPECT_EQ(host::LaunchProgram("SHOW.EXE", "  2   37 "), host::LaunchResult::Exited(0));
  EXPECT_EQ(ReadText(dir / "out.txt"), prog.substr(dir.path().size() + 1) + "\n2\n37\n" + dir.path() + "\nseen\n");
}

TEST(RunProgramTest, HooksSurroundTheChildAndAreSkippedWhenNothingRuns) {
  TempDir dir;
  Script(dir / "mark", "test -f \"$1\" && echo before-seen > \"$2\"\n");
  std::vector<std::string> calls;
  host::LaunchHooks hooks{
      [&] {
        calls.push_back("before");
        WriteText(dir / "before", "");
      },
      [&] { calls.push_back(std::string("after:") + (std::ifstream(dir / "child").good() ? "child-done" : "none")); },
  };
  EXPECT_EQ(host::LaunchProgram(dir / "mark", dir / "before" + " " + dir / "child", hooks), host::LaunchResult::Exited(0));
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "after:child-done"}));
  EXPECT_EQ(ReadText(dir / "child"), "before-seen\n");

  calls.clear();
  EXPECT_EQ(host::LaunchProgram(dir / "none", "", hooks), host::LaunchResult::NotFound());
  EXPECT_TRUE(calls.empty());

  // A program that fails to start still gets the terminal back.
  MakeFile(dir / "plain-file", "", 0644);
  EXPECT_EQ(host::LaunchProgram(dir / "plain-file", "", hooks), host::LaunchResult::CouldNotStart(EACCES));
  EXPECT_EQ(calls.size(), 2u);
}

// Where descriptor fd of this process points (readlink of /proc/self/fd).
std::string LinkOf(int fd) {
  char target[4096];
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(path.c_str(), target, sizeof target);
  return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

TEST(RunProgramTest, StandardStreamsGivenInTheHooks) {
  TempDir dir;
  const std::string prog = Script(dir / "streams",
                                  "links=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); echo \"$links\" > \"$1\"\n"
                                  "printf out; printf err >&2; cat\n");
  const int output = open((dir / "output").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(output, 0);

  // Output and error to a file of ours, input from /dev/null: the cat
  // ends at once.
  host::LaunchHooks hooks;
  hooks.child_stdin = host::kNullStream;
  hooks.child_stdout = output;
  hooks.child_stderr = output;
  EXPECT_EQ(host::LaunchProgram(prog, dir / "links", hooks), host::LaunchResult::Exited(0));
  EXPECT_EQ(ReadText(dir / "links"), "/dev/null\n" + dir / "output" + "\n" + dir / "output" + "\n");
  EXPECT_EQ(ReadText(dir / "output"), "outerr");
  // Our own descriptor is untouched and still ours.
  EXPECT_EQ(LinkOf(output), dir / "output");
  close(output);

  // By default the child has our streams, as they stand.
  EXPECT_EQ(host::LaunchProgram(prog, dir / "links", host::LaunchHooks{.before_child = {}, .after_child = {}, .child_stdin = host::kNullStream}),
            host::LaunchResult::Exited(0));
  EXPECT_EQ(ReadText(dir / "links"), "/dev/null\n" + LinkOf(1) + "\n" + LinkOf(2) + "\n");
}

// A stream may come from a descriptor that is itself 0, 1 or 2: putting
// one stream in place must not replace another's source first.
TEST(RunProgramTest, StreamSourcesAmongTheStandardDescriptors) {
  TempDir dir;
  const std::string prog = Script(dir / "links", "links=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); echo \"$links\" > \"$1\"\n");
  WriteText(dir / "a", "");
  WriteText(dir / "b", "");
  const int saved_stdin = dup(0);
  ASSERT_GE(saved_stdin, 0);
  const int a = open((dir / "a").c_str(), O_RDONLY);
  const int b = open((dir / "b").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_EQ(dup2(a, 0), 0);
  close(a);
  // Input from b, output and error from our descriptor 0 (which is a).
  host::LaunchHooks hooks;
  hooks.child_stdin = b;
  hooks.child_stdout = 0;
  hooks.child_stderr = 0;
  const host::LaunchResult result = host::LaunchProgram(prog, dir / "out", hooks);
  ASSERT_EQ(dup2(saved_stdin, 0), 0);
  close(saved_stdin);
  close(b);
  EXPECT_EQ(result, host::LaunchResult::Exited(0));
  EXPECT_EQ(ReadText(dir / "out"), dir / "b" + "\n" + dir / "a" + "\n" + dir / "a" + "\n");
}

TEST(RunProgramTest, AStreamThatCannotBePutInPlaceRunsNothing) {
  TempDir dir;
  const std::string prog = Script(dir / "ran", "echo ran > \"$1\"\n");
  // A descriptor number nobody has open (a low free one would be taken by
  // the launcher's own descriptors).
  const int closed = 1000;
  ASSERT_EQ(fcntl(closed, F_GETFD), -1);
  int calls = 0;
  host::LaunchHooks hooks{[&] { ++calls; }, [&] { ++calls; }};
  hooks.child_stdout = closed;
  EXPECT_EQ(host::LaunchProgram(prog, dir / "out", hooks), host::LaunchResult::CouldNotStart(EBADF));
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(std::ifstream(dir / "out").good());
}

TEST(RunProgramTest, ChildGetsDefaultSignalsAndTheDoorSurvivesCtrlC) {
  TempDir dir;
  // The door ignores SIGPIPE; the program must not inherit that.
  struct sigaction ignore {}, old_pipe {}, old_int {}, old_chld {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe);
  // An ignored SIGCHLD would make the child's status vanish.
  sigaction(SIGCHLD, &ignore, &old_chld);
  std::string prog = Script(dir / "signals",
                            "grep SigIgn /proc/$$/status > \"$1\"\n"
                            "kill -INT $PPID\n"
                            "exit 9\n");
  const host::LaunchResult result = host::LaunchProgram(prog, dir / "status.txt");
  sigaction(SIGINT, nullptr, &old_int);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  sigaction(SIGCHLD, &old_chld, nullptr);
  EXPECT_EQ(result, host::LaunchResult::Exited(9));
  EXPECT_EQ(ReadText(dir / "status.txt"), "SigIgn:\t0000000000000000\n");
  // The Ctrl-C meant for the program did not end us, and our SIGINT
  // handling is back as it was.
  EXPECT_EQ(old_int.sa_handler, SIG_DFL);
}

}  // namespace
