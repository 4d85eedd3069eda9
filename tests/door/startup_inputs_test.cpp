// The door's command line, home directory and DORINFO1.DEF rules.

#include <gtest/gtest.h>

#include "door/command_line.h"
#include "door/drop_files.h"
#include "door/exit_info.h"
#include "support/temp_dir.h"

namespace door {
namespace {

// An unset variable and an empty one both give an empty directory, with no separator added.
// Otherwise the text is capitalised and ends in one separator of the kind the path already uses:
// "c:\bank" gets a backslash, "/srv/bank" a slash, and one already at the end is not doubled.
TEST(HomeDirectory, CapitalsAndOneSeparator) {
  struct Case {
    std::optional<std::string> tolvn;
    std::string home;
  } cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {"C:\\BANK", "C:\\BANK\\"},
      {"C:\\BANK\\", "C:\\BANK\\"},
      {"c:\\bank", "C:\\BANK\\"},
      {"/srv/bank", "/SRV/BANK/"},
      {"/srv/bank/", "/SRV/BANK/"},
  };
  for (const Case& c : cases) EXPECT_EQ(HomeDirectoryFrom(c.tolvn), c.home) << c.tolvn.value_or("(unset)");
}

TEST(CommandLine, SwitchesInOrderWithTheirOddRules) {
  struct Case {
    std::vector<std::string> args;
    std::string drop_dir;
    bool maintenance;
    // 1 when no node switch is taken, but 0 when /N: is followed by text that gives no usable
    // number, so "/N:abc" does not fall back to the default.
    int node;
  } cases[] = {
      {{}, "", false, 1},
      {{"/D:C:\\RA\\NODE1"}, "C:\\RA\\NODE1\\", false, 1},
      {{"-d:/var/bbs/node1/"}, "/VAR/BBS/NODE1/", false, 1},
      {{"/N:2"}, "", false, 2},
      {{"-n:17", "/d:x"}, "X/", false, 17},
      {{"/N:abc"}, "", false, 0},
      {{"/N:99999"}, "", false, 0},
      {{"/M"}, "", true, 1},
      {{"/m"}, "", true, 1},
      {{"/MAINT"}, "", true, 1},     // first M is the second character
      {{"/XM"}, "", false, 1},       // first M is not the second character
      {{"/NM:3"}, "", false, 1},     // neither M nor N:
      {{"N:4", "D:X"}, "", false, 1},  // not switches
      {{"/N:3", "/M", "/N:9"}, "", true, 3},  // /M ends the walk
      {{"/D:M"}, "M/", false, 1},    // D: is tested before M
  };
  for (const Case& c : cases) {
    CommandLine line = ParseCommandLine(c.args);
    std::string shown;
    for (auto& a : c.args) shown += a + " ";
    EXPECT_EQ(line.drop_file_directory, c.drop_dir) << shown;
    EXPECT_EQ(line.maintenance, c.maintenance) << shown;
    EXPECT_EQ(line.node_number, c.node) << shown;
  }
}

TEST(CommandLine, ParametersAreCutTo60Characters) {
  // The cut applies to the whole parameter: "/D:" takes 3 of the 60 characters, which leaves 57
  // letters. The separator is added after the cut, so the directory comes to 58 characters.
  std::string path(70, 'a');
  CommandLine line = ParseCommandLine({"/D:" + path});
  EXPECT_EQ(line.drop_file_directory, std::string(57, 'A') + "/");
}

// Both bounds are inclusive, and a number outside them becomes 0 instead of the nearest bound:
// 65535 stays, 65536 gives 0. A caller therefore can't tell a typed 0 from a bad text by the
// result.
TEST(WholeNumber, DecimalWithBlanksAndSignElseZero) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"100", 100}, {" 20 ", 20}, {"+5", 5}, {"0", 0}, {"65535", 65535},
               {"65536", 0}, {"-1", 0},   {"", 0},   {"1a", 0}, {"1 2", 0}, {"99999999999", 0}};
  for (const Case& c : cases) EXPECT_EQ(WholeNumber(c.text, 0, 65535), c.value) << c.text;
}

