// The host simulator: the drop files it writes, what it reads back, and how
// it runs a door (a small shell script stands in for the door here).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/pty_process.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Hex;
using testing_support::PtyProcess;
using testing_support::ReadBytes;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteBytes;
using testing_support::WriteText;

// Tests that must wait for text, type or hang up in mid-run put this path in their own PtyProcess;
// RunHostsim serves runs where only the result counts.
const std::string kHostsim = std::string(TOLVANE_BIN_DIR) + "/hostsim";

struct Finished {
  // -1 when hostsim had not ended within the wait; the test has already been marked as failed by
  // then.
  int code;
  std::string output;
};

// Runs hostsim to its end on a raw terminal, so a plain \n in its output is not turned into \r\n
// and whole outputs can be compared. The check is an EXPECT because gtest's ASSERT macros return
// without a value and cannot be used in a function that returns one; callers still get a result
// and compare the code themselves.
Finished RunHostsim(std::vector<std::string> args) {
  args.insert(args.begin(), kHostsim);
  PtyProcess p({.argv = args, .raw = true});
  auto status = p.WaitForExit(10000);
  EXPECT_TRUE(status && status->exited) << p.Output();
  return {status ? status->code : -1, p.Output()};
}

// A range that runs past the end gives an empty vector, so a file that is too short shows up as a
// failed comparison and not as a read outside the buffer. Slice(b, 1305, 2), for instance, needs
// at least 1307 bytes.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t at, size_t n) {
  if (at + n > b.size()) return {};
  return std::vector<uint8_t>(b.data() + at, b.data() + at + n);
}

// Builds the expected name field: a length byte and the characters, then zeros up to 36 bytes.
// "Ann Lee" takes 1 + 7 bytes and so needs 28 zeros; "Al" takes 1 + 2 and needs 33.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, size_t zeros) {
  a.resize(a.size() + zeros, 0);
  return a;
}

