#include "records/journal_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/fixture.h"
#include "support/temp_dir.h"

namespace {

using records::JournalStep;
using records::JournalStepKind;
using records_test::Fixture;
using testing_support::Hex;

// A journal of two steps, written out by hand: record 2 of "/b/u" (bytes
// 4..5, no lock of its own) from 22 22 to 77 77, and "/b/r" created with
// "RET". Its checksum is appended by Sealed.
Fixture Body() {
  Fixture f;
  f.text("TOLVJNL1").hex("02 00 00 00");
  f.hex("01 00 04 00").text("/b/u").hex("04 00 00 00 00 00 00 00  02 00 00 00 22 22  02 00 00 00 77 77");
  f.hex("03 00 04 00").text("/b/r").hex("00 00 00 00 00 00 00 00  00 00 00 00  03 00 00 00").text("RET");
  return f;
}

std::vector<uint8_t> Sealed(std::vector<uint8_t> body) {
  const uint32_t sum = records::JournalChecksum(body);
  for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(sum >> (8 * i)));
  return body;
}

std::vector<JournalStep> Steps() {
  JournalStep set;
  set.kind = JournalStepKind::SetRecord;
  set.path = "/b/u";
  set.position = 4;
  set.before = Hex("22 22");
  set.bytes = Hex("77 77");
  JournalStep create;
  create.kind = JournalStepKind::CreateFile;
  create.path = "/b/r";
  create.bytes = Hex("52 45 54");
  return {set, create};
}

// The bytes on disk are the layout's: what a journal left by any earlier
// build holds is read, and what this one writes is the same.
TEST(JournalFormatTest, EncodesAndDecodesTheLayoutWrittenByHand) {
  const std::vector<uint8_t> bytes = Sealed(Body().bytes());
  EXPECT_EQ(records::EncodeJournal(Steps()), bytes);
  const auto steps = records::DecodeJournal(bytes);
  ASSERT_TRUE(steps);
  EXPECT_EQ(*steps, Steps());
  // The checksum is the name hash's CRC-32 (no final inversion).
  EXPECT_EQ(records::JournalChecksum(Hex("61 62 63")), 0xCADBBE3Du);
}

// A journal that is anything but whole is never taken for one, even with a
// checksum that fits it.
TEST(JournalFormatTest, RefusesWhatNoJournalHolds) {
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
  };
  auto with = [](size_t at, std::vector<uint8_t> patch) {
    std::vector<uint8_t> body = Body().bytes();
    std::copy(patch.begin(), patch.end(), body.begin() + static_cast<std::ptrdiff_t>(at));
    return body;
  };
  std::vector<uint8_t> longer = Body().bytes();
  longer.push_back(0);
  const Case cases[] = {
      {"another magic", with(7, Hex("32"))},
      {"a kind of 0", with(12, Hex("00"))},
      {"a kind of 5", with(12, Hex("05"))},
      {"a lock of 2", with(13, Hex("02"))},
      {"a relative path", with(16, Hex("62"))},
      {"a NUL in the path", with(17, Hex("00"))},
      {"a path running past the end", with(14, Hex("ff ff"))},
      {"more steps than there are", with(8, Hex("03"))},
      {"more steps than a journal holds", with(8, Hex("01 10 00 00"))},
      {"a block larger than a journal holds", with(28, Hex("01 00 00 01"))},
      {"bytes after the last step", longer},
      {"only the magic", Fixture().text("TOLVJNL1").bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(records::DecodeJournal(Sealed(c.body)));
  }
  // The whole journal with its last byte changed fails the checksum.
  std::vector<uint8_t> bytes = Sealed(Body().bytes());
  bytes.back() ^= 0x01;
  EXPECT_FALSE(records::DecodeJournal(bytes));
  EXPECT_FALSE(records::DecodeJournal({}));
}

}  // namespace