TEST(ProperCase, LettersSmallThenCapitalAfterBlanks) {
  EXPECT_EQ(ProperCase("NEW YORK CITY"), "New York City");
  EXPECT_EQ(ProperCase("sAN  jOSE"), "San  Jose");
  // Only a blank starts a new word. The letters after the period and the hyphen stay small.
  EXPECT_EQ(ProperCase("ST.LOUIS-east"), "St.louis-east");
  EXPECT_EQ(ProperCase(""), "");
  EXPECT_EQ(ProperCase(" x"), " X");
}

TEST(DorInfo, TakesLines4_5_9_11_12) {
  std::string text =
      "Board\r\nSysop\r\nName\r\nCOM2\r\n19200 BAUD,N,8,1\r\n0\r\nJOHN\r\nDOE\r\nSAN JOSE\r\n1\r\n100\r\n45\r\n-1\r\n";
  DorInfo d = ParseDorInfo(text);
  EXPECT_EQ(d.port_name, "COM2");
  EXPECT_EQ(d.port_number, 2);
  EXPECT_EQ(d.speed_line, "19200 BAUD,N,8,1");
  EXPECT_EQ(d.city, "San Jose");
  EXPECT_EQ(d.security_level, "100");
  EXPECT_EQ(d.minutes_left, "45");
}

TEST(DorInfo, OnlyADigitZeroGivesALocalSession) {
  // A damaged port line is a remote caller's on the standard streams: never
  // a local session, where the keys on standard input are the sysop's.
  struct Case {
    const char* what;
    std::string text;
    // A damaged line also yields port 1, the same number as a sound COM1 line, so only the flag
    // tells the two apart.
    int16_t port;
    bool damaged;
  } cases[] = {
      {"COM0", "a\nb\nc\nCOM0\n", 0, false},
      {"COM3 without CR", "a\nb\nc\nCOM3", 3, false},
      {"an empty file", "", 1, true},
      {"three lines", "a\r\nb\r\nc\r\n", 1, true},
      {"just COM", "a\nb\nc\nCOM\n", 1, true},
      {"no digit", "a\nb\nc\nCOMX\n", 1, true},
      {"an empty port line", "a\nb\nc\n\n5\n", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DorInfo d = ParseDorInfo(c.text);
    EXPECT_EQ(d.port_number, c.port);
    EXPECT_EQ(d.port_line_damaged, c.damaged);
  }
  // The text ends after the port line; the later fields come back empty and the port still counts
  // as sound.
  DorInfo a = ParseDorInfo("a\nb\nc\nCOM0\n");
  EXPECT_EQ(a.city, "");
  EXPECT_EQ(a.security_level, "");
  // Each field has its own limit: the same 100 characters are cut to 40 for the city and to 60 for
  // the security level.
  std::string longline(100, 'Q');
  DorInfo d = ParseDorInfo("1\n2\n3\nCOM1\n5\n6\n7\n8\n" + longline + "\n10\n" + longline + "\n");
  EXPECT_EQ(d.city.size(), 40u);
  EXPECT_EQ(d.security_level.size(), 60u);
  EXPECT_EQ(d.port_number, 1);
}

// Read by lines: a first line of any length is cut, and the port line and
// the others stay where they are, however the file arrives in pieces.
TEST(DorInfoLines, LongLinesAreCutAndTheLinesAfterThemStay) {
  const std::string first(200000, 'B');
  const std::string file = first + "\r\nSysop\r\nName\r\nCOM2\r\n19200\r\n0\r\nJOHN\r\nDOE\r\nsan jose\r\n1\r\n" +
                           std::string(70, '7') + "\r\n45\r\nnot read\r\n";
  // Pieces of one byte split every CR LF pair between two calls; the last size hands over the
  // whole file at once.
  for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, file.size()}) {
    SCOPED_TRACE(piece);
    DorInfoLines lines;
    for (size_t at = 0; at < file.size() && !lines.complete(); at += piece)
      lines.Feed(std::string_view(file).substr(at, piece));
    EXPECT_TRUE(lines.complete());
    const DorInfo d = ParseDorInfo(lines.Text());
    EXPECT_EQ(d.port_name, "COM2");
    EXPECT_EQ(d.port_number, 2);
    EXPECT_FALSE(d.port_line_damaged);
    EXPECT_EQ(d.city, "San Jose");
    EXPECT_EQ(d.security_level, std::string(60, '7'));
    EXPECT_EQ(d.minutes_left, "45");
    EXPECT_EQ(lines.Text().find("not read"), std::string::npos);
  }
}

