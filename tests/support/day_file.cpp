// day_file.cpp: the day file's name for a date, and today's, for the tests.
#include "tests/support/day_file.h"

#include <cstdio>

#include "host/platform.h"

std::string DayFileName(int year, int month, int day) {
  char name[32];
  std::snprintf(name, sizeof name, "Lumoralog%04d%02d%02d.txt", year, month, day);
  return name;
}

std::string DayFileNameOf(std::int64_t calendarSeconds) {
  int year, month, day;
  LocalDateOf(calendarSeconds, year, month, day);
  return DayFileName(year, month, day);
}

std::string TodaysDayFileName() {
  const LocalTime now = ReadLocalTime();
  return DayFileName(now.year, now.month, now.day);
}
