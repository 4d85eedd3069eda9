#pragma once
// The clock: local date and time, their packed DOS form, and pauses.
// Production code uses SystemClock; tests pass a FakeClock so nothing sleeps.

#include <cstdint>

namespace host {

struct DateTime {
  int year = 1980;    // four digits
  int month = 1;      // 1..12
  int day = 1;        // 1..31
  int hour = 0;       // 0..23
  int minute = 0;     // 0..59
  int second = 0;     // 0..59
  int hundredths = 0; // 0..99
  int weekday = 0;    // 0 Sunday .. 6 Saturday
};

// PackDosDate / PackDosTime: the FAT forms. Date: bits 15-9 year-1980,
// 8-5 month, 4-0 day. Time: bits 15-11 hour, 10-5 minute, 4-0 seconds/2.
uint16_t PackDosDate(const DateTime& t);
uint16_t PackDosTime(const DateTime& t);
DateTime UnpackDos(uint16_t dos_date, uint16_t dos_time);

// DayNumber: days from 1970-01-01 to a date of the proleptic Gregorian
// calendar; the difference of two is the days between them. A month or day
// below 1 (a damaged packed date) counts as 1.
int64_t DayNumber(int year, int month, int day);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() = 0;
  // Milliseconds from an arbitrary start that never goes back.
  virtual uint64_t MonotonicMs() = 0;
  // WallMs: the clock's own time, milliseconds since 1970-01-01 as the
  // system counts them: neither midnight nor a change of daylight saving
  // time moves it, but it goes back when the clock is set back.
  virtual int64_t WallMs() = 0;
  virtual void PauseMs(unsigned milliseconds) = 0;
};

class SystemClock final : public Clock {
 public:
  DateTime Now() override;
  uint64_t MonotonicMs() override;
  int64_t WallMs() override;
  void PauseMs(unsigned milliseconds) override;
};

// FakeClock: time stands still until a test or a pause moves it.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(const DateTime& start);
  DateTime Now() override;
  uint64_t MonotonicMs() override { return monotonic_ms_; }
  // The fake clock's own time is the local time it shows.
  int64_t WallMs() override { return epoch_ms_; }
  void PauseMs(unsigned milliseconds) override;
  void Set(const DateTime& t);
  void AdvanceMs(uint64_t milliseconds);
  uint64_t total_paused_ms() const { return paused_ms_; }

 private:
  int64_t epoch_ms_;  // local time as milliseconds since 1970-01-01
  uint64_t monotonic_ms_ = 0;
  uint64_t paused_ms_ = 0;
};

}  // namespace host
