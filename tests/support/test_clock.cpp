// test_clock.cpp: the module's clock in test programs that link it (in place of host/clock_*.cpp): a local time
// the test sets, with the Gregorian calendar's day arithmetic (days counted from 1970-01-01).
#include "tests/support/test_clock.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

LocalTime g_now = {2024, 2, 29, 12, 0, 0, 0};

// Days from 1970-01-01 to the date (years counted from March, so that 29 February ends a year).
std::int64_t DaysFromCivil(int year, int month, int day) {
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

void SetTestClock(const LocalTime& now) { g_now = now; }

LocalTime ReadLocalTime() { return g_now; }

std::int64_t CalendarSeconds() {
  return DaysFromCivil(g_now.year, g_now.month, g_now.day) * kSecondsPerDay + g_now.hour * 3600 +
         g_now.minute * 60 + g_now.second;
}

void LocalDateOf(std::int64_t seconds, int& year, int& month, int& day) {
  const std::int64_t days = (seconds >= 0 ? seconds : seconds - (kSecondsPerDay - 1)) / kSecondsPerDay;
  CivilFromDays(days, year, month, day);
}
