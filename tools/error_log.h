// hwdata errors: the program's error log (ERROR.LOG) as text. The log is only read.
#pragma once
#include <string>

namespace hwdata {

struct ErrorLogEntry {
  std::string date, time;  // as written
  int code = 0;
  std::string text, location;  // UTF-8, without the trailing blanks
};

// The entry in the first data::ErrorLogEntrySize bytes of `bytes` (data/error_log.h).
ErrorLogEntry readErrorLogEntry(const char* bytes);

// Prints every entry of `dir`/ERROR.LOG in the file's order (the newest last): one line an
// entry, or with `csv` a CSV record an entry after a row of column names, quoted as dump
// quotes. Returns the exit code: 0 done (also when there is no log), 1 the log could not be
// read or ends in part of an entry (said on standard error after the whole entries), 2 `dir`
// does not exist.
int runErrors(const std::string& dir, bool csv);

}  // namespace hwdata
