/*
 * Checks the 470-byte configuration record and the functions that load, create and save it.
 * DefaultFixture spells out a new configuration by hand, and most tests start from these bytes or
 * from DefaultConfiguration, which must encode to the same ones. Decoding and encoding has to
 * return a record unchanged, even where a field holds impossible or unused bytes.
 * LoadConfiguration insists on the exact size, while LoadProcessorConfiguration only needs enough
 * bytes for the record.
 */
#include "records/configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/exit.h"
#include "records/configuration_file.h"
#include "support/date_time.h"
#include "support/temp_dir.h"
#include "fixture.h"

namespace records {
namespace {

using records_test::Fixture;
using records_test::Vec;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

host::DateTime Day(int year, int month, int day) { return testing_support::Moment(year, month, day); }

// A new configuration made on 4 July 1994, written out field by field.
Fixture DefaultFixture() {
  // Each text is a length byte and fixed room, with zeros after the characters: 0b is the 11 of
  // TOLVANE.LOG, and 49 zeros fill its 60 places. A change in any width moves all later offsets,
  // which the tests below use as plain numbers.
  Fixture f;
  f.text("Tolvane 0.50  Configuration File").blanks(48);                         // 0 HeaderText
  f.hex("1a 2a");                                                                 // 80 mark, 81 '*'
  f.hex("0a 30 37 2d 30 34 2d 31 39 39 34").zeros(10);                            // 82 07-04-1994
  f.hex("0f 53 79 73 74 65 6d 20 4f 70 65 72 61 74 6f 72").zeros(45);             // 103 SysOpName
  f.hex("10 52 65 6d 6f 74 65 41 63 63 65 73 73 20 42 42 53").zeros(44);          // 164 BbsName
  f.hex("0a 43 3a 5c 42 42 53 5c 4d 53 47").zeros(50);                            // 225 C:\BBS\MSG
  f.hex("0b 54 4f 4c 56 41 4e 45 2e 4c 4f 47").zeros(49);                         // 286 TOLVANE.LOG
  f.hex("00").zeros(70);                                                          // 347 ExternalChat
  f.hex("06 6d 61 72 62 6c 65").zeros(10);                                        // 418 marble
  // Seven words, low byte first: e8 fd is 65000 and 21 00 is 33.
  f.hex("00 00  e8 fd  21 00  03 00  00 00  00 00  00  00 00");                   // 435..449
  f.hex("01 01 01 01 01 00");                                                     // 450 flags
  f.hex("01 09 0b 01 09 0e 07 0b 09 09 0b 07 0f 01");                             // 456 colours
  return f;
}

// The size is checked first, so a slip in the fixture itself shows up as such and not as a wrong
// default.
TEST(ConfigurationRecord, NewFileHasEveryDefaultByteForByte) {
  Fixture expected = DefaultFixture();
  ASSERT_EQ(expected.size(), ConfigurationRecord::kSize);
  EXPECT_EQ(Vec(DefaultConfiguration(Day(1994, 7, 4)).Encode()), expected.bytes());
}

TEST(ConfigurationRecord, DecodesNamedFields) {
  std::vector<uint8_t> bytes = DefaultFixture().bytes();
  // The interest is a signed word: 65436 - 65536 is -100. SpareWord2 is unsigned, so its 65000
  // must not turn negative.
  bytes[443] = 0x9c;  // DailyTimeInterest -100 stored as 65436
  bytes[444] = 0xff;
  bytes[445] = 0x0a;  // DailyByteInterest 10
  bytes[451] = 0x02;  // any non-zero boolean is on, and is kept as stored
  ConfigurationRecord c = ConfigurationRecord::Decode(bytes);
  EXPECT_EQ(c.DailyTimeInterest, -100);
  EXPECT_EQ(c.DailyByteInterest, 10);
  EXPECT_EQ(c.BbsName.str(), "RemoteAccess BBS");
  EXPECT_EQ(c.LogfilePath.str(), "TOLVANE.LOG");
  EXPECT_EQ(c.LastMaintenanceDate.str(), "07-04-1994");
  EXPECT_EQ(c.SpareWord2, 65000);
  EXPECT_EQ(c.RobSuccessRate, 33);
  // The 2 has to survive as it is; turning it into 1 would change the file when the record is
  // written back.
  EXPECT_EQ(c.EnableRobbing, 2);
  EXPECT_EQ(c.ColorNumbers, 14);
  EXPECT_EQ(c.ColorStrHighBit, 1);
  EXPECT_TRUE(c.ExternalChat.empty());
  EXPECT_EQ(Vec(c.Encode()), bytes);
}

// A text is read only as far as its length byte says, or to the end of its room if that byte is
// too large: FF gives 60 characters, the 16 real ones and then the zeros stored after them. Bytes
// beyond the text are carried along unseen, so saving one changed field does not disturb the
// others.
TEST(ConfigurationRecord, KeepsUndefinedBytesAndClampsImpossibleLengths) {
  std::vector<uint8_t> bytes = DefaultFixture().bytes();
  for (size_t i = 0; i < 80; ++i) bytes[i] = static_cast<uint8_t>(i);  // a header nobody reads
  bytes[103 + 1 + 20] = 0x77;   // garbage after the SysOpName text
  bytes[418 + 1 + 12] = 0x55;   // and after SpareText
  bytes[164] = 0xff;            // BbsName length byte beyond its 60 characters
  ConfigurationRecord c = ConfigurationRecord::Decode(bytes);
  EXPECT_EQ(c.SysOpName.str(), "System Operator");
  EXPECT_EQ(c.BbsName.str().size(), 60u);
  EXPECT_EQ(c.BbsName.str().substr(0, 16), "RemoteAccess BBS");
  EXPECT_EQ(Vec(c.Encode()), bytes);  // read and written back: unchanged
}

TEST(ConfigurationRecord, MaintenanceDueWhenTheDateTextDiffersInAnyWay) {
  ConfigurationRecord c = DefaultConfiguration(Day(1994, 7, 4));
  EXPECT_FALSE(MaintenanceDue(c, Day(1994, 7, 4)));
  EXPECT_TRUE(MaintenanceDue(c, Day(1994, 7, 5)));
  // The comparison is of texts, not of dates. The same day written another way makes maintenance
  // due, and so does an empty text or a date that lies ahead, such as 07-05-1994 on 4 July.
  for (const char* stored : {"", "7-4-1994", "07-04-94", "07-05-1994", "07/04/1994"}) {
    c.LastMaintenanceDate = stored;
    EXPECT_TRUE(MaintenanceDue(c, Day(1994, 7, 4))) << stored;
  }
}

TEST(ConfigurationRecord, RestoreDefaultColours) {
  // Two colours and the fill character are moved off their defaults; only the colours may come
  // back.
  ConfigurationRecord c = DefaultConfiguration(Day(1994, 7, 4));
  c.ColorLinesDark = 4;
  c.ColorStrHighBit = 12;
  c.FillCharacter = '#';
  RestoreDefaultColours(c);
  EXPECT_EQ(c.ColorLinesDark, 1);
  EXPECT_EQ(c.ColorStrHighBit, 1);
  EXPECT_EQ(c.FillCharacter, '#');  // only the colours
}

TEST(ConfigurationFile, LoadAcceptsOnlyExactly470Bytes) {
  TempDir dir;
  // The caller supplies the closing slash; ConfigurationPath puts the file name straight after it.
  const std::string path = ConfigurationPath(dir.path() + "/");
  EXPECT_EQ(path, dir.path() + "/Tolvane.Cfg");
  EXPECT_EQ(LoadConfiguration(path).state, ConfigurationState::kMissing);

  std::vector<uint8_t> good = DefaultFixture().bytes();
  // One byte over, one byte under and an empty file are all kWrongSize. An empty file is there, so
  // it must not count as kMissing.
  struct Case {
    size_t size;
    ConfigurationState state;
  } cases[] = {{470, ConfigurationState::kLoaded},
               {471, ConfigurationState::kWrongSize},
               {469, ConfigurationState::kWrongSize},
               {0, ConfigurationState::kWrongSize}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    // Cuts the good record short or adds zeros, so the first 469 bytes are right and only the size
    // can be the reason for a refusal.
    bytes.resize(c.size, 0);
    WriteBytes(dir / "Tolvane.Cfg", bytes);
    ConfigurationLoad load = LoadConfiguration(path);
    EXPECT_EQ(load.state, c.state) << c.size;
    // The size found is reported for refused files too.
    EXPECT_EQ(load.file_size, c.size);
    if (c.state == ConfigurationState::kLoaded) {
      EXPECT_EQ(load.record.BbsName.str(), "RemoteAccess BBS");
    }
    EXPECT_EQ(ReadBytes(dir / "Tolvane.Cfg").size(), c.size);  // never repaired
  }
}

TEST(ConfigurationFile, NamesAreFoundWhateverTheirCase) {
  TempDir dir;
  // The path asks for Tolvane.Cfg, but the file is in capitals; on a system that tells the two
  // apart, the load has to search for the name.
  WriteBytes(dir / "TOLVANE.CFG", DefaultFixture().bytes());
  EXPECT_EQ(LoadConfiguration(ConfigurationPath(dir.path() + "/")).state, ConfigurationState::kLoaded);
}

TEST(ConfigurationFile, ProcessorLoadHasNoSizeTest) {
  TempDir dir;
  // LoadProcessorConfiguration takes no path and looks in the current directory. The guard is
  // declared after dir and so is destroyed before it.
  testing_support::CurrentDirectoryGuard here(dir.path());
  EXPECT_EQ(LoadProcessorConfiguration().state, ConfigurationState::kMissing);
  std::vector<uint8_t> longer = DefaultFixture().bytes();
  // 130 bytes too many, which LoadConfiguration would refuse; here the first 470 are decoded and
  // the rest is ignored.
  longer.resize(600, 0xEE);
  WriteBytes(dir / "TOLVANE.CFG", longer);
  ConfigurationLoad load = LoadProcessorConfiguration();
  ASSERT_EQ(load.state, ConfigurationState::kLoaded);
  EXPECT_EQ(load.record.BbsName.str(), "RemoteAccess BBS");
  // Too short to hold the record: refused, not read past its end.
  WriteBytes(dir / "TOLVANE.CFG", std::vector<uint8_t>(longer.begin(), longer.begin() + 200));
  EXPECT_EQ(LoadProcessorConfiguration().state, ConfigurationState::kWrongSize);
}

// A save replaces the record in place and must not add a second one. The new date has the same 10
// characters, found from byte 83 because byte 82 holds the length.
TEST(ConfigurationFile, SaveWritesRecordZeroAndKeepsTheSize) {
  TempDir dir;
  const std::string path = dir / "Tolvane.Cfg";
  ConfigurationRecord c = DefaultConfiguration(Day(1994, 7, 4));
  CreateConfiguration(path, c);
  EXPECT_EQ(ReadBytes(path), DefaultFixture().bytes());
  c.LastMaintenanceDate = "07-05-1994";
  SaveConfiguration(path, c);
  std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 470u);
  EXPECT_EQ(std::string(bytes.begin() + 83, bytes.begin() + 93), "07-05-1994");
  EXPECT_EQ(LoadConfiguration(path).record.LastMaintenanceDate.str(), "07-05-1994");
}

// The texts are compared whole, blanks included. The \xFA dots are part of the conflict lines and
// of the processor's message, but the first message has none.
TEST(ConfigurationFile, MessagesAreExact) {
  EXPECT_EQ(ConfigurationMissingText(), "Tolvane.Cfg Not Found - Run Setdesk.Exe");
  std::vector<std::string> lines = VersionConflictLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], " \xFA Version Conflict - Tolvane.Cfg is not compatible with Tolvane v0.50  \xFA");
  EXPECT_EQ(lines[1], " \xFA You must delete the files Tolvane.Cfg & Tolvane.Dat and then run \xFA");
  EXPECT_EQ(lines[2], " \xFA Setdesk.Exe \xFA");
  EXPECT_EQ(ProcessorConfigurationMissingText(), " \xFA TOLVANE.CFG Can't Be Found In Current Directory \xFA");
}

TEST(ConfigurationFile, AnUnreadableFileIsAnIoErrorNotAMissingOne) {
  TempDir dir;
  // A directory where the file should be cannot be opened as the file.
  std::string path = dir / "Tolvane.Cfg";
  // A directory can't be read as a file by root either, so this needs no test of the user, unlike
  // a file whose mode forbids access.
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  // The load throws instead of returning a state, so a caller that handles kMissing can't take
  // this for a file that was never made.
  EXPECT_THROW((void)LoadConfiguration(path), host::ProgramExit);
}

}  // namespace
}  // namespace records
