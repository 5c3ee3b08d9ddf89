/*
 * Turns a day number and a count of hundredths of a second into short texts and draws each on row
 * 1 when its switch is exactly 1.
 */
#include "shell/clock_proc.h"

#include <cstdio>

#include "runtime/base/clock.h"
#include "runtime/term/screen.h"
#include "shell/globals.h"

namespace shell {

std::string clockDate(int32_t dayNumber) {
  rt::CivilDate d = rt::civilDate(dayNumber);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", d.year % 100, d.month, d.day);
  return text;
}

std::string clockTime(int32_t hundredths) {
  // 6000 hundredths make a minute, and the remainder wraps at 1440 minutes: 4710000 gives minute
  // 785, hour 13, shown as 01:05PM.
  int minutes = (hundredths / 6000) % (24 * 60);
  int hour = minutes / 60;
  int hour12 = hour % 12 == 0 ? 12 : hour % 12;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d%s", hour12, minutes % 60, hour < 12 ? "AM" : "PM");
  return text;
}

}  // namespace shell

void CLOCK_() {
  if (g::DateSwitch == 1) rt::screen().put(1, 3, " " + shell::clockDate(rt::today()) + " ", shell::ClockColour);
  if (g::TimeSwitch == 1)
    rt::screen().put(1, 70, " " + shell::clockTime(rt::clockHundredths()) + " ", shell::ClockColour);
}