std::string Script(const TempDir& dir, const std::string& name, const std::string& body) {
  std::string path = dir / name;
  WriteText(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}

// The --dorinfo options change the text file alone: DORINFO1.DEF must show Wrong Name, 99 minutes
// and 2400 baud, while EXITINFO.BBS keeps Ann Lee, 45 and 14400. A door that mixes up its two
// sources can then be told apart by its figures.
TEST(HostsimTest, WritesBothDropFilesWithTheirOwnFigures) {
  TempDir dir;
  auto r = RunHostsim({"write", dir.path(), "--name", "Ann Lee", "--security", "25", "--minutes", "45", "--kbytes",
                       "300", "--kbytes-today", "-20", "--minutes-used", "15", "--baud", "14400", "--port", "2",
                       "--city", "new york", "--bbs", "Test Board", "--sysop", "Sam Sysop", "--dorinfo-name",
                       "Wrong Name", "--dorinfo-minutes", "99", "--dorinfo-baud", "2400"});
  ASSERT_EQ(r.code, 0) << r.output;

  // Names are split at the first space into a first and a last name line, for the sysop as well as
  // the caller. The city is passed on in the case it was typed.
  EXPECT_EQ(ReadText(dir / "DORINFO1.DEF"),
            "Test Board\r\nSam\r\nSysop\r\nCOM2\r\n2400 BAUD,N,8,1\r\n0\r\nWrong\r\nName\r\nnew york\r\n1\r\n25\r\n"
            "99\r\n-1\r\n");

  std::vector<uint8_t> b = ReadBytes(dir / "EXITINFO.BBS");
  ASSERT_EQ(b.size(), 2363u);
  // Numbers are stored low byte first: 14400 is 0x3840 and so reads 40 38, and 300 is 0x012C and
  // reads 2c 01.
  EXPECT_EQ(Slice(b, 0, 2), Hex("40 38"));                                     // 14400
  EXPECT_EQ(Slice(b, 241, 36), Cat(Hex("07 41 6e 6e 20 4c 65 65"), 28));       // "Ann Lee"
  EXPECT_EQ(Slice(b, 717, 4), Hex("ec ff ff ff"));                             // -20
  EXPECT_EQ(Slice(b, 721, 2), Hex("0f 00"));                                   // 15
  EXPECT_EQ(Slice(b, 1293, 2), Hex("2d 00"));                                  // 45
  EXPECT_EQ(Slice(b, 1305, 2), Hex("2c 01"));                                  // 300
  // Every byte outside the named fields is zero.
  for (auto [at, n] : std::vector<std::pair<size_t, size_t>>{{0, 2}, {241, 36}, {717, 6}, {1293, 2}, {1305, 2}})
    std::fill(b.data() + at, b.data() + at + n, 0);
  // The fields checked above have just been blanked, so one comparison with an all-zero record
  // covers the remaining bytes and the length together. A newly written field must be added to
  // that list or this fails.
  EXPECT_EQ(b, std::vector<uint8_t>(2363, 0));
}

TEST(HostsimTest, DefaultsGiveBothFilesTheSameFiguresAndCutLongNames) {
  TempDir dir;
  auto r = RunHostsim({"write", dir.path(), "--name", "Bartholomew Montgomery-Fitzwilliam III", "--port", "0"});
  ASSERT_EQ(r.code, 0) << r.output;
  // The long name stays whole here, split at its first space only, so "Montgomery-Fitzwilliam III"
  // is the last name. The cut to 35 characters concerns the fixed field of EXITINFO.BBS alone.
  EXPECT_EQ(ReadText(dir / "DORINFO1.DEF"),
            "Hostsim BBS\r\nSam\r\nSysop\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nBartholomew\r\n"
            "Montgomery-Fitzwilliam III\r\nSPRINGFIELD\r\n1\r\n10\r\n60\r\n-1\r\n");
  std::vector<uint8_t> b = ReadBytes(dir / "EXITINFO.BBS");
  ASSERT_EQ(b.size(), 2363u);
  // 38 characters cut to the field's 35.
  EXPECT_EQ(Slice(b, 241, 36), Hex("23 42 61 72 74 68 6f 6c 6f 6d 65 77 20 4d 6f 6e 74 67 6f 6d 65 72 79 2d"
                                   "46 69 74 7a 77 69 6c 6c 69 61 6d 20"));
  EXPECT_EQ(Slice(b, 1293, 2), Hex("3c 00"));  // 60
  EXPECT_EQ(Slice(b, 1305, 2), Hex("e8 03"));  // 1000
  EXPECT_EQ(Slice(b, 0, 2), Hex("00 00"));     // local: no speed
}

TEST(HostsimTest, TemplateKeepsEveryOtherByteAndSizeCutsOrPads) {
  TempDir dir;
  std::vector<uint8_t> templ(2400);
  // Neighbouring bytes differ by 7 and a value returns only after 256 bytes, so a shifted or
  // overwritten stretch of the template cannot pass unseen.
  for (size_t i = 0; i < templ.size(); ++i) templ[i] = static_cast<uint8_t>(i * 7 + 1);
  WriteBytes(dir / "template.bbs", templ);
  auto r = RunHostsim({"write", dir.path(), "--template", dir / "template.bbs", "--name", "Al", "--minutes", "5"});
  ASSERT_EQ(r.code, 0) << r.output;
  std::vector<uint8_t> b = ReadBytes(dir / "EXITINFO.BBS");
  ASSERT_EQ(b.size(), 2400u);
  EXPECT_EQ(Slice(b, 241, 36), Cat(Hex("02 41 6c"), 33));
  EXPECT_EQ(Slice(b, 1293, 2), Hex("05 00"));
  // The five written fields are copied from the result into the expected bytes, so the final
  // comparison judges only what lies outside them. The name and the minutes were checked on their
  // own before; the other three fields are not judged here.
  std::vector<uint8_t> expected = templ;
  for (auto [at, slice] : std::vector<std::pair<size_t, std::vector<uint8_t>>>{
           {0, Slice(b, 0, 2)}, {241, Slice(b, 241, 36)}, {717, Slice(b, 717, 6)}, {1293, Slice(b, 1293, 2)},
           {1305, Slice(b, 1305, 2)}})
    std::copy(slice.begin(), slice.end(), expected.data() + at);
  EXPECT_EQ(b, expected);

  // The earlier 2400-byte file is still in the directory, so this also shows that a longer old
  // file leaves no tail behind. 2362 is one byte less than the 2363 that the read command asks
  // for.
  ASSERT_EQ(RunHostsim({"write", dir.path(), "--size", "2362"}).code, 0);
  EXPECT_EQ(ReadBytes(dir / "EXITINFO.BBS").size(), 2362u);
  ASSERT_EQ(RunHostsim({"write", dir.path(), "--size", "2500"}).code, 0);
  EXPECT_EQ(ReadBytes(dir / "EXITINFO.BBS").size(), 2500u);
}

TEST(HostsimTest, ReadsBackTheFourFigures) {
  TempDir dir;
  std::vector<uint8_t> b(2363, 0);
  // Copies without a bounds check: the offset plus the number of bytes must stay within the 2363
  // of b.
  auto put = [&](size_t at, const std::string& hex) {
    auto bytes = Hex(hex);
    std::copy(bytes.begin(), bytes.end(), b.data() + at);
  };
  put(1293, "07 00");        // minutes left 7
  put(721, "fe ff");         // minutes used today -2
  put(1305, "10 27");        // kbytes left 10000
  // 65536 has its two low bytes zero, so a reader that took only two of the four bytes would
  // report 0. In the same way fe ff comes out as -2 only if the minutes used are read as signed.
  put(717, "00 00 01 00");   // kbytes today 65536
  WriteBytes(dir / "EXITINFO.BBS", b);
  auto r = RunHostsim({"read", dir.path()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.output, "Minutes left: 7\nMinutes used today: -2\nKbytes left: 10000\nKbytes downloaded today: 65536\n");

  WriteBytes(dir / "EXITINFO.BBS", std::vector<uint8_t>(2362, 0));
  r = RunHostsim({"read", dir.path()});
  // 125 is the code for hostsim's own failures, seen here for a short file and in later tests for
  // bad options and for a door that would not hang up. A door's own exit code is passed through
  // instead.
  EXPECT_EQ(r.code, 125);
  EXPECT_NE(r.output.find("fewer than 2363"), std::string::npos) << r.output;
}

TEST(HostsimTest, RejectsBadOptions) {
  TempDir dir;
  // 65536 is one more than two bytes can hold, "12x" starts with a good number but has a character
  // left over, and --port lacks its value. The last two are an option that belongs to another
  // command and a command that does not exist.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"write", dir.path(), "--minutes", "65536"},
           {"write", dir.path(), "--minutes", "12x"},
           {"write", dir.path(), "--port"},
           {"write", dir.path(), "--door", "x"},  // a run option
           {"fly", dir.path()},
       }) {
    auto r = RunHostsim(args);
    EXPECT_EQ(r.code, 125) << args[2];
  }
}

