/*
 * Drives a message area that keeps its messages as numbered files in a directory, and checks the
 * names and bytes that reach the disk. BeginNewMessage clears the message, setters and append
 * calls fill it in memory, and SaveNewMessage takes a number and writes it, returning 0 on
 * success. Numbers kept for the run and staged messages live outside the single area, so they
 * outlast the areas that made them. The later tests build on BuiltMessage and read the file by
 * fixed offsets: a 190-byte header, the text, then a zero byte.
 */
#include "msgbase/msg_directory_area.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/date_time.h"
#include "support/temp_dir.h"

namespace msgbase {
namespace {

using testing_support::DirectoryNames;
using testing_support::Hex;
using testing_support::Moment;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteText;

TEST(OpenArea, FirstLetterPicksTheFormat) {
  TempDir dir;
  host::FakeClock clock(Moment(1995, 1, 5, 10, 0, 0));
  for (std::string letter : {"F", "f"}) {
    auto area = OpenArea(letter + dir.path(), clock);
    ASSERT_NE(area, nullptr) << letter;
    // A bare pointer to what area owns, so it must not be used once CloseArea has emptied area.
    auto* msg = dynamic_cast<MsgDirectoryArea*>(area.get());
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->area_path(), dir.path() + "/");
    EXPECT_TRUE(CloseArea(area));
    EXPECT_EQ(area, nullptr);
  }
  for (std::string id : {"X" + dir.path(), "J" + dir.path(), std::string()}) EXPECT_EQ(OpenArea(id, clock), nullptr);
  std::unique_ptr<MessageArea> none;
  // Closing an area that is not there reports false and does no harm to the empty pointer.
  EXPECT_FALSE(CloseArea(none));
  auto area = OpenArea("F" + dir.path(), clock);
  DisposeArea(area);
  EXPECT_EQ(area, nullptr);
}

TEST(OpenArea, LongPathIsCutForTheDirectoryArea) {
  host::FakeClock clock(Moment(1995, 1, 5, 10, 0, 0));
  std::string path = "/" + std::string(199, 'p');
  // The directory does not exist, and opening succeeds all the same; a missing one shows only on
  // saving.
  auto area = OpenArea("F" + path, clock);
  ASSERT_NE(area, nullptr);
  // 128 characters reach the area, of which it keeps 110.
  EXPECT_EQ(dynamic_cast<MsgDirectoryArea&>(*area).area_path(), path.substr(0, 110) + "/");
  // A DOS path keeps its own separator; an empty path stays empty.
  MsgDirectoryArea dos(clock);
  // The separator added follows the path's own style, here a backslash.
  dos.SetAreaPath("C:\\FD\\NETMAIL");
  EXPECT_EQ(dos.area_path(), "C:\\FD\\NETMAIL\\");
  dos.SetAreaPath("");
  EXPECT_EQ(dos.area_path(), "");
}

TEST(MessageNumbering, HighestDecimalNameAtLeastOne) {
  struct Case {
    std::vector<std::string> files;
    std::string next;
  };
  // With no usable name the highest counts as 1, so the first message is 2. Names compare as
  // numbers, 10 above 9, and 041 is decimal 41. The extension may be in either case, while 70000
  // is past 16 bits and is passed over like the names that are not numbers.
  const Case cases[] = {
      {{}, "2.msg"},
      {{"1.MSG", "7.MSG", "README.MSG"}, "8.msg"},
      {{"1.msg"}, "2.msg"},
      {{"3.msg", "10.Msg", "9.MSG"}, "11.msg"},
      {{"0.msg", "x1.msg", "12.txt", "70000.msg"}, "2.msg"},
      {{"041.MSG"}, "42.msg"},
  };
  host::FakeClock clock(Moment(1995, 1, 5, 10, 0, 0));
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& f : c.files) WriteText(dir / f, "x");
    MsgDirectoryArea area(clock);
    area.SetAreaPath(dir.path());
    area.BeginNewMessage();
    ASSERT_EQ(area.SaveNewMessage(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / c.next)) << c.next;
    EXPECT_EQ(area.current_number(), std::stoul(c.next));
    // Exactly one file more: nothing was overwritten and no temporary file stayed behind.
    EXPECT_EQ(DirectoryNames(dir.path()).size(), c.files.size() + 1) << c.next;
  }
}

