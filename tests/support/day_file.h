// day_file.h: the name of the log's day file for a date, worked out in this one place for every test
// ("Lumoralog", the date as YYYYMMDD, ".txt"), and for today's date by the module's clock.
#pragma once

#include <cstdint>
#include <string>

std::string DayFileName(int year, int month, int day);

// The day file of the local date of an instant (seconds since 1970, as CalendarSeconds counts them).
std::string DayFileNameOf(std::int64_t calendarSeconds);

// Today's day file, by the same reading of the clock the log takes for its lines (ReadLocalTime).
std::string TodaysDayFileName();
