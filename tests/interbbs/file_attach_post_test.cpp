/*
 * Posts a file-attach netmail message into a temporary directory and compares the stored 2.msg
 * with bytes written out by hand. The fixture holds a fixed clock and a ready message; a test may
 * change one field, post it and check fixed offsets, with the message text starting at byte 190.
 * Two failure results and the name, date and time helpers have their own tests.
 */
#include "interbbs/file_attach_post.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/date_time.h"
#include "support/temp_dir.h"

namespace interbbs {
namespace {

using testing_support::Hex;
using testing_support::HexRun;
using testing_support::Moment;
using testing_support::ReadBytes;
using testing_support::TempDir;

// The clock stands at an odd second so that the rounding to even seconds shows. The letter before
// the directory in area_id decides whether the area opens: F does, Q does not.
class FileAttach : public ::testing::Test {
 protected:
  FileAttach() : clock_(Moment(2026, 1, 5, 10, 15, 37)) {
    post_.area_id = "F" + dir_.path();
    post_.sender_name = "Tolvane Transaction Manager";
    post_.recipient_name = "SysOp";
    post_.destination = {2, 250, 20, 0};
    post_.origin = {2, 250, 10, 0};
    post_.file_path = "/srv/bank/12345.RET";
  }
  // EXPECT and not ASSERT, since the ASSERT macros cannot stand in a function that returns a
  // value. A successful post must print nothing.
  std::vector<uint8_t> PostAndRead() {
    std::ostringstream out;
    ProcessorConsole console(out, false);
    EXPECT_EQ(PostFileAttach(post_, clock_, console), PostResult::Posted);
    EXPECT_EQ(out.str(), "");
    return ReadBytes(dir_ / "2.msg");
  }
  TempDir dir_;
  host::FakeClock clock_;
  FileAttachPost post_;
};

TEST_F(FileAttach, WholeMessageByteForByte) {
  auto file = PostAndRead();
  // Sender and recipient take 36 bytes each and the subject 72, filled up with zeros: 27 + 9, 5 +
  // 31 and 19 + 53.
  std::vector<uint8_t> want = Hex(
      // from, to, subject
      "54 6f 6c 76 61 6e 65 20 54 72 61 6e 73 61 63 74 69 6f 6e 20 4d 61 6e 61 67 65 72 " + HexRun("00", 9) +
      "53 79 73 6f 70 " + HexRun("00", 31) +
      "2f 73 72 76 2f 62 61 6e 6b 2f 31 32 33 34 35 2e 52 45 54 " + HexRun("00", 53) +
      // "05 Jan 26  10:15:36" and its zero
      "30 35 20 4a 61 6e 20 32 36 20 20 31 30 3a 31 35 3a 33 36 00 "
      // times read, dest node, orig node, cost, orig net, dest net
      "00 00 14 00 0a 00 00 00 fa 00 fa 00 "
      // two stamps (masked below)
      "00 00 00 00 00 00 00 00 "
      // reply to, attributes 0x0191, next reply
      "00 00 91 01 00 00 "
      // ^AFLAGS KFS CR ^AINTL 2:250/20 2:250/10 CR, and the ending zero
      "01 46 4c 41 47 53 20 4b 46 53 0d "
      "01 49 4e 54 4c 20 32 3a 32 35 30 2f 32 30 20 32 3a 32 35 30 2f 31 30 0d "
      "00");
  // Checked first and fatal, because the iterators below reach up to byte 184.
  ASSERT_EQ(file.size(), want.size());
  std::vector<uint8_t> masked = file;
  std::fill(masked.begin() + 176, masked.begin() + 184, 0);
  EXPECT_EQ(masked, want);
  // Written: 01-05-26 10:15 with seconds 0 (date 5C25, time 51E0); stored:
  // now, with the even seconds of the DOS form (10:15:36 -> 51F2). Most
  // significant byte first.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 176, file.begin() + 180), Hex("5c 25 51 e0"));
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 180, file.begin() + 184), Hex("5c 25 51 f2"));
  EXPECT_EQ(file[183] & 0x1F, 18);
}

TEST_F(FileAttach, ZoneZeroGivesOnlyTheFlagsLine) {
  post_.destination = {0, 250, 20, 0};
  auto file = PostAndRead();
  // Without a destination zone the INTL line is left out, though the origin still has zone 2.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 190, file.end()), Hex("01 46 4c 41 47 53 20 4b 46 53 0d 00"));
}

TEST_F(FileAttach, SubjectCutTo71) {
  // 80 characters for a 72-byte field at offset 72: 71 are kept, and byte 143 stays zero to end
  // the text.
  post_.file_path = "/" + std::string(79, 'p');
  auto file = PostAndRead();
  EXPECT_EQ(std::string(file.begin() + 72, file.begin() + 143), post_.file_path.substr(0, 71));
  EXPECT_EQ(file[143], 0);
}

TEST_F(FileAttach, AreaThatWillNotOpen) {
  post_.area_id = "Q" + dir_.path();
  std::ostringstream out;
  ProcessorConsole console(out, false);
  EXPECT_EQ(PostFileAttach(post_, clock_, console), PostResult::AreaNotOpened);
  EXPECT_EQ(out.str(), "Unable to open msg base: Q" + dir_.path() + "\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(FileAttach, MissingDirectoryIsAFailedWrite) {
  // The area itself opens, so the absent directory shows up at the write and not as AreaNotOpened.
  post_.area_id = "F" + dir_.path() + "/absent";
  std::ostringstream out;
  ProcessorConsole console(out, false);
  EXPECT_EQ(PostFileAttach(post_, clock_, console), PostResult::WriteFailed);
}

// A letter after another letter becomes small, so SysOp gives Sysop. After a blank, apostrophe,
// hyphen, digit or the byte 0x84 it becomes a capital.
TEST(NameCapitals, OneCapitalAtTheStartOfEachWord) {
  const std::pair<std::string, std::string> cases[] = {
      {"SysOp", "Sysop"},
      {"Tolvane Transaction Manager", "Tolvane Transaction Manager"},
      {"TOLVANE TRANSACTION MANAGER", "Tolvane Transaction Manager"},
      {"joe o'brien-SMITH", "Joe O'Brien-Smith"},
      {"r2d2 x", "R2D2 X"},
      {"\x84hi", "\x84Hi"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NameCapitals(in), out) << in;
}

TEST(NetmailTexts, DateAndEvenSeconds) {
  EXPECT_EQ(NetmailDateText(Moment(1995, 1, 5, 0, 0, 0)), "01-05-95");
  EXPECT_EQ(NetmailDateText(Moment(2026, 12, 31, 0, 0, 0)), "12-31-26");
  EXPECT_EQ(NetmailTimeText(Moment(1995, 1, 5, 10, 15, 37)), "10:15:36");
  EXPECT_EQ(NetmailTimeText(Moment(1995, 1, 5, 9, 5, 8)), "09:05:08");
  // Odd seconds go down, never up, so 59 gives 58 and no minute is carried.
  EXPECT_EQ(NetmailTimeText(Moment(1995, 1, 5, 23, 59, 59)), "23:59:58");
}

}  // namespace
}  // namespace interbbs
