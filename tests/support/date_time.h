#pragma once
// Moment: a calendar date and time for a fake clock or a record's stamp,
// the fields not given 0.

#include "host/clock.h"

namespace testing_support {

inline host::DateTime Moment(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  host::DateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

}  // namespace testing_support
