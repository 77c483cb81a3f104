// clock_posix.cpp: the local clock on POSIX (clock_gettime, localtime_r), for the log's lines and day files.
#include "host/platform.h"

#include <time.h>

LocalTime ReadLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000)};
}

std::int64_t CalendarSeconds() { return static_cast<std::int64_t>(time(nullptr)); }

void LocalDateOf(std::int64_t seconds, int& year, int& month, int& day) {
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&t, &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}
