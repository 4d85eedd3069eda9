/*
 * Feeds MinutesToCharge scripted clock readings and checks the whole minutes charged at each. The
 * function remembers how far it has charged in an optional owned by the caller, so one run must
 * pass the same variable at every tick.
 */
#include "door/rules/minute_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace door {
namespace {

// Milliseconds of a clock: 2026-01-05 23:58:30 UTC is 1767657510000.
constexpr int64_t kLateEvening = 1767657510000;
constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;

// Each case: the clock at every tick of a run, and the minutes each tick
// charges.
TEST(MinutesToCharge, WholeMinutesOfTheClocksOwnTimeWithTheRestCarried) {
  struct Case {
    const char* what;
    std::vector<int64_t> ticks;
    std::vector<int64_t> charged;
  };
  // The start is 90 seconds before midnight UTC, so t + 2 minutes already falls on the next day.
  // In the carried case, the tick at 90 seconds charges one minute and leaves 30 seconds over; at
  // 150 seconds these complete another.
  const int64_t t = kLateEvening;
  const Case cases[] = {
      {"the first tick charges one minute at once", {t}, {1}},
      {"ticks within the first minute charge nothing more", {t, t + 70, t + 59 * kSecond}, {1, 0, 0}},
      {"a minute after the first tick, one more", {t, t + kMinute}, {1, 1}},
      {"a silence of 17 minutes costs 17", {t, t + 17 * kMinute + 30 * kSecond}, {1, 17}},
      {"the rest of a minute is carried", {t, t + 90 * kSecond, t + 150 * kSecond}, {1, 1, 1}},
      {"midnight changes nothing", {t, t + kMinute, t + 2 * kMinute, t + 3 * kMinute}, {1, 1, 1, 1}},
      {"a clock set back charges nothing and counts from there",
       {t, t - 30 * kMinute, t - 30 * kMinute + 59 * kSecond, t - 29 * kMinute},
       {1, 0, 0, 1}},
      {"set back by a second, the minute is counted from the new time",
       {t, t + 50 * kSecond, t + 49 * kSecond, t + 109 * kSecond},
       {1, 0, 0, 1}},
      {"a clock set forward charges the minutes it passed", {t, t + 60 * kMinute}, {1, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empty means nothing was charged yet, which makes the first tick cost a minute.
    std::optional<int64_t> charged_up_to;
    std::vector<int64_t> charged;
    for (int64_t now : c.ticks) charged.push_back(MinutesToCharge(charged_up_to, now));
    EXPECT_EQ(charged, c.charged);
  }
}

}  // namespace
}  // namespace door
