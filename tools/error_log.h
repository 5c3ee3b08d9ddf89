// hwdata errors: the program's error log (ERROR.LOG) as text. The log is only read.
#pragma once
#include <string>

namespace hwdata {

// ERROR.LOG as the program appends it (its writer is the error report of the program's
// shell): entries of 70 bytes one after another, no line ends.
//   offset  size  content
//        0     8  date of the report, yy/mm/dd
//        8     5  time of the report, hh:mm (24-hour)
//       13     2  error code, 16-bit signed, low byte first
//       15    40  error text, blank-padded (code page 437)
//       55    15  location, blank-padded
constexpr size_t ErrorLogEntrySize = 70;

struct ErrorLogEntry {
  std::string date, time;  // as written
  int code = 0;
  std::string text, location;  // UTF-8, without the trailing blanks
};

// The entry in the first ErrorLogEntrySize bytes of `bytes`.
ErrorLogEntry readErrorLogEntry(const char* bytes);

// Prints every entry of `dir`/ERROR.LOG in the file's order (the newest last): one line an
// entry, or with `csv` a CSV record an entry after a row of column names, quoted as dump
// quotes. Returns the exit code: 0 done (also when there is no log), 1 the log could not be
// read or ends in part of an entry (said on standard error after the whole entries), 2 `dir`
// does not exist.
int runErrors(const std::string& dir, bool csv);

}  // namespace hwdata
