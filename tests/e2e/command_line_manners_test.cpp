// --help and --version on all five programs: taken only as the sole
// argument, before anything else, and creating no file (the door's home
// directory and the current directory stay empty). Other arguments keep
// their meaning.

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/pty_process.h"
#include "support/temp_dir.h"

namespace {

using testing_support::DirectoryNames;
using testing_support::PtyProcess;
using testing_support::TempDir;

const std::string kBin = TOLVANE_BIN_DIR;

struct Finished {
  int code = -1;
  std::string out, err;
};

// RunIn: the program with its arguments in dir, TOLVN naming home; stdout and
// stderr apart, bytes unchanged.
Finished RunIn(const std::string& dir, const std::string& home, std::vector<std::string> argv) {
  argv[0] = kBin + "/" + argv[0];
  PtyProcess p({.argv = argv, .env = {{"TOLVN", home}}, .unset_env = {"RA"}, .working_directory = dir,
                .raw = true, .separate_stderr = true});
  auto status = p.WaitForExit(20000);
  EXPECT_TRUE(status && status->exited) << argv[0];
  return {status && status->exited ? status->code : -1, p.Output(), p.ErrorOutput()};
}

// What --version prints after the version line, for every program.
const std::string kVersionTail =
    "Copyright (C) 2026 The Tolvane developers\n"
    "License: MIT\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

struct StandardCase {
  std::vector<std::string> argv;
  std::string out_begins;  // the whole of stdout for a version, its start for a usage
  bool whole = false;
};

TEST(CommandLineManners, HelpAndVersionAsTheSoleArgumentTouchNothing) {
  const std::vector<StandardCase> cases = {
      {{"tolvane", "--help"}, "Usage: tolvane [/D:DIRECTORY] [/N:NODE] [/M] [/HOST:PROFILE]\n"},
      {{"tolvane", "-h"}, "Usage: tolvane "},
      // The door reads its switches in capitals.
      {{"tolvane", "-H"}, "Usage: tolvane "},
      {{"tolvane", "--HELP"}, "Usage: tolvane "},
      {{"tolvane", "--version"}, "tolvane 0.50\n" + kVersionTail, true},
      {{"tolvane", "-V"}, "tolvane 0.50\n" + kVersionTail, true},
      {{"tolvane", "-v"}, "tolvane 0.50\n" + kVersionTail, true},
      {{"farlink", "--help"}, "Usage: farlink PACKET.XFR "},
      {{"farlink", "-h"}, "Usage: farlink "},
      {{"farlink", "--version"}, "farlink 0.50\n" + kVersionTail, true},
      {{"farlink", "-V"}, "farlink 0.50\n" + kVersionTail, true},
      {{"setdesk", "--help"}, "Usage: setdesk\n"},
      {{"setdesk", "-h"}, "Usage: setdesk\n"},
      {{"setdesk", "--version"}, "setdesk 0.50\n" + kVersionTail, true},
      {{"setdesk", "-V"}, "setdesk 0.50\n" + kVersionTail, true},
      {{"hostsim", "--help"}, "usage: hostsim write DIR"},
      {{"hostsim", "-h"}, "usage: hostsim "},
      {{"hostsim", "--version"}, "hostsim 0.50\n" + kVersionTail, true},
      {{"hostsim", "-V"}, "hostsim 0.50\n" + kVersionTail, true},
      {{"demoboard", "--help"}, "Usage: demoboard DIRECTORY\n"},
      {{"demoboard", "-h"}, "Usage: demoboard "},
      {{"demoboard", "--version"}, "demoboard 0.50\n" + kVersionTail, true},
      {{"demoboard", "-V"}, "demoboard 0.50\n" + kVersionTail, true},
  };
  for (const StandardCase& c : cases) {
    SCOPED_TRACE(c.argv[0] + " " + c.argv[1]);
    TempDir dir, home;
    const Finished run = RunIn(dir.path(), home.path() + "/", c.argv);
    EXPECT_EQ(run.code, 0);
    if (c.whole)
      EXPECT_EQ(run.out, c.out_begins);
    else
      EXPECT_EQ(run.out.substr(0, c.out_begins.size()), c.out_begins) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(DirectoryNames(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(DirectoryNames(home.path()), std::vector<std::string>{});
  }
}

// Beside other arguments, or spelt otherwise, they are no standard option:
// each program does what it did with such a command line before.
TEST(CommandLineManners, NotTheSoleArgumentKeepsTheOldMeaning) {
  {
    // The door's switches stay as they were: --help among them is ignored
    // and the run stops at the missing configuration, error level 0.
    TempDir dir;
    const Finished run = RunIn(dir.path(), dir.path() + "/", {"tolvane", "--help", "/N:2"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out.find("Usage"), std::string::npos);
    EXPECT_NE(run.err.find("Tolvane.Cfg Not Found"), std::string::npos) << run.err;
  }
  {
    // -help is not --help: the door ignores a switch it does not know.
    TempDir dir;
    const Finished run = RunIn(dir.path(), dir.path() + "/", {"tolvane", "-help"});
    EXPECT_EQ(run.out.find("Usage"), std::string::npos);
    EXPECT_NE(run.err.find("Tolvane.Cfg Not Found"), std::string::npos) << run.err;
  }
  {
    // farlink with two arguments runs as before, its messages file first.
    TempDir dir;
    const Finished run = RunIn(dir.path(), dir.path() + "/", {"farlink", "--version", "INBOUND"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out.find("farlink 0.50"), std::string::npos);
    // Its console colours every character class: read the text without them.
    const std::string plain = std::regex_replace(run.out, std::regex("\x1b\\[[0-9;]*m"), "");
    EXPECT_NE(plain.find("TOLVANE.CFG Can't Be Found In Current Directory"), std::string::npos) << plain;
  }
  {
    // -v (small v) is no option of hostsim's: its usage and its failure code.
    TempDir dir;
    const Finished run = RunIn(dir.path(), dir.path() + "/", {"hostsim", "-v"});
    EXPECT_NE(run.code, 0);
    EXPECT_EQ(run.out, "");
  }
}

TEST(CommandLineManners, DemoboardRefusesOptionsAndMakesABoardInADirectory) {
  for (const std::string option : {"-x", "--new", "-", "--help=yes"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    const Finished run = RunIn(dir.path(), dir.path() + "/", {"demoboard", option});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("demoboard: unknown option " + option), std::string::npos) << run.err;
    EXPECT_EQ(DirectoryNames(dir.path()), std::vector<std::string>{});
  }
  {
    // Two directories are one too many: the usage on stderr.
    TempDir dir;
    const Finished run = RunIn(dir.path(), dir.path() + "/", {"demoboard", "a", "b"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err.substr(0, 16), "Usage: demoboard");
    EXPECT_EQ(DirectoryNames(dir.path()), std::vector<std::string>{});
  }
  {
    // A directory named like an option, given as a path.
    TempDir dir;
    const Finished run = RunIn(dir.path(), dir.path() + "/", {"demoboard", "./-board/"});
    EXPECT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> made = DirectoryNames(dir.path() + "/-board");
    EXPECT_NE(std::find(made.begin(), made.end(), "Tolvane.Cfg"), made.end());
  }
}

}  // namespace
