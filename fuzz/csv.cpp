// The data tool's CSV reader on any text: read from memory and from a stream in blocks it
// gives the same records and the same fault, and the records it read, written out again,
// read back as they were.
#include "tools/csv.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace {

struct Reading {
  std::vector<hwdata::CsvRow> rows;
  hwdata::CsvReader::Result end = hwdata::CsvReader::Result::End;
  int errorLine = 0;
};

Reading readAll(hwdata::CsvReader& reader) {
  Reading out;
  hwdata::CsvRow row;
  hwdata::CsvError error;
  for (;;) {
    const auto result = reader.next(row, error);
    if (result != hwdata::CsvReader::Result::Row) {
      out.end = result;
      out.errorLine = result == hwdata::CsvReader::Result::End ? 0 : error.line;
      return out;
    }
    FUZZ_CHECK(row.line >= 1);
    FUZZ_CHECK(out.rows.empty() || row.line > out.rows.back().line);
    out.rows.push_back(row);
  }
}

bool sameRows(const std::vector<hwdata::CsvRow>& a, const std::vector<hwdata::CsvRow>& b, bool lines) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].fields != b[i].fields) return false;
    if (lines && a[i].line != b[i].line) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  hwdata::CsvReader fromText{std::string_view(text)};
  const Reading inMemory = readAll(fromText);
  FUZZ_CHECK(inMemory.end != hwdata::CsvReader::Result::ReadError);

  std::FILE* stream = std::tmpfile();
  FUZZ_CHECK(stream != nullptr);
  FUZZ_CHECK(std::fwrite(text.data(), 1, text.size(), stream) == text.size());
  std::rewind(stream);
  hwdata::CsvReader fromStream(stream);
  const Reading streamed = readAll(fromStream);
  std::fclose(stream);
  FUZZ_CHECK(streamed.end == inMemory.end);
  FUZZ_CHECK(streamed.errorLine == inMemory.errorLine);
  FUZZ_CHECK(sameRows(streamed.rows, inMemory.rows, true));

  std::vector<hwdata::CsvRow> parsed;
  hwdata::CsvError error;
  const bool ok = hwdata::parseCsv(text, parsed, error);
  FUZZ_CHECK(ok == (inMemory.end == hwdata::CsvReader::Result::End));
  FUZZ_CHECK(sameRows(parsed, inMemory.rows, true));

  // Written as the dump writes it, the records read back field for field (a record of one
  // empty field is an empty line, which the reader skips: left out). The dump's first line
  // names the columns, so a record never stands where a byte-order mark is skipped.
  std::string written = hwdata::csvRecord({"RECNO"});
  std::vector<hwdata::CsvRow> kept;
  for (const auto& row : inMemory.rows) {
    if (row.fields.size() == 1 && row.fields[0].empty()) continue;
    written += hwdata::csvRecord(row.fields);
    kept.push_back(row);
  }
  std::vector<hwdata::CsvRow> again;
  FUZZ_CHECK(hwdata::parseCsv(written, again, error));
  FUZZ_CHECK(!again.empty());
  again.erase(again.begin());
  FUZZ_CHECK(sameRows(again, kept, false));
  return 0;
}
