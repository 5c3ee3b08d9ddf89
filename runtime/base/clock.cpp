// Day numbers over the proleptic Gregorian calendar, the local clock, and the random source.
// The real clock can be replaced by a fixed one so that tests see the same day every run.
#include "runtime/base/clock.h"

#include <ctime>
#include <random>
#include <utility>

namespace rt {
namespace {

// Days since 1970-01-01 of a civil date (valid for every Gregorian date).
constexpr int64_t daysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
  return {y, m, d};
}

// Day 1 is 1801-01-01.
// A compile-time constant, so day numbers are right even in other files' static initialisers.
constexpr int64_t kOrigin = daysFromCivil(1801, 1, 1) - 1;

constexpr int kFirstYear = 1801, kLastYear = 9999;

int32_t g_fixedDay = 0;
int32_t g_fixedHundredths = 0;

std::tm localNow(long& nanoseconds) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  nanoseconds = ts.tv_nsec;
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return tm;
}

}  // namespace

bool validDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

int32_t dayNumber(int year, int month, int day) {
  if (!validDate(year, month, day)) return 0;
  return static_cast<int32_t>(daysFromCivil(year, month, day) - kOrigin);
}

CivilDate civilDate(int32_t n) {
  if (n < 1 || n > dayNumber(kLastYear, 12, 31)) return {0, 0, 0};
  return civilFromDays(n + kOrigin);
}

int32_t today() {
  if (g_fixedDay > 0) return g_fixedDay;
  long ns = 0;
  const std::tm tm = localNow(ns);
  return dayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int32_t clockHundredths() {
  if (g_fixedDay > 0) return g_fixedHundredths;
  long ns = 0;
  const std::tm tm = localNow(ns);
  return static_cast<int32_t>(((tm.tm_hour * 60 + tm.tm_min) * 60 + tm.tm_sec) * 100 + ns / 10'000'000);
}

void setFixedClock(int32_t day, int32_t hundredths) {
  g_fixedDay = day > 0 ? day : 0;
  g_fixedHundredths = hundredths;
}

int32_t randomBetween(int32_t low, int32_t high) {
  static std::mt19937 engine{std::random_device{}()};
  if (low > high) std::swap(low, high);
  return std::uniform_int_distribution<int32_t>(low, high)(engine);
}

}  // namespace rt
