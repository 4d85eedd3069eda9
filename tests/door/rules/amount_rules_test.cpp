/*
 * Checks the steps between an amount as typed and a balance as stored. AmountValue turns the text
 * into a signed 64-bit number, JudgeAmount weighs that number against the room left, and
 * CutBalance holds a result to what 16 bits can store. The wide type in the middle matters, since
 * an entry of 70000 must reach the judgement uncut.
 */
#include "door/rules/amount_rules.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace door {
namespace {

// A room of 0 still gets a field one digit wide, so there is space to type the 0. The last row is
// the largest 32-bit value, ten digits long.
TEST(AmountFieldWidth, DigitsOfTheRoom) {
  const std::pair<uint32_t, int> cases[] = {
      {0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {120, 3}, {999, 3},
      {12000, 5}, {65535, 5}, {100000, 6}, {85850850, 8}, {4294967295u, 10},
  };
  for (auto [room, width] : cases) EXPECT_EQ(AmountFieldWidth(room), width) << room;
}

TEST(AmountValue, ReadsTheWholeTextAsADecimalNumber) {
  const std::pair<std::string, int64_t> cases[] = {
      {"25", 25},
      {"010", 10},       // leading zeros are just digits
      {"+5", 5},
      {"-5", -5},
      {" 7", 7},         // leading blanks are skipped
      {"   120", 120},
      {"  -3", -3},
      {"70000", 70000},  // never cut to 16 bits
      {"65536", 65536},
      {"0", 0},
      {"-0", 0},
      // Not numbers: each counts as 0.
      {"", 0},
      {"   ", 0},
      {"+", 0},
      {"-", 0},
      {"5abc", 0},
      {"abc", 0},
      {"7 ", 0},         // a trailing blank spoils it
      {"1 2", 0},
      {"- 5", 0},        // no blank between sign and digits
      {"+-5", 0},
      {"$10", 0},        // decimal entry only
      {"1.5", 0},
      {"\t5", 0},
  };
  for (const auto& [typed, value] : cases) EXPECT_EQ(AmountValue(typed), value) << '"' << typed << '"';
}

// The lower end stops at -kMax, one above the smallest 64-bit value, so a result can be negated
// without overflow. The last check carries a saturated amount on into the judgement, where it is
// refused like other amounts above the room.
TEST(AmountValue, HugeNumbersSaturateInsteadOfOverflowing) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(AmountValue("9223372036854775807"), kMax);
  EXPECT_EQ(AmountValue("99999999999999999999999"), kMax);
  EXPECT_EQ(AmountValue("-99999999999999999999999"), -kMax);
  EXPECT_EQ(JudgeAmount(AmountValue("99999999999999999999999"), 65535), AmountVerdict::Refused);
}

// Zero is decided before the room is looked at: 0 in a room of 0 is Nothing, while 1 in the same
// room is Refused. An amount equal to the room is still accepted.
TEST(JudgeAmount, Table) {
  struct Case {
    int64_t value;
    uint32_t room;
    AmountVerdict verdict;
  };
  const Case cases[] = {
      {0, 0, AmountVerdict::Nothing},
      {0, 100, AmountVerdict::Nothing},
      {1, 100, AmountVerdict::Accepted},
      {100, 100, AmountVerdict::Accepted},
      {101, 100, AmountVerdict::Refused},
      {1, 0, AmountVerdict::Refused},
      {-1, 100, AmountVerdict::Refused},
      {-100, 100, AmountVerdict::Refused},
      {70000, 65535, AmountVerdict::Refused},
      {65535, 65535, AmountVerdict::Accepted},
      {3000, 85850850, AmountVerdict::Accepted},  // rooms wider than 16 bits
  };
  for (const Case& c : cases) EXPECT_EQ(JudgeAmount(c.value, c.room), c.verdict) << c.value << " in " << c.room;
}

// Out-of-range results stop at the nearest end instead of wrapping: 65536 becomes 65535, where a
// plain 16-bit cast would give 0.
TEST(CutBalance, HeldTo16Bits) {
  EXPECT_EQ(CutBalance(-1), 0);
  EXPECT_EQ(CutBalance(-70000), 0);
  EXPECT_EQ(CutBalance(0), 0);
  EXPECT_EQ(CutBalance(1234), 1234);
  EXPECT_EQ(CutBalance(65535), 65535);
  EXPECT_EQ(CutBalance(65536), 65535);
  EXPECT_EQ(CutBalance(131070), 65535);
}

}  // namespace
}  // namespace door
