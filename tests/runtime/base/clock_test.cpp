/*
 * Checks the day count, the clock that can be pinned and the random range. Dates go to day numbers
 * through dayNumber and back through civilDate, with 1 January 1801 as day 1, so 0 is free to mean
 * no date. The fixed clock is state shared by the whole program, so the test that sets it also has
 * to release it.
 */
#include "runtime/base/clock.h"

#include <gtest/gtest.h>

#include <set>

namespace rt {
namespace {

TEST(DayNumber, AnchorsOfTheCalendar) {
  struct Row {
    const char* id;
    int y, m, d;
    int32_t n;
  };
  const Row rows[] = {
      {"origin", 1801, 1, 1, 1},
      {"second-day", 1801, 1, 2, 2},
      {"second-year", 1802, 1, 1, 366},
      {"first-leap-day", 1804, 2, 29, 365 * 3 + 31 + 29},
      {"end-of-1899", 1899, 12, 31, 99 * 365 + 24},  // 24 leap days, 1804 to 1896
      {"mid-range", 1992, 1, 15, 69776},
      {"end-of-range", 2199, 12, 31, 145732},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(dayNumber(r.y, r.m, r.d), r.n);
  }
  EXPECT_EQ(dayNumber(1900, 3, 1) - dayNumber(1900, 2, 28), 1);  // 1900 has no Feb 29
  EXPECT_EQ(dayNumber(2000, 3, 1) - dayNumber(2000, 2, 28), 2);  // 2000 has one
  EXPECT_EQ(dayNumber(2001, 1, 1) - dayNumber(2000, 1, 1), 366);
}

TEST(DayNumber, RoundTripsEveryDayFrom1801To2199) {
  const int32_t last = dayNumber(2199, 12, 31);
  // A rejected date gives 0, which would leave the loop below with no days to walk.
  ASSERT_GT(last, 0);
  CivilDate prev = civilDate(1);
  ASSERT_EQ(prev.year, 1801);
  // Day 1 is already in prev, so the walk starts at 2. As each day must follow the one before and
  // the last must be 31 December 2199, none can be skipped or repeated.
  for (int32_t n = 2; n <= last; ++n) {
    const CivilDate c = civilDate(n);
    ASSERT_EQ(dayNumber(c.year, c.month, c.day), n) << c.year << "-" << c.month << "-" << c.day;
    // Each day follows the one before: the next day of the month, or the 1st of the next.
    const bool nextDay = c.year == prev.year && c.month == prev.month && c.day == prev.day + 1;
    const bool nextMonth = c.day == 1 && ((c.month == prev.month + 1 && c.year == prev.year) ||
                                          (c.month == 1 && prev.month == 12 && c.year == prev.year + 1));
    ASSERT_TRUE(nextDay || nextMonth) << n;
    ASSERT_TRUE(validDate(c.year, c.month, c.day)) << n;
    if (nextMonth) {
      ASSERT_FALSE(validDate(prev.year, prev.month, prev.day + 1)) << n;  // the month was full
    }
    prev = c;
  }
  EXPECT_EQ(prev.year, 2199);
  EXPECT_EQ(prev.month, 12);
  EXPECT_EQ(prev.day, 31);
}

TEST(DayNumber, InvalidDatesAndNumbers) {
  struct Row {
    const char* id;
    int y, m, d;
    bool valid;
  };
  const Row rows[] = {
      {"feb-29-leap", 1992, 2, 29, true},  {"feb-29-common", 1993, 2, 29, false},
      {"feb-29-1900", 1900, 2, 29, false}, {"feb-29-2000", 2000, 2, 29, true},
      {"feb-30", 1992, 2, 30, false},      {"apr-31", 1992, 4, 31, false},
      {"month-13", 1992, 13, 1, false},    {"month-0", 1992, 0, 1, false},
      {"day-0", 1992, 1, 0, false},        {"before-origin", 1800, 12, 31, false},
      {"dec-31", 2199, 12, 31, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(validDate(r.y, r.m, r.d), r.valid);
    // The number is 0 exactly when validDate refuses the date.
    EXPECT_EQ(dayNumber(r.y, r.m, r.d) != 0, r.valid);
  }
  for (int32_t n : {0, -1, -100000}) {
    const CivilDate c = civilDate(n);
    EXPECT_EQ(c.year, 0);
    EXPECT_EQ(c.month, 0);
    EXPECT_EQ(c.day, 0);
  }
}

TEST(Clock, FixedClockStandsStillUntilReleased) {
  const int32_t day = dayNumber(1992, 1, 15);
  // Time of day counts in hundredths of a second, 360000 to the hour and 6000 to the minute: this
  // is 12:30, or 4500000.
  setFixedClock(day, 12 * 360000 + 30 * 6000);
  EXPECT_EQ(today(), day);
  EXPECT_EQ(clockHundredths(), 12 * 360000 + 30 * 6000);
  // Day 0 releases the clock; without this, later tests in the same run would still see 1992.
  setFixedClock(0, 0);
  // Holds only on a machine whose own date is past 1 January 2020.
  EXPECT_GT(today(), dayNumber(2020, 1, 1));
  const int32_t now = clockHundredths();
  EXPECT_GE(now, 0);
  EXPECT_LT(now, 24 * 360000);
}

TEST(Random, StaysWithinBoundsAndReachesBothEnds) {
  std::set<int32_t> seen;
  // With 2000 draws from four values, an even generator practically cannot miss one, so the size
  // check below is steady.
  for (int i = 0; i < 2000; ++i) {
    const int32_t v = randomBetween(1, 4);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 4);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(randomBetween(7, 7), 7);
  // Bounds given in the wrong order still span the same range.
  const int32_t swapped = randomBetween(999999, 100000);
  EXPECT_GE(swapped, 100000);
  EXPECT_LE(swapped, 999999);
}

}  // namespace
}  // namespace rt