TEST(HostsimTest, RemoteRunRelaysTheCallerToTheDoorOnItsOwnTerminal) {
  TempDir dir;
  std::string door = Script(dir, "door",
                            "printf 'args:'; printf '%s|' \"$@\"; printf '\\n'\n"
                            "test -t 0 && test -t 1 && echo on-a-terminal\n"
                            "IFS= read -r line\n"
                            "printf 'got[%s]\\n' \"$line\"\n"
                            "exit 3\n");
  PtyProcess host({.argv = {kHostsim, "run", dir.path(), "--port", "1", "--minutes", "33", "--door", door, "--node",
                            "4", "--", "/X"},
                   .raw = true});
  // Nothing is typed until the script has reported its terminal, which is its last output before
  // it reads. What follows "--" on the command line must come after the /D: and /N: switches.
  ASSERT_TRUE(host.WaitForOutput("on-a-terminal", 10000)) << host.Output();
  EXPECT_NE(host.Output().find("args:/D:" + dir.path() + "|/N:4|/X|"), std::string::npos) << host.Output();
  ASSERT_TRUE(host.Write("hello \x1b[A\n"));
  auto status = host.WaitForExit(10000);
  ASSERT_TRUE(status && status->exited) << host.Output();
  EXPECT_EQ(status->code, 3);
  // The door's line is raw: the caller's bytes arrive unchanged, not echoed.
  EXPECT_NE(host.Output().find("got[hello \x1b[A]"), std::string::npos) << host.Output();
  // The script puts a "]" between the text and the line end, so its own answer does not match this
  // search; only an echo of the typed line would.
  EXPECT_EQ(host.Output().find("hello \x1b[A\n"), std::string::npos) << host.Output();
  // The door never touched EXITINFO.BBS, so the 33 given on the command line must come back
  // unchanged after it ends.
  EXPECT_NE(host.Output().find("the door ended with exit code 3.\nMinutes left: 33\n"), std::string::npos)
      << host.Output();
}

