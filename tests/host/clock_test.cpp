/*
 * Checks the host's time arithmetic: a date and time go into two 16-bit DOS stamps and come back,
 * day numbers count from 1970, and a fake clock's pauses must show in both its calendar date and
 * its millisecond counts.
 */
#include "host/clock.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(DosStamps, PackAndUnpack) {
  DateTime t;
  t.year = 1994;
  t.month = 7;
  t.day = 4;
  t.hour = 23;
  t.minute = 59;
  t.second = 59;
  // 1994-1980 = 14: 0001110 0111 00100
  EXPECT_EQ(PackDosDate(t), 0x1CE4);
  // 23:59:58 (seconds halved): 10111 111011 11101
  EXPECT_EQ(PackDosTime(t), 0xBF7D);
  DateTime back = UnpackDos(0x1CE4, 0xBF7D);
  EXPECT_EQ(back.year, 1994);
  EXPECT_EQ(back.month, 7);
  EXPECT_EQ(back.day, 4);
  // An odd second is lost to the halving: 59 is stored as 29 and comes back as 58.
  EXPECT_EQ(back.second, 58);
}

TEST(DayNumber, DaysFrom1970AcrossLeapYearsCenturiesAndDamagedDates) {
  // 1980-01-01 is ten years of 365 days plus the leap days of 1972 and 1976: 3652.
  const struct {
    int year, month, day;
    int64_t days;
  } cases[] = {
      {1970, 1, 1, 0},      {1969, 12, 31, -1},   {1980, 1, 1, 3652},
      {2000, 2, 29, 11016}, {2000, 3, 1, 11017},  {2100, 3, 1, 47541},
      {2107, 12, 31, 50402}, {1600, 3, 1, -135080},
      // A packed date's month or day of 0 counts as 1.
      {1980, 0, 0, 3652},   {1980, 1, 0, 3652},   {1980, 0, 1, 3652},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
}

TEST(FakeClock, PausesAdvanceTimeWithoutSleeping) {
  DateTime start;
  start.year = 2026;
  start.month = 12;
  start.day = 31;
  start.hour = 23;
  start.minute = 59;
  start.second = 59;
  FakeClock clock(start);
  // 23:59:59 plus 1.4 s is 00:00:00.40, so this one pause must carry from the seconds up to the
  // year.
  clock.PauseMs(1400);
  DateTime now = clock.Now();
  EXPECT_EQ(now.year, 2027);
  EXPECT_EQ(now.month, 1);
  EXPECT_EQ(now.day, 1);
  EXPECT_EQ(now.second, 0);
  EXPECT_EQ(now.hundredths, 40);
  EXPECT_EQ(now.weekday, 5);  // 2027-01-01 is a Friday
  EXPECT_EQ(clock.total_paused_ms(), 1400u);
  EXPECT_EQ(clock.MonotonicMs(), 1400u);
}

}  // namespace
}  // namespace host