TEST(MessageNumbering, NeverWritesOverAMessage) {
  TempDir dir;
  host::FakeClock clock(Moment(1995, 1, 5, 10, 0, 0));
  MsgDirectoryArea a(clock), b(clock);
  a.SetAreaPath(dir.path());
  b.SetAreaPath(dir.path());
  a.BeginNewMessage();
  a.AppendLine("first");
  ASSERT_EQ(a.SaveNewMessage(), 0);
  // b was pointed at the directory before a saved, so a number fixed at that time would be 2 again
  // and would cost the first message.
  b.BeginNewMessage();
  b.AppendLine("second");
  ASSERT_EQ(b.SaveNewMessage(), 0);
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"2.msg", "3.msg"}));
}

// Kept for the run, as farlink does: the directory is looked at once, a
// number another writer took meanwhile is stepped over, and messages that
// the mailer removed meanwhile do not bring their numbers back.
TEST(MessageNumbering, KeptForTheRunTheDirectoryIsLookedAtOnce) {
  // Not a setting of one area: post() makes a new area each time and the number still carries
  // over. Nothing in this test turns it off again.
  KeepHighestNumbersForTheRun();
  TempDir dir;
  WriteText(dir / "7.MSG", "x");
  host::FakeClock clock(Moment(1995, 1, 5, 10, 0, 0));
  auto post = [&] {
    MsgDirectoryArea area(clock);  // one area a message, as each post opens its own
    area.SetAreaPath(dir.path());
    area.BeginNewMessage();
    EXPECT_EQ(area.SaveNewMessage(), 0);
    return area.current_number();
  };
  EXPECT_EQ(post(), 8u);
  WriteText(dir / "9.msg", "another writer");
  // The kept highest is 8, so 9 is tried first, found taken and stepped over.
  EXPECT_EQ(post(), 10u);
  std::filesystem::remove(dir / "10.msg");  // sent and killed by the mailer
  std::filesystem::remove(dir / "8.msg");
  // A fresh look at the directory would find 9 as the highest and give 10 a second time; the kept
  // number gives 11.
  EXPECT_EQ(post(), 11u);
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"11.msg", "7.MSG", "9.msg"}));
}

// Staged, as farlink's unit writes its netmails: each message waits whole
// under a temporary name of its own, hidden from the mailer's *.MSG scan
// and from a cleaner while its writer lives; linked, the messages take
// their numbers in the order they were saved, above one another writer
// took meanwhile, and no temporary is left.
TEST(MessageNumbering, StagedMessagesTakeTheirNumbersWhenLinked) {
  TempDir dir;
  WriteText(dir / "4.msg", "x");
  host::FakeClock clock(Moment(1995, 1, 5, 10, 0, 0));
  StageMessages(true);
  for (const char* text : {"first", "second"}) {
    MsgDirectoryArea area(clock);
    area.SetAreaPath(dir.path());
    area.BeginNewMessage();
    area.AppendLine(text);
    EXPECT_EQ(area.SaveNewMessage(), 0);
  }
  // Ends staging for later saves only; the two messages already staged go on waiting for
  // LinkStagedMessages.
  StageMessages(false);
  std::vector<std::string> waiting = DirectoryNames(dir.path());
  ASSERT_EQ(waiting.size(), 3u);
  // The names come sorted, and a dot sorts before the digit of 4.msg, so the two temporaries are
  // the first two.
  for (const std::string& name : {waiting[0], waiting[1]}) {
    EXPECT_TRUE(name.starts_with(".tolvane-") && name.ends_with(".tmp")) << name;
  }
  // Their writer is this very process and still runs, so nothing may be removed.
  RemoveAbandonedMessages(dir.path());
  EXPECT_EQ(DirectoryNames(dir.path()).size(), 3u);
  WriteText(dir / "6.msg", "another writer");
  // One result code for each message, in the order saved, with 0 for success. Numbers are chosen
  // only now, so the 6.msg that came after staging moves them to 7 and 8.
  EXPECT_EQ(LinkStagedMessages(), (std::vector<uint16_t>{0, 0}));
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"4.msg", "6.msg", "7.msg", "8.msg"}));
  const std::vector<uint8_t> first = ReadBytes(dir / "7.msg");
  const std::vector<uint8_t> second = ReadBytes(dir / "8.msg");
  EXPECT_EQ(std::string(first.begin() + 190, first.end() - 1), "first\r");
  EXPECT_EQ(std::string(second.begin() + 190, second.end() - 1), "second\r");
  // Linking empties the waiting list, so a second call has nothing to do.
  EXPECT_TRUE(LinkStagedMessages().empty());
}

