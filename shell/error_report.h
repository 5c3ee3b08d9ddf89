// The report of an unexpected file error: an entry appended to ERROR.LOG and a red warning
// window until a key is pressed. Keeps nothing between calls; never stops the program; a
// log that cannot be written loses the entry silently, the window is shown all the same.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// After a file operation: when it failed, logs it and shows the warning until a key is
// pressed; when it succeeded, does nothing. `location` names the place of the call (up to
// 25 characters; 15 are logged). The runtime's error state is the same afterwards.
void CHKERR(std::string_view location = {});

namespace shell {

constexpr const char* ErrorLogName = "ERROR.LOG";

// One ERROR.LOG entry, 70 bytes, no line end (entries follow one another):
//   offset  size  content
//        0     8  date of the report, yy/mm/dd
//        8     5  time of the report, hh:mm (24-hour)
//       13     2  error code, 16-bit signed, low byte first
//       15    40  error text, blank-padded
//       55    15  location, blank-padded, cut to 15
constexpr size_t ErrorLogEntrySize = 70;
using ErrorLogEntry = std::array<uint8_t, ErrorLogEntrySize>;

ErrorLogEntry makeErrorLogEntry(int32_t dayNumber, int32_t hundredths, int16_t code, std::string_view text,
                                std::string_view location);

}  // namespace shell