TEST(HostsimTest, Utf8RelayShowsCodePage437Glyphs) {
  TempDir dir;
  std::string door = Script(dir, "door", "printf '\\033[1m\\263\\315\\372|'\n");
  for (bool utf8 : {false, true}) {
    std::vector<std::string> args{kHostsim, "run", dir.path(), "--port", "1", "--door", door};
    if (utf8) args.push_back("--utf8");
    PtyProcess host({.argv = args, .raw = true});
    auto status = host.WaitForExit(10000);
    ASSERT_TRUE(status && status->exited) << host.Output();
    // Octal 263, 315 and 372 are the bytes B3, CD and FA, which code page 437 draws as a thin
    // vertical bar, a double horizontal line and a middle dot. Without --utf8 they pass through as
    // they are; the escape sequence passes unchanged both ways.
    EXPECT_NE(host.Output().find(utf8 ? "\x1b[1m\u2502\u2550\u00b7|" : "\x1b[1m\xb3\xcd\xfa|"), std::string::npos)
        << host.Output();
  }
}

TEST(HostsimTest, DroppedLineHangsUpTheDoor) {
  TempDir dir;
  // The loop has no end of its own, so the run can finish only through the hang-up.
  std::string door = Script(dir, "door", "echo ready\nwhile :; do sleep 1; done\n");
  PtyProcess host({.argv = {kHostsim, "run", dir.path(), "--port", "1", "--door", door}, .raw = true});
  ASSERT_TRUE(host.WaitForOutput("ready", 10000)) << host.Output();
  host.HangUp();
  auto status = host.WaitForExit(10000);
  ASSERT_TRUE(status && status->exited);
  // hostsim itself exits normally and reports the door's death by signal in the shell's manner:
  // 128 + 1 = 129.
  EXPECT_EQ(status->code, 128 + SIGHUP);
}

TEST(HostsimTest, DoorThatIgnoresTheHangUpIsKilled) {
  TempDir dir;
  std::string door = Script(dir, "door", "trap '' HUP\necho ready\nwhile :; do sleep 1; done\n");
  // The ignored signal is inherited by the script's sleep as well, so the door outlasts the
  // hang-up. The short --hangup-wait lets hostsim give up well inside the ten seconds allowed
  // below, and the result is 125 rather than 129.
  PtyProcess host({.argv = {kHostsim, "run", dir.path(), "--port", "1", "--door", door, "--hangup-wait", "300"},
                   .raw = true});
  ASSERT_TRUE(host.WaitForOutput("ready", 10000)) << host.Output();
  host.HangUp();
  auto status = host.WaitForExit(10000);
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 125);
}

