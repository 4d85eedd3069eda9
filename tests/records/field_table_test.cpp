#include "records/field_table.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fixture.h"

namespace records {
namespace {

using records_test::Fixture;
using records_test::Vec;

// A record with one member of every kind, two of them in a base.
struct SampleBase {
  uint16_t Count = 0;
  int16_t Delta = 0;
};

struct Sample : SampleBase {
  static constexpr size_t kSize = 26;
  using Bytes = std::array<uint8_t, kSize>;

  std::array<uint8_t, 3> Reserved{};
  uint8_t Flag = 0;
  uint32_t Hash = 0;
  int32_t Level = 0;
  CountedString<4> Name;
  std::array<CountedString<1>, 2> Marks;
  uint8_t Colour = 0;
};

inline constexpr FieldTable kSampleFields{
    "Sample", Sample::kSize,
    Field{0, 3, kBytes, &Sample::Reserved},
    Field{3, 2, kU16, &Sample::Count},
    Field{5, 2, kI16, &Sample::Delta},
    Field{7, 1, kBoolean, &Sample::Flag},
    Field{8, 4, kU32, &Sample::Hash},
    Field{12, 4, kI32, &Sample::Level},
    Field{16, 5, kCounted, &Sample::Name},
    Field{21, 4, kCounted, &Sample::Marks},
    Field{25, 1, kU8, &Sample::Colour},
};
static_assert(kSampleFields.Sound());
static_assert(kSampleFields.OffsetOf(&Sample::Delta) == 5 && kSampleFields.OffsetOf(&Sample::Marks) == 21);

// Each table breaks the layout in one way.
static_assert(!FieldTable{"gap", 5, Field{0, 2, kU16, &Sample::Count}, Field{3, 2, kI16, &Sample::Delta}}.Sound());
static_assert(!FieldTable{"overlap", 3, Field{0, 2, kU16, &Sample::Count}, Field{1, 2, kI16, &Sample::Delta}}.Sound());
static_assert(!FieldTable{"late start", 3, Field{1, 2, kU16, &Sample::Count}}.Sound());
static_assert(!FieldTable{"short of its size", 5, Field{0, 2, kU16, &Sample::Count}, Field{2, 2, kI16, &Sample::Delta}}
                   .Sound());
static_assert(!FieldTable{"past its size", 3, Field{0, 2, kU16, &Sample::Count}, Field{2, 2, kI16, &Sample::Delta}}
                   .Sound());
static_assert(!FieldTable{"size not the member's", 4, Field{0, 4, kCounted, &Sample::Name}}.Sound());
static_assert(!FieldTable{"signed member read unsigned", 2, Field{0, 2, kU16, &Sample::Delta}}.Sound());
static_assert(!FieldTable{"unsigned member read signed", 4, Field{0, 4, kI32, &Sample::Hash}}.Sound());
static_assert(!FieldTable{"number read as bytes", 1, Field{0, 1, kBytes, &Sample::Colour}}.Sound());
static_assert(!FieldTable{"a member twice", 4, Field{0, 2, kU16, &Sample::Count}, Field{2, 2, kU16, &Sample::Count}}
                   .Sound());
static_assert(FieldTable{"byte read as a boolean", 1, Field{0, 1, kBoolean, &Sample::Colour}}.Sound());

// Every kind in little-endian order, and nothing repaired: a boolean of 2,
// a length byte beyond its capacity and the bytes after a text all survive.
TEST(FieldTable, EveryKindByteForByteAndKeptAsStored) {
  Fixture f;
  f.hex("aa bb cc");        //  0 Reserved
  f.hex("34 12");           //  3 Count 0x1234
  f.hex("fe ff");           //  5 Delta -2
  f.hex("02");              //  7 Flag 2
  f.hex("78 56 34 12");     //  8 Hash 0x12345678
  f.hex("ff ff ff 7f");     // 12 Level 2147483647
  f.hex("09 41 6e 6e 21");  // 16 Name: length 9 of 4, "Ann!"
  f.hex("01 58 00 59");     // 21 Marks "X", then length 0 with a "Y" after it
  f.hex("1f");              // 25 Colour
  ASSERT_EQ(f.size(), 26u);

  Sample s = kSampleFields.Decode<Sample>(f.bytes());
  EXPECT_EQ(s.Reserved, (std::array<uint8_t, 3>{0xaa, 0xbb, 0xcc}));
  EXPECT_EQ(s.Count, 0x1234);
  EXPECT_EQ(s.Delta, -2);
  EXPECT_EQ(s.Flag, 2);
  EXPECT_EQ(s.Hash, 0x12345678u);
  EXPECT_EQ(s.Level, 2147483647);
  EXPECT_EQ(s.Name.str(), "Ann!");
  EXPECT_EQ(s.Marks[0].str(), "X");
  EXPECT_EQ(s.Marks[1].str(), "");
  EXPECT_EQ(s.Colour, 0x1f);
  EXPECT_EQ(Vec(kSampleFields.Encode(s)), f.bytes());
}

TEST(FieldTable, DecodeTakesExactlyTheRecordsSize) {
  for (size_t size : {size_t{0}, size_t{25}, size_t{27}}) {
    std::vector<uint8_t> bytes(size);
    EXPECT_THROW(kSampleFields.Decode<Sample>(bytes), std::logic_error) << size;
  }
}

}  // namespace
}  // namespace records
