// CSV text as the data tool writes and reads it: RFC 4180 fields (quoted when they hold a
// comma, a quote or a line break; quotes doubled), records ended by CRLF. The reader takes
// CRLF or LF, skips a leading UTF-8 byte-order mark and empty lines, and reports the line on
// which each record starts. A line break inside a quoted field reads as CRLF, whichever form
// the text used, so a value with line breaks comes back as it was written. Plain values;
// nothing here knows about data files.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace hwdata {

// One field as it goes into a CSV line (quoted only when it must be).
std::string csvField(std::string_view text);
// Appends one field, quoted only when it must be, to `out`.
void appendCsvField(std::string& out, std::string_view text);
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

// Reads records one at a time from a stream, in blocks, so that memory stays the size of
// one record whatever the size of the text. The stream is not owned. With `copy`, every byte
// read is also written there (a spool of a stream that cannot be read twice).
class CsvReader {
 public:
  explicit CsvReader(std::FILE* in, std::FILE* copy = nullptr);
  // Text held in memory (tests, small inputs).
  explicit CsvReader(std::string_view text);
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  enum class Result {
    Row,          // `row` holds the next record
    End,          // no record left
    SyntaxError,  // a quote left open, text after a closing quote, a quote inside an unquoted
                  // field: `error` gives the line and the fault
    ReadError,    // the stream failed (errno tells why); `error.message` says so
  };
  Result next(CsvRow& row, CsvError& error);

 private:
  int peek();  // the next byte, or -1 at the end of the text (or a read error)
  void take() { ++pos_; }
  bool fill();
  bool takeLineBreak();
  bool readQuoted(std::string& field, CsvError& error);
  void readUnquoted(std::string& field);

  std::FILE* in_ = nullptr;
  std::FILE* copy_ = nullptr;
  std::string block_;
  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
  bool started_ = false, failed_ = false, copyFailed_ = false;

 public:
  bool copyFailed() const { return copyFailed_; }
};

// Splits `text` into records. On a syntax fault returns false with `error` giving the line
// and the fault; rows read before the fault are left in `rows`.
bool parseCsv(std::string_view text, std::vector<CsvRow>& rows, CsvError& error);

}  // namespace hwdata
