#pragma once
// Moment: a calendar date and time for a fake clock or a record's stamp,
// the fields not given 0.

#include <ctime>
#include <string>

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

// TodayText: today on the real clock as MM-DD-YYYY, the way the
// configuration keeps LastMaintenanceDate (a board whose door must not run
// its daily maintenance).
inline std::string TodayText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

}  // namespace testing_support