TEST(MessageNumbering, MissingDirectoryIsAnErrorCode) {
  TempDir dir;
  host::FakeClock clock(Moment(1995, 1, 5, 10, 0, 0));
  MsgDirectoryArea area(clock);
  area.SetAreaPath(dir / "absent");
  area.BeginNewMessage();
  // The missing directory comes back as a nonzero code from the save, not as an exception.
  EXPECT_NE(area.SaveNewMessage(), 0);
}

TEST(DateAndTimeTexts, HeaderForms) {
  EXPECT_EQ(DateTextHeader("01-05-95"), "05 Jan 95  ");
  EXPECT_EQ(DateTextHeader("12-31-04"), "31 Dec 04  ");
  EXPECT_EQ(DateTextHeader("13-01-95"), "01 ??? 95  ");
  EXPECT_EQ(DateTextHeader("00-01-95"), "01 ??? 95  ");
  EXPECT_EQ(DateTextHeader("ab-01-95"), "01 ??? 95  ");
  EXPECT_EQ(TimeTextHeader("10:15"), "10:15:00");
  EXPECT_EQ(TimeTextHeader("10:15:36"), "10:15:36");
}

TEST(WrittenStamp, PackedFromTheKeptTexts) {
  // 01-01-95 is the date word 1E21; 80 and above are 19xx.
  EXPECT_EQ(WrittenStamp("01-01-95", "00:00"), 0x1E210000u);
  // The date word is the upper half and the time word the lower. 26 is below 80 and so means 2026,
  // which is 46 years after 1980.
  EXPECT_EQ(WrittenStamp("01-05-26", "10:15"), (uint32_t{(46u << 9) | (1u << 5) | 5u} << 16) | (10u << 11) | (15u << 5));
  EXPECT_EQ(WrittenStamp("01-01-80", "00:00"), 0x00210000u);
  // Not numbers count as 0.
  EXPECT_EQ(WrittenStamp("xx-01-95", "ab:cd"), 0x1E010000u);
}

// Gives each test a new directory and a message already begun, so that a test only fills in fields
// and calls Save.
class BuiltMessage : public ::testing::Test {
 protected:
  BuiltMessage() : clock_(Moment(1995, 1, 1, 0, 0, 0)), area_(clock_) {
    area_.SetAreaPath(dir_.path());
    area_.BeginNewMessage();
  }
  std::vector<uint8_t> Save() {
    EXPECT_EQ(area_.SaveNewMessage(), 0);
    // The number is known only after saving, so the file name has to be formed here and not
    // earlier.
    return ReadBytes(dir_ / (std::to_string(area_.current_number()) + ".msg"));
  }
  static std::vector<uint8_t> Text(const std::vector<uint8_t>& file) {
    return std::vector<uint8_t>(file.begin() + 190, file.end());
  }
  // The order of these members matters: area_ is constructed with clock_ and goes on reading it,
  // so clock_ must be made first and destroyed last.
  TempDir dir_;
  host::FakeClock clock_;
  MsgDirectoryArea area_;
};

TEST_F(BuiltMessage, IntlLineOnceWhenTheDestinationHasAZone) {
  area_.SetDestAddress({9, 999, 10, 0});
  area_.SetOrigAddress({9, 999, 20, 0});
  // A 01 byte, then "INTL 9:999/10 9:999/20" with the destination first, a CR and the closing
  // zero. Two address calls yield one line.
  EXPECT_EQ(Text(Save()), Hex("01 49 4e 54 4c 20 39 3a 39 39 39 2f 31 30 20 39 3a 39 39 39 2f 32 30 0d 00"));
}

TEST_F(BuiltMessage, NoIntlLineForZoneZero) {
  // The literal is split because F is a hex digit and would otherwise be taken into the \x01
  // escape.
  area_.AppendKludgeLine("\x01" "FLAGS KFS");
  area_.SetDestAddress({0, 999, 10, 0});
  area_.SetOrigAddress({9, 999, 20, 0});
  auto file = Save();
  EXPECT_EQ(Text(file), Hex("01 46 4c 41 47 53 20 4b 46 53 0d 00"));
  // Nets and nodes are in the header all the same.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 166, file.begin() + 176), Hex("0a 00 14 00 00 00 e7 03 e7 03"));
}

