/*
 * Converts between calendar fields, packed 16-bit DOS words and counts of days or milliseconds,
 * for a system clock and a fake one. The fake clock keeps local wall time and monotonic time as
 * separate counters: AdvanceMs moves both, while Set changes the wall time alone. Both clocks
 * build their DateTime through FromTm.
 */
#include "host/clock.h"

#include <cerrno>
#include <ctime>

namespace host {

uint16_t PackDosDate(const DateTime& t) {
  // Seven bits hold the year, so those outside 1980 to 2107 are clamped to the nearer end.
  // 2024-03-15 packs as 44 << 9 | 3 << 5 | 15 = 22639.
  int year = t.year - 1980;
  if (year < 0) year = 0;
  if (year > 127) year = 127;
  return static_cast<uint16_t>((year << 9) | ((t.month & 0x0F) << 5) | (t.day & 0x1F));
}

uint16_t PackDosTime(const DateTime& t) {
  // Seconds are stored halved to fit five bits: 59 becomes 29 and unpacks as 58.
  return static_cast<uint16_t>(((t.hour & 0x1F) << 11) | ((t.minute & 0x3F) << 5) | ((t.second / 2) & 0x1F));
}

DateTime UnpackDos(uint16_t dos_date, uint16_t dos_time) {
  DateTime t;
  t.year = 1980 + (dos_date >> 9);
  t.month = (dos_date >> 5) & 0x0F;
  t.day = dos_date & 0x1F;
  t.hour = dos_time >> 11;
  t.minute = (dos_time >> 5) & 0x3F;
  t.second = (dos_time & 0x1F) * 2;
  return t;
}

namespace {

DateTime FromTm(const std::tm& tm, int hundredths) {
  DateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  // A leap second can arrive as 60 and is held at 59.
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  t.hundredths = hundredths;
  t.weekday = tm.tm_wday;
  return t;
}

}  // namespace

int64_t DayNumber(int year, int month, int day) {
  if (month < 1) month = 1;
  if (day < 1) day = 1;
  // Years start in March here, which puts the leap day last. 1970-01-01 gives y 1969, era 4, yoe
  // 369, doy 306 and doe 135080, so the result is 0.
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

DateTime SystemClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return FromTm(tm, static_cast<int>(ts.tv_nsec / 10000000));
}

uint64_t SystemClock::MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

int64_t SystemClock::WallMs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SystemClock::PauseMs(unsigned milliseconds) {
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // When a signal interrupts the sleep, nanosleep leaves the remaining time in ts, so the retry
  // sleeps only the rest.
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

FakeClock::FakeClock(const DateTime& start) { Set(start); }

void FakeClock::Set(const DateTime& t) {
  const int64_t days = DayNumber(t.year, t.month, t.day);
  epoch_ms_ = ((days * 24 + t.hour) * 60 + t.minute) * 60000 + t.second * 1000 + t.hundredths * 10;
}

DateTime FakeClock::Now() {
  time_t secs = static_cast<time_t>(epoch_ms_ / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);  // epoch_ms_ already holds local time
  return FromTm(tm, static_cast<int>((epoch_ms_ % 1000) / 10));
}

void FakeClock::PauseMs(unsigned milliseconds) {
  paused_ms_ += milliseconds;
  AdvanceMs(milliseconds);
}

void FakeClock::AdvanceMs(uint64_t milliseconds) {
  epoch_ms_ += static_cast<int64_t>(milliseconds);
  monotonic_ms_ += milliseconds;
}

}  // namespace host
