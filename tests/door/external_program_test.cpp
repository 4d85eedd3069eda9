// RunExternalCommand: the command codes, the split into program and
// parameters, and a real run through the launcher.

#include "door/external_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/launch_printing.h"
#include "support/temp_dir.h"

namespace {

using testing_support::CurrentDirectoryGuard;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteText;

// Each row is expanded with node 3, speed 38400, port 2 and 37 minutes left. In "X.EXE *B*B
// *N*P*T" the codes stand side by side, so the values run together as "3840038400" and "3237". In
// "X.EXE *M *S" the removed codes leave only blanks behind, and the trimming at the end takes
// those as well.
TEST(ExpandCommandCodesTest, EveryCodeEveryOccurrence) {
  door::ExternalCommandValues v{.node_number = 3, .exit_baud_rate = 38400, .port_number = 2, .session_time_left = 37};
  struct Case {
    const char* command;
    const char* expanded;
  } cases[] = {
      {"CHAT.EXE *P *T", "CHAT.EXE 2 37"},
      {"*C /C CHAT.BAT *N", "C:\\COMMAND.COM /C CHAT.BAT 3"},
      {"X.EXE *B*B *N*P*T", "X.EXE 3840038400 3237"},
      {"X.EXE *M*S*A*V-*Mend", "X.EXE -end"},      // removed codes
      {"X.EXE *p *t *x ** *", "X.EXE *p *t *x ** *"},  // small letters and other codes stay
      {"X.EXE *T   ", "X.EXE 37"},                  // trailing blanks go
      {"X.EXE *M *S", "X.EXE"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(door::ExpandCommandCodes(c.command, v, "C:\\COMMAND.COM"), c.expanded) << c.command;

  // An inserted value is not scanned again.
  EXPECT_EQ(door::ExpandCommandCodes("*C x", v, "/opt/*T/sh"), "/opt/*T/sh x");
  // A local call on node 1 with no speed.
  EXPECT_EQ(door::ExpandCommandCodes("*N *B *P *T", door::ExternalCommandValues{}, ""), "1 0 0 0");
}

// The program ends right after the extension that was found, even in the middle of a word:
// "chat.exe.bak x" is cut into "chat.exe" and ".bak x". Blanks around both halves are dropped, and
// "Farlink.Exe" shows that the case of the extension does not matter.
TEST(SplitCommandTest, FirstComElseFirstExeElseFirstWord) {
  struct Case {
    const char* text;
    const char* program;
    const char* parameters;
  } cases[] = {
      {"C:\\RA\\CHAT.EXE 2 37", "C:\\RA\\CHAT.EXE", "2 37"},
      {"  chat.exe   2 37  ", "chat.exe", "2 37"},
      {"C:\\COMMAND.COM /C CHAT.BAT", "C:\\COMMAND.COM", "/C CHAT.BAT"},
      // ".COM" in the parameters wins over the program's ".EXE".
      {"CHAT.EXE /LOG:X.COM", "CHAT.EXE /LOG:X.COM", ""},
      {"a.exe b.exe", "a.exe", "b.exe"},
      {"/SRV/BANK/Farlink.Exe 00A1B2C3.XFR", "/SRV/BANK/Farlink.Exe", "00A1B2C3.XFR"},
      {"chat.exe.bak x", "chat.exe", ".bak x"},
      {"/usr/bin/chat -n 2", "/usr/bin/chat", "-n 2"},  // neither: first word
      {"   chat   ", "chat", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    auto split = door::SplitCommand(c.text);
    EXPECT_EQ(split.program, c.program) << c.text;
    EXPECT_EQ(split.parameters, c.parameters) << c.text;
  }
}

// Keeps PATH and COMSPEC as they were before each test, because the tests change them for the
// whole process and later tests would inherit the change.
class RunExternalCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = getenv("PATH");
    // Copied into a string at once, since a later setenv may invalidate the pointer getenv
    // returned.
    saved_path_ = path ? path : "";
    const char* comspec = getenv("COMSPEC");
    had_comspec_ = comspec != nullptr;
    if (comspec) saved_comspec_ = comspec;
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    // An unset COMSPEC is removed again rather than set to an empty string, as a program can tell
    // the two apart.
    if (had_comspec_)
      setenv("COMSPEC", saved_comspec_.c_str(), 1);
    else
      unsetenv("COMSPEC");
  }
  // Writes a shell script that stands in for the door's external program and marks it executable,
  // without which the launcher could not start it.
  static std::string Script(const std::string& path, const std::string& body) {
    WriteText(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
  }

 private:
  std::string saved_path_;
  std::string saved_comspec_;
  bool had_comspec_ = false;
};

// The shell's printf repeats its format for each argument, so "[2][37]" proves two separate
// arguments; a single one would give "[2 37]". The script's exit code 5 must come back unchanged
// in the result.
TEST_F(RunExternalCommandTest, ChatOnPortTwoWithThirtySevenMinutesLeft) {
  TempDir dir;
  CurrentDirectoryGuard cd(dir.path());
  // "CHAT.EXE" on disk is the Linux binary "chat".
  Script(dir / "chat", "printf '[%s]' \"$@\" > args.txt\nexit 5\n");
  door::ExternalCommandValues v{.node_number = 1, .exit_baud_rate = 0, .port_number = 2, .session_time_left = 37};
  EXPECT_EQ(door::RunExternalCommand("CHAT.EXE *P *T", v), host::LaunchResult::Exited(5));
  EXPECT_EQ(ReadText(dir / "args.txt"), "[2][37]");
}

TEST_F(RunExternalCommandTest, ProgramWithoutExtensionFoundInTheSecondPathDirectory) {
  TempDir dir;
  mkdir((dir / "one").c_str(), 0755);
  mkdir((dir / "two").c_str(), 0755);
  CurrentDirectoryGuard cd(dir.path());
  Script(dir / "two/TALK.EXE", "echo ran > \"$1\"\n");
  // The program exists only in the second directory, so the search has to go on past "one", which
  // is empty.
  setenv("PATH", (dir / "one" + ":" + dir / "two").c_str(), 1);
  // The slash binds tighter than the plus, so the full path of out.txt is built first and becomes
  // the script's only argument.
  EXPECT_EQ(door::RunExternalCommand("talk " + dir / "out.txt", {}), host::LaunchResult::Exited(0));
  EXPECT_EQ(ReadText(dir / "out.txt"), "ran\n");
}

// The split ends the program at ".COM", so the whole text "CHAT.EXE /LOG:CHAT.COM" is looked up as
// one file name. CHAT.EXE is really there, which is why the test also checks that it never ran.
TEST_F(RunExternalCommandTest, ComInTheParametersMakesTheProgramUnfound) {
  TempDir dir;
  CurrentDirectoryGuard cd(dir.path());
  Script(dir / "CHAT.EXE", "echo ran > ran.txt\n");
  EXPECT_EQ(door::RunExternalCommand("CHAT.EXE /LOG:CHAT.COM", {}), host::LaunchResult::NotFound());
  EXPECT_FALSE(std::ifstream(dir / "ran.txt").good());
}

TEST_F(RunExternalCommandTest, CommandInterpreterCode) {
  TempDir dir;
  CurrentDirectoryGuard cd(dir.path());
  Script(dir / "shell", "printf '%s|' \"$@\" > args.txt\n");
  setenv("COMSPEC", (dir / "shell").c_str(), 1);
  // "*C" and an empty program both stand for the command interpreter.
  EXPECT_EQ(door::RunExternalCommand("*C -c talk *N", {.node_number = 6}), host::LaunchResult::Exited(0));
  EXPECT_EQ(ReadText(dir / "args.txt"), "-c|talk|6|");
  EXPECT_EQ(door::RunExternalCommand("  *M ", {}), host::LaunchResult::Exited(0));
  // With no arguments printf still runs its format once, so a lone "|" means the interpreter got
  // an empty parameter list. The command "  *M " held nothing but a removed code and blanks.
  EXPECT_EQ(ReadText(dir / "args.txt"), "|");
}

TEST_F(RunExternalCommandTest, HooksRunAroundTheChild) {
  TempDir dir;
  CurrentDirectoryGuard cd(dir.path());
  Script(dir / "chat", "exit 0\n");
  std::string calls;
  host::LaunchHooks hooks{[&] { calls += "normal;"; }, [&] { calls += "raw;"; }};
  EXPECT_EQ(door::RunExternalCommand("chat.exe", {}, hooks), host::LaunchResult::Exited(0));
  EXPECT_EQ(door::RunExternalCommand("absent.exe", {}, hooks), host::LaunchResult::NotFound());
  // Two launches but one pair of calls: a program that is not found must leave the terminal hooks
  // alone.
  EXPECT_EQ(calls, "normal;raw;");
}

}  // namespace
