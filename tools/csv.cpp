/*
 * Writes CSV fields and records, and reads CSV back row by row. The reader pulls its input: next()
 * asks readQuoted or readUnquoted for each field, and these look at the input through peek(),
 * which calls fill() when the current block is used up. They share the position, the block and the
 * line count, and fill() replaces the block, so no offset or pointer into it may be held across a
 * peek(). A reader made from a string has no file behind it, so that text is its only block.
 */
#include "tools/csv.h"

#include <cerrno>
#include <cstring>

namespace hwdata {

namespace {
constexpr size_t kBlock = 1 << 16;
}  // namespace

void appendCsvField(std::string& out, std::string_view text) {
  // Quoted only when needed, with inner quotes doubled: say "hi" becomes "say ""hi""".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string csvField(std::string_view text) {
  std::string out;
  appendCsvField(out, text);
  return out;
}

std::string csvRecord(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    appendCsvField(out, fields[i]);
  }
  out += "\r\n";
  return out;
}

CsvReader::CsvReader(std::FILE* in, std::FILE* copy) : in_(in), copy_(copy) {}

CsvReader::CsvReader(std::string_view text) : text_(text) {}

bool CsvReader::fill() {
  if (in_ == nullptr || failed_) return false;
  block_.resize(kBlock);
  const size_t n = std::fread(block_.data(), 1, kBlock, in_);
  // A failed read stops the input just as its end does; failed_ is what lets next() tell the two
  // apart.
  if (n == 0) {
    if (std::ferror(in_)) failed_ = true;
    return false;
  }
  block_.resize(n);
  if (copy_ != nullptr && std::fwrite(block_.data(), 1, n, copy_) != n) copyFailed_ = true;
  text_ = block_;
  pos_ = 0;
  return true;
}

int CsvReader::peek() {
  if (pos_ >= text_.size() && !fill()) return -1;
  // Unsigned, so that byte FF gives 255 and not the -1 that means end of input.
  return static_cast<unsigned char>(text_[pos_]);
}

// At a line break (CRLF, LF or a lone CR): steps over it.
bool CsvReader::takeLineBreak() {
  const int c = peek();
  if (c == '\n') {
    take();
  } else if (c == '\r') {
    take();
    // This peek may fetch the next block, so a CRLF split between two blocks still counts as one
    // break.
    if (peek() == '\n') take();
  } else {
    return false;
  }
  ++line_;
  return true;
}

// Reads one quoted field; the reader stands on its opening quote.
bool CsvReader::readQuoted(std::string& field, CsvError& error) {
  // An unclosed quote swallows the input to its end, so the error names the line where the field
  // began.
  const int startLine = line_;
  take();
  for (;;) {
    const int ch = peek();
    if (ch < 0) {
      error = {startLine, "a quoted field is never closed"};
      return false;
    }
    if (ch == '"') {
      take();
      const int after = peek();
      if (after == '"') {
        field += '"';
        take();
        continue;
      }
      if (after >= 0 && after != ',' && after != '\r' && after != '\n') {
        error = {line_, "text after the closing quote of a field"};
        return false;
      }
      return true;
    }
    if (ch == '\r' || ch == '\n') {
      takeLineBreak();
      // A line break inside quotes is part of the value, as the CRLF a dump writes.
      field += "\r\n";
      continue;
    }
    // A run of plain bytes in one step.
    const size_t start = pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '"' || c == '\r' || c == '\n') break;
      ++pos_;
    }
    field.append(text_.data() + start, pos_ - start);
  }
}

void CsvReader::readUnquoted(std::string& field) {
  for (;;) {
    const int ch = peek();
    // A quote stops the field as well, so that next() can refuse text such as ab"c.
    if (ch < 0 || ch == ',' || ch == '\r' || ch == '\n' || ch == '"') return;
    const size_t start = pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ',' || c == '\r' || c == '\n' || c == '"') break;
      ++pos_;
    }
    field.append(text_.data() + start, pos_ - start);
  }
}

CsvReader::Result CsvReader::next(CsvRow& row, CsvError& error) {
  if (!started_) {
    started_ = true;
    // A byte-order mark: three bytes that may straddle nothing but the very start.
    if (peek() == 0xEF && text_.substr(pos_, 3) == "\xEF\xBB\xBF") pos_ += 3;
  }
  while (takeLineBreak()) {}  // empty lines
  if (peek() < 0) {
    if (failed_) {
      error = {line_, std::string("reading failed: ") + std::strerror(errno)};
      return Result::ReadError;
    }
    return Result::End;
  }
  row.line = line_;
  size_t used = 0;  // fields of `row` in use: their strings keep their capacity between rows
  for (;;) {
    if (row.fields.size() <= used) row.fields.emplace_back();
    std::string& field = row.fields[used++];
    field.clear();
    if (peek() == '"') {
      if (!readQuoted(field, error)) return Result::SyntaxError;
    } else {
      readUnquoted(field);
      if (peek() == '"') {
        error = {line_, "a quote inside a field that does not start with one"};
        return Result::SyntaxError;
      }
    }
    if (peek() == ',') {
      // A comma opens another field, so "a,b," gives three, the last one empty.
      take();
      continue;
    }
    // At the end of input there is no break to take, and the last row counts all the same.
    takeLineBreak();
    break;
  }
  // Drops fields left over from a longer earlier row, as when a row of three follows one of five.
  row.fields.resize(used);
  // A read error inside a row looks like the end of input to the field readers, so the row may be
  // cut short and is not handed out as good.
  if (failed_) {
    error = {line_, std::string("reading failed: ") + std::strerror(errno)};
    return Result::ReadError;
  }
  return Result::Row;
}

bool parseCsv(std::string_view text, std::vector<CsvRow>& rows, CsvError& error) {
  CsvReader reader(text);
  for (;;) {
    CsvRow row;
    switch (reader.next(row, error)) {
      case CsvReader::Result::Row: rows.push_back(std::move(row)); break;
      case CsvReader::Result::End: return true;
      // Rows read before the error stay in rows.
      default: return false;
    }
  }
}

}  // namespace hwdata