TEST(HostsimTest, LocalRunSharesTheTerminalAndPassesTheRunOptions) {
  TempDir dir;
  TempDir work;
  std::string door = Script(dir, "door",
                            "printf 'args:'; printf '%s|' \"$@\"; printf '\\n'\n"
                            "printf 'home[%s] cwd[%s]\\n' \"$TOLVN\" \"$(pwd)\"\n"
                            "echo oops >&2\n"
                            "exit 0\n");
  // Without --port the session is local. The working directory is a second temporary one, so the
  // path the door prints can only have come from --cwd and not from the drop directory.
  PtyProcess host({.argv = {kHostsim, "run", dir.path(), "--door", door, "--home", "/srv/bank", "--cwd", work.path(),
                            "--no-drop-switch", "--stderr", dir / "door.err", "--kbytes", "77"},
                   .raw = true});
  auto status = host.WaitForExit(10000);
  ASSERT_TRUE(status && status->exited) << host.Output();
  EXPECT_EQ(status->code, 0);
  // The line end right after the node switch shows that /D: was left out and nothing else was
  // added; node 1 is the default.
  EXPECT_NE(host.Output().find("args:/N:1|\n"), std::string::npos) << host.Output();
  EXPECT_NE(host.Output().find("home[/srv/bank] cwd[" + work.path() + "]"), std::string::npos) << host.Output();
  EXPECT_NE(host.Output().find("Kbytes left: 77\n"), std::string::npos) << host.Output();
  EXPECT_EQ(ReadText(dir / "door.err"), "oops\n");
  EXPECT_EQ(host.Output().find("oops"), std::string::npos);
}

TEST(HostsimTest, KeepRunsOnTheDropFilesAlreadyThere) {
  TempDir dir;
  ASSERT_EQ(RunHostsim({"write", dir.path(), "--port", "3", "--minutes", "12"}).code, 0);
  // Port 3 in the DORINFO1.DEF already there makes it a remote session on
  // a raw line; the door takes a minute off, as a door writing EXITINFO.BBS
  // back would.
  std::string door = Script(dir, "door",
                            "stty -a | grep -q -- -icanon && echo raw-line\n"
                            "d=\"${1#/D:}\"\n"
                            "printf '\\013' | dd of=\"$d\"EXITINFO.BBS bs=1 seek=1293 conv=notrunc 2>/dev/null\n"
                            "exit 0\n");
  // The trailing slash is needed because the script joins its /D: path directly to EXITINFO.BBS.
  // It overwrites only the low byte at 1293 with octal 013, which is 11; conv=notrunc keeps the
  // rest, since a file cut off there would have 1294 bytes and be refused by the read-back.
  PtyProcess host({.argv = {kHostsim, "run", dir.path() + "/", "--keep", "--door", door}});
  auto status = host.WaitForExit(10000);
  ASSERT_TRUE(status && status->exited) << host.Output();
  EXPECT_EQ(status->code, 0);
  EXPECT_NE(host.Output().find("raw-line"), std::string::npos) << host.Output();
  EXPECT_NE(host.Output().find("Minutes left: 11"), std::string::npos) << host.Output();
}

}  // namespace

