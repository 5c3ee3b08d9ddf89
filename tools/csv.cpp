#include "tools/csv.h"

namespace hwdata {

std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csvRecord(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += csvField(fields[i]);
  }
  out += "\r\n";
  return out;
}

namespace {

// A small cursor over the text that counts lines as it passes line breaks.
struct Cursor {
  std::string_view text;
  size_t pos = 0;
  int line = 1;

  bool done() const { return pos >= text.size(); }
  char peek() const { return text[pos]; }
  // At a line break (CRLF, LF or a lone CR): steps over it.
  bool takeLineBreak() {
    if (done()) return false;
    if (text[pos] == '\n') {
      ++pos;
    } else if (text[pos] == '\r') {
      ++pos;
      if (!done() && text[pos] == '\n') ++pos;
    } else {
      return false;
    }
    ++line;
    return true;
  }
};

// Reads one quoted field; the cursor stands on its opening quote.
bool readQuoted(Cursor& c, std::string& field, CsvError& error) {
  const int startLine = c.line;
  ++c.pos;
  for (;;) {
    if (c.done()) {
      error = {startLine, "a quoted field is never closed"};
      return false;
    }
    char ch = c.peek();
    if (ch == '"') {
      ++c.pos;
      if (!c.done() && c.peek() == '"') {
        field += '"';
        ++c.pos;
        continue;
      }
      if (!c.done() && c.peek() != ',' && c.peek() != '\r' && c.peek() != '\n') {
        error = {c.line, "text after the closing quote of a field"};
        return false;
      }
      return true;
    }
    if (ch == '\r' || ch == '\n') {
      c.takeLineBreak();
      // A line break inside quotes is part of the value; keep it as LF.
      field += '\n';
      continue;
    }
    field += ch;
    ++c.pos;
  }
}

bool readUnquoted(Cursor& c, std::string& field, CsvError& error) {
  while (!c.done()) {
    char ch = c.peek();
    if (ch == ',' || ch == '\r' || ch == '\n') return true;
    if (ch == '"') {
      error = {c.line, "a quote inside a field that does not start with one"};
      return false;
    }
    field += ch;
    ++c.pos;
  }
  return true;
}

}  // namespace

bool parseCsv(std::string_view text, std::vector<CsvRow>& rows, CsvError& error) {
  Cursor c{text};
  if (text.substr(0, 3) == "\xEF\xBB\xBF") c.pos = 3;
  while (!c.done()) {
    if (c.takeLineBreak()) continue;  // empty line
    CsvRow row;
    row.line = c.line;
    for (;;) {
      std::string field;
      bool ok = (!c.done() && c.peek() == '"') ? readQuoted(c, field, error)
                                                : readUnquoted(c, field, error);
      if (!ok) return false;
      row.fields.push_back(std::move(field));
      if (!c.done() && c.peek() == ',') {
        ++c.pos;
        continue;
      }
      c.takeLineBreak();
      break;
    }
    rows.push_back(std::move(row));
  }
  return true;
}

}  // namespace hwdata
