/*
 * Checks how typed text becomes a 16-bit number or a clamped percentage, and how numbers become
 * text again. Tables of cases cover blanks, signs, hexadecimal, bad characters and overflow. Text
 * that is not a number gives 0, while numbers above a word are cut to it.
 */
#include "setup/number_text.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

TEST(NumberText, TextToWord) {
  struct Case {
    const char* text;
    uint16_t word;
  };
  const Case cases[] = {
      {"42", 42},         {" 42", 42},       {"   42", 42},     {"42 ", 0},      {"", 0},
      {" ", 0},           {"$1F", 31},       {"$1f", 31},       {"$", 0},        {"-$1", 65535},
      {"70000", 4464},    {"99999", 34463},  {"-1", 65535},     {"+7", 7},       {"-", 0},
      {"+", 0},           {"abc", 0},        {"1a", 0},         {"4 2", 0},      {"65535", 65535},
      {"65536", 0},       {"2147483647", 65535}, {"2147483648", 0}, {"-2147483647", 1},
      {"$FFFFFFFF", 65535}, {"$100000000", 0}, {"$0000000012", 18}, {"--5", 0},  {"- 5", 0},
      {"0", 0},           {"00017", 17},     {"$g", 0},
  };
  // Larger numbers keep their low 16 bits: 70000 - 65536 = 4464. Leading blanks are accepted, but
  // a trailing one makes the whole text 0.
  for (const auto& c : cases) EXPECT_EQ(NumberValue(c.text), c.word) << '"' << c.text << '"';
}

TEST(NumberText, WordToText) {
  EXPECT_EQ(NumberText(0), "0");
  EXPECT_EQ(NumberText(34463), "34463");
  EXPECT_EQ(NumberText(65535), "65535");
  EXPECT_EQ(NumberText(NumberValue("99999")), "34463");
  EXPECT_EQ(SignedNumberText(-5), "-5");
  EXPECT_EQ(SignedNumberText(100), "100");
  EXPECT_EQ(SignedNumberText(-32768), "-32768");
}

TEST(NumberText, PercentBoxClamps) {
  struct Case {
    const char* text;
    int16_t old_value;
    int16_t stored;
  };
  const Case cases[] = {
      {"-250", 0, -100}, {"150", 0, 100}, {"-5", 0, -5},  {"100", 3, 100}, {"-100", 3, -100},
      {"", 17, 17},      {"abc", 17, 0},  {"40000", 0, 100}, {"-", 9, 0},  {"0", 9, 0},
  };
  // Empty text keeps the old value, but "abc" stores 0. 40000 must be clamped before it is
  // narrowed, since as a signed word it is negative and would end at -100.
  for (const auto& c : cases) EXPECT_EQ(PercentValue(c.text, c.old_value), c.stored) << '"' << c.text << '"';
}

}  // namespace
}  // namespace setup