namespace {

// Synchronet's reading of MODUSER.DAT, as measured: line 1 a credit change
// in bytes, line 9 a minute change, each signed; a blank line changes
// nothing; a decrease takes the day's free credits first, and any change
// below zero is cut to zero. The file is deleted once applied.
TEST(HostsimTest, SynchronetAppliesModUserAsMeasured) {
  struct Case {
    const char* what;
    std::string moduser;  // "" for no file
    // The figures expected afterwards, starting from 10485760, 1000 and 100. A change of -3000
    // uses up the 1000 free credits and takes the other 2000 from the credits; -1024 leaves 24 to
    // take.
    long long credits, free_credits, minutes;
  } cases[] = {
      {"the measured gain", "204800\n\n\n\n\n\n\n\n15\n", 10485760 + 204800, 1000, 115},
      {"a decrease takes the free credits first", "-3000\n\n\n\n\n\n\n\n-40\n", 10485760 - 2000, 0, 60},
      {"cut at zero", "-99999999\n\n\n\n\n\n\n\n-500\n", 0, 0, 0},
      {"blank lines change nothing", "\n\n\n\n\n\n\n\n\n", 10485760, 1000, 100},
      {"CR LF and only line 1", "-1024\r\n", 10485760 - 24, 0, 100},
      {"no file", "", 10485760, 1000, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string user = dir / "sbbs.user";
    WriteText(user, "credits=10485760\nfree_credits=1000\nminutes=100\n");
    if (!c.moduser.empty()) WriteText(dir / "MODUSER.DAT", c.moduser);
    const Finished r = RunHostsim({"read", dir.path(), "--host", "sbbs", "--user", user});
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("User record before: credits 10485760, free credits 1000, minute bank 100"),
              std::string::npos)
        << r.output;
    const std::string after = "User record after: credits " + std::to_string(c.credits) + ", free credits " +
                              std::to_string(c.free_credits) + ", minute bank " + std::to_string(c.minutes);
    EXPECT_NE(r.output.find(after), std::string::npos) << r.output;
    // This is the exact check: the search above has nothing after the minutes, so an expected 60
    // would also match 600. The record must keep its three lines in the same order.
    EXPECT_EQ(ReadText(user), "credits=" + std::to_string(c.credits) + "\nfree_credits=" +
                                  std::to_string(c.free_credits) + "\nminutes=" + std::to_string(c.minutes) + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "MODUSER.DAT"));
  }
}

// DOOR32.SYS and DOOR.SYS in both hosts' spellings and line ends.
TEST(HostsimTest, WritesDoor32AndDoorSysInEachHostsSpelling) {
  struct Case {
    std::vector<std::string> options;
    std::string file;
    std::string start;  // the file's first lines
    // Counted by \n, so both kinds of line end give the same figure and the last line must be
    // ended too. Only the first case spells out its whole file in start; the others compare the
    // opening lines and leave the rest to this count.
    size_t lines;
  } cases[] = {
      {{"--host", "sbbs"}, "DOOR32.SYS", "0\n-1\n38400\nSynchronet BBS for Linux  Version 3.22a\n2\nAnn Lee\nAnn Lee\n25\n45\n1\n1\n", 11},
      {{"--host", "door32", "--spelling", "enigma"}, "door32.sys", "2\r\n-1\r\n115200\r\ntolvtest\r\n1\r\nAnn Lee\r\nAnn Lee\r\n25\r\n45\r\n", 11},
      {{"--host", "doorsys", "--port", "1"}, "DOOR.SYS", "COM1:\n38400\n8\n1\n38400\n", 52},
      {{"--host", "doorsys", "--port", "1", "--spelling", "enigma", "--doorsys-lines", "31"}, "DOOR.SYS",
       "COM1:\r\n57600\r\n8\r\n1\r\n57600\r\n", 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + std::to_string(c.lines));
    TempDir dir;
    std::vector<std::string> args = {"write", dir.path(), "--name", "Ann Lee", "--security", "25", "--minutes", "45",
                                     "--user", dir / "user"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(RunHostsim(args).code, 0);
    // The name is part of the check where case matters to the file system: the enigma spelling
    // writes door32.sys in small letters, the sbbs host DOOR32.SYS.
    const std::string text = ReadText(dir / c.file);
    EXPECT_EQ(text.substr(0, c.start.size()), c.start);
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), c.lines);
    EXPECT_FALSE(std::filesystem::exists(dir / "DORINFO1.DEF"));
  }
}

}  // namespace