TEST(ExitInformation, NamedFieldsAtTheirOffsets) {
  // The filler is neither 0x00 nor 0xFF, so a read or write that strays outside a field shows up.
  std::vector<uint8_t> bytes(kExitInfoSize, 0xEE);
  // baud 0x4B00 = 19200
  bytes[0] = 0x00;
  bytes[1] = 0x4B;
  // user name "Ann", length 3
  bytes[241] = 0x03;
  bytes[242] = 'A';
  bytes[243] = 'n';
  bytes[244] = 'n';
  // kbytes today -2 (fe ff ff ff), minutes used 0x0102
  bytes[717] = 0xFE;
  bytes[718] = 0xFF;
  bytes[719] = 0xFF;
  bytes[720] = 0xFF;
  bytes[721] = 0x02;
  bytes[722] = 0x01;
  // time left 40 (28 00), kbytes left 0x1234
  bytes[1293] = 0x28;
  bytes[1294] = 0x00;
  bytes[1305] = 0x34;
  bytes[1306] = 0x12;
  ExitInformation e = ExitInformation::Decode(std::span<const uint8_t, kExitInfoSize>(bytes.data(), kExitInfoSize));
  EXPECT_EQ(e.ExitBaudRate(), 19200);
  EXPECT_EQ(e.ExitUserName(), "Ann");
  EXPECT_EQ(e.ExitKbytesToday(), -2);
  EXPECT_EQ(e.ExitMinutesUsed(), 0x0102);
  EXPECT_EQ(e.ExitTimeLeft(), 40);
  EXPECT_EQ(e.ExitKbytesLeft(), 0x1234);

  e.SetExitTimeLeft(0x0A0B);
  e.SetExitKbytesLeft(7);
  // In two bytes -3 is 0xFFFD, stored low byte first: FD at 721, FF at 722.
  e.SetExitMinutesUsed(-3);
  e.SetExitKbytesToday(0x01020304);
  // Starting from the original bytes makes the comparison cover the whole record: the setters may
  // change their own ten bytes and nothing else, the name and baud rate included.
  std::vector<uint8_t> expected = bytes;
  expected[1293] = 0x0B;
  expected[1294] = 0x0A;
  expected[1305] = 0x07;
  expected[1306] = 0x00;
  expected[721] = 0xFD;
  expected[722] = 0xFF;
  expected[717] = 0x04;
  expected[718] = 0x03;
  expected[719] = 0x02;
  expected[720] = 0x01;
  EXPECT_EQ(std::vector<uint8_t>(e.raw().begin(), e.raw().end()), expected);
}

TEST(ExitInformation, OverlongNameLengthIsClamped) {
  std::vector<uint8_t> bytes(kExitInfoSize, 'x');
  // The length byte claims 200 characters, but the name stops at 35. Since every other byte is an
  // x, reading on into the next fields would give a longer string.
  bytes[241] = 200;
  ExitInformation e = ExitInformation::Decode(std::span<const uint8_t, kExitInfoSize>(bytes.data(), kExitInfoSize));
  EXPECT_EQ(e.ExitUserName(), std::string(35, 'x'));
}

}  // namespace
}  // namespace door
