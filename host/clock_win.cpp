// clock_win.cpp: the local clock on Win32 (GetLocalTime, the C runtime's 64-bit calendar), for the log's lines
// and day files.
#include "host/platform.h"

#include <windows.h>

#include <ctime>

LocalTime ReadLocalTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

std::int64_t CalendarSeconds() { return static_cast<std::int64_t>(_time64(nullptr)); }

void LocalDateOf(std::int64_t seconds, int& year, int& month, int& day) {
  const __time64_t t = static_cast<__time64_t>(seconds);
  tm local{};
  _localtime64_s(&local, &t);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}
