// CSV text as the data tool writes and reads it: RFC 4180 fields (quoted when they hold a
// comma, a quote or a line break; quotes doubled), records ended by CRLF. The reader takes
// CRLF or LF, skips a leading UTF-8 byte-order mark and empty lines, and reports the line on
// which each record starts. Plain values; nothing here knows about data files.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace hwdata {

// One field as it goes into a CSV line (quoted only when it must be).
std::string csvField(std::string_view text);
// A whole record with its CRLF ending.
std::string csvRecord(const std::vector<std::string>& fields);

struct CsvRow {
  int line = 0;  // 1-based line on which the record starts
  std::vector<std::string> fields;
};

struct CsvError {
  int line = 0;
  std::string message;
};

// Splits `text` into records. On a syntax fault (a quote left open, text after a closing
// quote, a quote inside an unquoted field) returns false with `error` giving the line and
// the fault; rows read before the fault are left in `rows`.
bool parseCsv(std::string_view text, std::vector<CsvRow>& rows, CsvError& error);

}  // namespace hwdata
