// ERROR.LOG, the log of unexpected errors: the program appends to it (shell/error_report.h)
// and the data tool reads it (hwdata errors). One entry is 70 bytes, with no line end; the
// entries follow one another, the newest last.
//   offset  size  content
//        0     8  date of the report, yy/mm/dd
//        8     5  time of the report, hh:mm (24-hour)
//       13     2  error code, 16-bit signed, low byte first
//       15    40  error text, blank-padded (code page 437)
//       55    15  location, blank-padded, cut to 15
#pragma once
#include <cstddef>

namespace data {

constexpr const char* ErrorLogName = "ERROR.LOG";
constexpr std::size_t ErrorLogEntrySize = 70;

struct ErrorLogField {
  std::size_t offset, size;
};
constexpr ErrorLogField ErrorLogDate{0, 8}, ErrorLogTime{8, 5}, ErrorLogCode{13, 2}, ErrorLogText{15, 40},
    ErrorLogLocation{55, 15};
static_assert(ErrorLogLocation.offset + ErrorLogLocation.size == ErrorLogEntrySize);

}  // namespace data
