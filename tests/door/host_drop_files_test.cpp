// The host profiles' inputs: /HOST:, /BANK: and /CREDITS:, DOOR32.SYS and
// DOOR.SYS as Synchronet and ENiGMA½ write them, and MODUSER.DAT's text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/command_line.h"
#include "door/door32_sys.h"
#include "door/door_sys.h"
#include "door/drop_files.h"
#include "door/host_profile.h"

namespace door {
namespace {

// Every line gets the end, the last one too, so a built file always finishes with a line end; a
// test that needs an unfinished last line must cut it off itself.
std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

// DOOR32.SYS as Synchronet wrote it for a door on standard I/O (LF ends).
const std::vector<std::string> kSynchronetDoor32 = {
    "0", "-1", "38400", "Synchronet BBS for Linux  Version 3.22a", "2", "Test Caller", "Test Caller",
    "50", "339", "1", "1"};
// door32.sys as ENiGMA½ wrote it (CR LF ends): comm type 2, handle -1.
const std::vector<std::string> kEnigmaDoor32 = {"2",         "-1",  "115200", "tolvtest", "1", "Ann Smith",
                                                "Ann Smith", "100", "546",    "1",        "1"};

// Switches are taken with a slash or a dash and in either case, and their values come back in
// capitals: "/D:/sbbs/node1/" gives "/SBBS/NODE1/".
TEST(CommandLine, HostSwitchesKeepTheirTextsAndAreNeverM) {
  const CommandLine line =
      ParseCommandLine({"/D:/sbbs/node1/", "/N:1", "/host:sbbs", "/BANK:100", "-credits:10485760"});
  EXPECT_FALSE(line.maintenance);
  EXPECT_EQ(line.drop_file_directory, "/SBBS/NODE1/");
  EXPECT_EQ(line.host, "SBBS");
  EXPECT_EQ(line.bank, "100");
  EXPECT_EQ(line.credits, "10485760");
  // A value that is or begins with M, as in "/BANK:M", must not be taken for the /M switch, which
  // would start the maintenance instead of a caller's session.
  for (const char* name : {"/HOST:DOOR32", "/HOST:DOORSYS", "/BANK:M", "/CREDITS:MANY", "/HOST:MYSTIC"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ParseCommandLine({name}).maintenance);
  }
  // A switch that was not given stays unset, which callers can tell apart from one given with a
  // value.
  const CommandLine none = ParseCommandLine({"/D:x"});
  EXPECT_FALSE(none.host);
  EXPECT_FALSE(none.bank);
  EXPECT_FALSE(none.credits);
}

TEST(CommandLine, HostProfilesByName) {
  EXPECT_EQ(HostProfileNamed("SBBS"), HostProfile::Synchronet);
  EXPECT_EQ(HostProfileNamed("DOOR32"), HostProfile::Door32);
  EXPECT_EQ(HostProfileNamed("DOORSYS"), HostProfile::DoorSys);
  // The match is exact, so "sbbs" and "SBBS " with its trailing space find no profile. Lower case
  // on the command line still works because ParseCommandLine has put the value in capitals before
  // it is looked up.
  for (const char* other : {"", "RA", "SBBS ", "DOOR.SYS", "ENIGMA", "sbbs"}) EXPECT_FALSE(HostProfileNamed(other)) << other;
  EXPECT_TRUE(ReadsAllowanceBack(HostProfile::RemoteAccess));
  EXPECT_TRUE(ReadsAllowanceBack(HostProfile::Synchronet));
  EXPECT_FALSE(ReadsAllowanceBack(HostProfile::Door32));
  EXPECT_FALSE(ReadsAllowanceBack(HostProfile::DoorSys));
}

// A text that is not a count gives nullopt and not 0, since 0 is itself a valid count. The limit
// is tested on both sides: 9223372036854775807 is taken, and one more is refused instead of
// wrapping to a negative number.
TEST(CountFrom, DigitsOnlyUpTo63Bits) {
  struct Case {
    const char* text;
    std::optional<int64_t> count;
  } cases[] = {{"0", 0},
               {"100", 100},
               {"10485760", 10485760},
               {"4294967296", 4294967296},  // credits pass 2^31 and 2^32
               {"9223372036854775807", INT64_MAX},
               {"9223372036854775808", std::nullopt},
               {"", std::nullopt},
               {"%M", std::nullopt},  // the host did not fill the code in
               {"-5", std::nullopt},
               {"+5", std::nullopt},
               {" 5", std::nullopt},
               {"5k", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(CountFrom(c.text), c.count) << c.text;
}

// Both files must give clean fields whatever their line ends: a CR left on ENiGMA's lines would
// spoil the name and the numbers, as in "100\r" for the level.
TEST(Door32Sys, SynchronetsAndEnigmasFilesAreRead) {
  struct Case {
    const char* what;
    std::string text;
    CommType comm_type;
    uint32_t speed;
    std::string name;
    uint16_t level, minutes;
  } cases[] = {
      {"Synchronet", Lines(kSynchronetDoor32, "\n"), CommType::StandardStreams, 38400, "Test Caller", 50, 339},
      {"ENiGMA", Lines(kEnigmaDoor32, "\r\n"), CommType::Telnet, 115200, "Ann Smith", 100, 546},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Door32Info> d = ParseDoor32(c.text);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->comm_type, c.comm_type);
    EXPECT_EQ(d->comm_handle, -1);
    EXPECT_EQ(d->speed, c.speed);
    EXPECT_EQ(d->caller_name, c.name);
    EXPECT_EQ(d->security_level, c.level);
    EXPECT_EQ(d->minutes_left, c.minutes);
  }
}

TEST(Door32Sys, NameFromLine7CutAndMinutesCutAt65535) {
  std::vector<std::string> lines = kSynchronetDoor32;
  lines[5] = "Real Name";
  lines[6] = std::string(50, 'N');
  lines[8] = "70000";
  const std::optional<Door32Info> d = ParseDoor32(Lines(lines, "\n"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->caller_name, std::string(35, 'N'));
  EXPECT_EQ(d->minutes_left, 65535);
}

// Each case spoils one line of a file that otherwise parses, so the refusal can only come from
// that line. A level of 65536 is refused, unlike too many minutes, which are cut to the maximum as
// long as they fit 31 bits.
TEST(Door32Sys, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    size_t line;  // 1-based; 0: the whole text below
    std::string value;
  } cases[] = {
      {"comm type 3", 1, "3"},          {"comm type -1", 1, "-1"},     {"comm type text", 1, "telnet"},
      {"handle -2", 2, "-2"},           {"handle past 31 bits", 2, "2147483648"},
      {"negative speed", 3, "-300"},    {"no name", 7, ""},            {"a blank name", 7, "   "},
      {"level 65536", 8, "65536"},      {"level empty", 8, ""},        {"minutes -1", 9, "-1"},
      {"minutes past 31 bits", 9, "99999999999"},                      {"minutes with text", 9, "339 min"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = kSynchronetDoor32;
    lines[c.line - 1] = c.value;
    EXPECT_FALSE(ParseDoor32(Lines(lines, "\n")));
  }
  EXPECT_FALSE(ParseDoor32(""));
  // Ten lines are one short of a whole file, and it is refused although the fields checked above
  // all lie in its first nine.
  std::vector<std::string> ten(kSynchronetDoor32.begin(), kSynchronetDoor32.begin() + 10);
  EXPECT_FALSE(ParseDoor32(Lines(ten, "\n")));
  // The eleventh line without its line end still counts.
  const std::string whole = Lines(kSynchronetDoor32, "\n");
  EXPECT_TRUE(ParseDoor32(whole.substr(0, whole.size() - 1)));
}

// The Synchronet DOOR.SYS of 52 lines, LF ends; line 14 (the password) is
// a stand-in here.
std::vector<std::string> SynchronetDoorSys() {
  return {"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "Test Caller", "Testville, TS", "555-0100",
          "555-0100", "PASSWORD-STAND-IN", "50", "4", "01/02/27", "20396", "339", "GR", "25", "N",
          std::string(26, ' '), "0", "01/01/70", "2", "Z", "0", "0", "0", "10240", "06/15/80", "/sbbs/node1/",
          "/sbbs/data/", "Sysop", "Test Cal", "00:00", "Y", "N", "Y", "15", "100", "01/01/70", "08:58", "08:58",
          "32767", "0", "0", "0", "", "0", "0"};
}

TEST(DoorSys, BothFormsInBothLineEnds) {
  const std::vector<std::string> long_form = SynchronetDoorSys();
  // Guards the fixture itself: a line lost or added in the list above would shift the fields after
  // it.
  ASSERT_EQ(long_form.size(), kDoorSysLongLines);
  // The short form is the beginning of the long one, so both must yield the same fields.
  const std::vector<std::string> short_form(long_form.begin(), long_form.begin() + kDoorSysShortLines);
  for (const auto* form : {&long_form, &short_form}) {
    for (const char* end : {"\n", "\r\n"}) {
      SCOPED_TRACE(std::to_string(form->size()) + " lines");
      const std::optional<DoorSysInfo> d = ParseDoorSys(Lines(*form, end));
      ASSERT_TRUE(d);
      EXPECT_EQ(d->port_number, 1);
      EXPECT_FALSE(d->port_line_damaged);
      EXPECT_EQ(d->speed, 38400u);
      EXPECT_EQ(d->caller_name, "Test Caller");
      // The city is recased word by word, so the state's "TS" comes out as "Ts".
      EXPECT_EQ(d->city, "Testville, Ts");
      EXPECT_EQ(d->security_level, 50);
      EXPECT_EQ(d->minutes_left, 339);
    }
  }
}

// A port line that cannot be read only sets port_line_damaged and the rest of the file is still
// used, while a bad speed, name, level or minutes refuses the whole file.
TEST(DoorSys, PortLineAndDamagedFiles) {
  std::vector<std::string> lines = SynchronetDoorSys();
  lines[0] = "COM0:";
  EXPECT_EQ(ParseDoorSys(Lines(lines, "\n"))->port_number, 0);
  lines[0] = "LOCAL";
  EXPECT_TRUE(ParseDoorSys(Lines(lines, "\n"))->port_line_damaged);

  struct Case {
    const char* what;
    size_t line;
    std::string value;
  } cases[] = {{"speed text", 2, "fast"},  {"no name", 10, ""},         {"level -1", 15, "-1"},
               {"level 70000", 15, "70000"}, {"minutes text", 19, "x"}, {"minutes -5", 19, "-5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> damaged = SynchronetDoorSys();
    damaged[c.line - 1] = c.value;
    EXPECT_FALSE(ParseDoorSys(Lines(damaged, "\n")));
  }
  // These lines still begin with "LOCAL", which was accepted above, so it is the count of 30 that
  // causes the refusal.
  const std::vector<std::string> thirty(lines.begin(), lines.begin() + 30);
  EXPECT_FALSE(ParseDoorSys(Lines(thirty, "\r\n")));
  EXPECT_FALSE(ParseDoorSys(""));
}

// The file is fed in pieces of 1 byte, 5 bytes and all at once, because a line may be split
// anywhere between two reads and no part of the password may slip through.
TEST(DoorSys, ThePasswordLineIsNeverKept) {
  const std::string file = Lines(SynchronetDoorSys(), "\n");
  for (size_t piece : {size_t{1}, size_t{5}, file.size()}) {
    DropFileLines lines(kDoorSysLongLines, 64, kDoorSysPasswordLine);
    for (size_t at = 0; at < file.size(); at += piece) lines.Feed(std::string_view(file).substr(at, piece));
    EXPECT_EQ(lines.Text().find("PASSWORD"), std::string::npos);
    const std::optional<DoorSysInfo> d = ParseDoorSys(lines.Text());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->security_level, 50);
  }
}

TEST(ModUser, NetChangesOnLines1And9AndBlankLinesBetween) {
  EXPECT_EQ(ModUserText({100, 10485760, -15, -204800}), "-204800\n\n\n\n\n\n\n\n-15\n");
  EXPECT_EQ(ModUserText({0, 0, 25, 1024}), "1024\n\n\n\n\n\n\n\n25\n");
  // No change is written as "0" on both lines, not left blank.
  EXPECT_EQ(ModUserText({}), "0\n\n\n\n\n\n\n\n0\n");
}

}  // namespace
}  // namespace door