TEST_F(BuiltMessage, IntlLineStartsALineAndFollowsTheOrderOfCalls) {
  area_.AppendLine("ab");
  area_.AppendKludgeLine("c");
  // Origin first: the destination call adds the line.
  area_.SetOrigAddress({2, 250, 20, 0});
  // The line is added by whichever address call completes the pair, so it lands behind the text
  // appended up to then.
  area_.SetDestAddress({2, 250, 10, 0});
  EXPECT_EQ(Text(Save()), Hex("61 62 0d 63 0d 01 49 4e 54 4c 20 32 3a 32 35 30 2f 31 30 20 32 3a 32 35 30 2f 32 30 0d 00"));
}

TEST_F(BuiltMessage, TextBeyondTheImageIsDropped) {
  // The save still succeeds although text is lost. The line's own CR is dropped too, since the
  // last byte of the image is an x, and the closing zero comes after the image.
  area_.AppendLine(std::string(40000, 'x'));
  auto file = Save();
  ASSERT_EQ(file.size(), kMsgImageSize + 1);
  EXPECT_EQ(file[kMsgImageSize - 1], 'x');
  EXPECT_EQ(file[kMsgImageSize], 0);
}

TEST_F(BuiltMessage, FieldsAreCutAndFlagsSetAndCleared) {
  area_.SetFromName(std::string(40, 'f'));
  area_.SetToName("to");
  area_.SetSubject(std::string(80, 's'));
  area_.SetPrivateFlag(true);
  area_.SetCrashFlag(true);
  area_.SetReceivedFlag(true);
  area_.SetSentFlag(true);
  area_.SetFileAttachedFlag(true);
  area_.SetKillSentFlag(true);
  area_.SetLocalFlag(true);
  // Clearing has to take out its own bit alone. Had crash (0x02) and sent (0x08) stayed, the byte
  // at 186 would be 0x9F instead of 0x95.
  area_.SetCrashFlag(false);
  area_.SetSentFlag(false);
  area_.SetMailKind(MailKind::Netmail);
  area_.SetExport(true);
  area_.SetDateText("13-01-95");
  area_.SetTimeText("10:15");
  auto file = Save();
  ASSERT_EQ(file.size(), 191u);
  // Each text field gives up its last byte to a zero: 35 characters in the 36 from 0, 71 in the 72
  // from 72.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 35), std::string(35, 'f'));
  EXPECT_EQ(file[35], 0);
  EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 38), "to");
  EXPECT_EQ(file[38], 0);
  EXPECT_EQ(std::string(file.begin() + 72, file.begin() + 143), std::string(71, 's'));
  EXPECT_EQ(file[143], 0);
  EXPECT_EQ(std::string(file.begin() + 144, file.begin() + 163), "01 ??? 95  10:15:00");
  EXPECT_EQ(file[163], 0);
  EXPECT_EQ(file[186], 0x95);  // private, received, file attached, kill/sent
  EXPECT_EQ(file[187], 0x01);  // local
}

TEST_F(BuiltMessage, StampsAreMostSignificantByteFirst) {
  // Set after the area was made, so the stored stamp shows that the clock is read later than
  // construction. The packed time counts seconds in steps of two, so 37 is kept as 36.
  clock_.Set(Moment(2026, 1, 5, 10, 15, 37));
  area_.SetDateText("01-01-95");
  area_.SetTimeText("00:00");
  auto file = Save();
  // The written stamp comes from the two texts and not from the clock. Its byte order is the
  // reverse of the nets and nodes in the same header.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 176, file.begin() + 180), Hex("1e 21 00 00"));
  // Stored: 2026-01-05 10:15:36 -> date 5C25, time 51F2.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 180, file.begin() + 184), Hex("5c 25 51 f2"));
}

TEST_F(BuiltMessage, BeginNewMessageForgetsTheLastOne) {
  area_.SetDestAddress({9, 999, 10, 0});
  area_.SetFromName("someone");
  area_.AppendLine("old text");
  area_.BeginNewMessage();
  // The destination zone is forgotten: no INTL line.
  area_.SetOrigAddress({9, 999, 20, 0});
  auto file = Save();
  // 190 header bytes and the closing zero: the old text is gone, and no INTL line has taken its
  // place.
  EXPECT_EQ(file.size(), 191u);
  EXPECT_EQ(file[0], 0);
}

}  // namespace
}  // namespace msgbase
