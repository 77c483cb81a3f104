// test_clock.h: a clock of literal dates for test programs, linked in place of host/clock_*.cpp: the log's lines,
// day files and pruning then read the local time a test sets, on any machine and in any time zone.
#pragma once

#include "host/platform.h"

// Sets the local time that ReadLocalTime gives and that CalendarSeconds counts from. Its calendar is the
// Gregorian one without time zones or leap seconds: a day is 86,400 seconds, 29 February comes every fourth year
// except in centuries not divisible by 400. Until a test sets it: 2024-02-29 12:00:00.000.
void SetTestClock(const LocalTime& now);
