// Dates and time. Dates are day numbers: day 1 is January 1, 1801, so every date the
// system meets is positive and 0 means "no date". Tests may fix the clock.
#pragma once
#include <cstdint>
#include <string>

namespace rt {

struct CivilDate {
  int year, month, day;
};

// Dates from 1801-01-01 (day 1) to 9999-12-31 are real dates; the calendar is Gregorian.
int32_t dayNumber(int year, int month, int day);  // 0 when the date is not a real date
CivilDate civilDate(int32_t dayNumber);           // {0,0,0} for day numbers out of range
[[nodiscard]] bool validDate(int year, int month, int day);

// Today as a day number, and the time of day in hundredths of a second since midnight.
int32_t today();
int32_t clockHundredths();

// Fixes today and the clock for tests (a day number below 1 goes back to the real clock).
// The clock then stands still at `hundredths`.
void setFixedClock(int32_t day, int32_t hundredths);

// Random integer from low to high inclusive.
int32_t randomBetween(int32_t low, int32_t high);

}  // namespace rt
