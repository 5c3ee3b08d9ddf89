// The clock on the top line: date and time drawn straight onto the screen, over whatever
// window is on top, each time it is called (the idle procedure while a key is awaited).
// Reads the date and time switches; keeps nothing; no errors.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/ui/palette.h"

// Date switch 1: " yy/mm/dd " at row 1, column 3. Time switch 1: " hh:mmAM " (12-hour) at
// row 1, column 70. Both white on magenta.
void CLOCK_();

namespace shell {
constexpr uint8_t ClockColour = rt::palette::Clock;
// The texts CLOCK_ shows: the date as yy/mm/dd, the time of day as hh:mmAM / hh:mmPM.
std::string clockDate(int32_t dayNumber);
std::string clockTime(int32_t hundredths);
}  // namespace shell
