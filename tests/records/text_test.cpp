/*
 * Checks the text helpers against fixed results: name hashes, capitals, date and clock forms, and
 * headers of exactly 80 characters.
 */
#include "records/text.h"

#include <gtest/gtest.h>

namespace records {
namespace {

TEST(NameHash, KnownValues) {
  EXPECT_EQ(NameHash("abc"), 0xCADBBE3Du);
  // With no bytes the all-ones start value comes back as it is; standard CRC-32 would invert it to
  // 0.
  EXPECT_EQ(NameHash(""), 0xFFFFFFFFu);
  // Capitals before hashing: names that differ only in case share a hash.
  EXPECT_EQ(UserNameHash("ann smith"), UserNameHash("Ann Smith"));
  EXPECT_EQ(UserNameHash("ann smith"), NameHash("ANN SMITH"));
}

TEST(Capitals, OnlyAtoZChange) {
  // The neighbours of a-z and A-Z in ASCII, and the high byte 0x84, must stay.
  EXPECT_EQ(Capitals("joe-\x84z{}`@[ "), "JOE-\x84Z{}`@[ ");
}

TEST(DateTexts, Forms) {
  host::DateTime t;
  t.year = 1994;
  t.month = 1;
  t.day = 5;
  t.hour = 9;
  t.minute = 7;
  t.second = 45;
  EXPECT_EQ(DayMonthText(t), "05-Jan");
  EXPECT_EQ(ClockText(t), "09:07:45");
  // Month first here, unlike DayMonthText.
  EXPECT_EQ(MaintenanceDateText(t), "01-05-1994");
  t.month = 12;
  t.day = 31;
  EXPECT_EQ(DayMonthText(t), "31-Dec");
}

TEST(HeaderText, PadsAndCutsTo80) {
  EXPECT_EQ(HeaderText("ab"), "ab" + std::string(78, ' '));
  EXPECT_EQ(HeaderText(std::string(90, 'x')), std::string(80, 'x'));
}

}  // namespace
}  // namespace records
