#include "tools/dump_load.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>

#include "runtime/base/errors.h"
#include "runtime/base/values.h"
#include "tools/csv.h"
#include "tools/field_text.h"
#include "tools/text_match.h"

namespace hwdata {

namespace {

constexpr const char* RecnoColumn = "RECNO";
constexpr const char* MemoColumn = "MEMO";
// A load with many bad rows names this many and counts the rest.
constexpr size_t MaxErrorsShown = 50;

std::string_view bareName(const char* name) {
  std::string_view n = name;
  size_t colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// What a CSV column feeds.
struct Column {
  enum Kind { Ignored, Field, Memo } kind = Ignored;
  size_t field = 0;
};

bool mapHeader(const rt::FileLayout& layout, const CsvRow& header, std::string_view source,
               std::vector<Column>& columns, std::vector<std::string>& errors) {
  const size_t before = errors.size();
  std::vector<int> seenAt(layout.fields.size(), 0);
  int memoSeenAt = 0;
  bool recnoSeen = false;
  auto where = [&](size_t col) {
    return std::string(source) + ":" + std::to_string(header.line) + ": column " + std::to_string(col + 1);
  };
  for (size_t c = 0; c < header.fields.size(); ++c) {
    const std::string name = trimBlanks(header.fields[c]);
    Column column;
    if (sameIgnoringCase(name, RecnoColumn)) {
      if (recnoSeen) errors.push_back(where(c) + ": RECNO appears twice");
      recnoSeen = true;
    } else if (layout.memoSize > 0 && sameIgnoringCase(name, MemoColumn)) {
      if (memoSeenAt) errors.push_back(where(c) + ": MEMO appears twice");
      memoSeenAt = static_cast<int>(c + 1);
      column.kind = Column::Memo;
    } else {
      bool found = false;
      for (size_t f = 0; f < layout.fields.size(); ++f) {
        const char* full = layout.fields[f].name;
        if (sameIgnoringCase(name, bareName(full)) || sameIgnoringCase(name, full)) {
          if (seenAt[f]) errors.push_back(where(c) + ": " + std::string(bareName(full)) + " appears twice");
          seenAt[f] = static_cast<int>(c + 1);
          column = {Column::Field, f};
          found = true;
          break;
        }
      }
      if (!found) errors.push_back(where(c) + ": \"" + name + "\" is no field of " + layout.fileName);
    }
    columns.push_back(column);
  }
  std::string missing;
  for (size_t f = 0; f < layout.fields.size(); ++f)
    if (!seenAt[f]) missing += (missing.empty() ? "" : ", ") + std::string(bareName(layout.fields[f].name));
  if (layout.memoSize > 0 && !memoSeenAt) missing += (missing.empty() ? "" : ", ") + std::string(MemoColumn);
  if (!missing.empty())
    errors.push_back(std::string(source) + ":" + std::to_string(header.line) + ": the header lacks the column(s) " +
                     missing);
  return errors.size() == before;
}

// Error lines of a load: the first MaxErrorsShown kept, the rest counted, so that a CSV
// of many bad rows costs no more memory than a sound one.
class ErrorList {
 public:
  explicit ErrorList(std::vector<std::string>& lines) : lines_(lines) {}
  void add(std::string line) {
    if (count_++ < MaxErrorsShown) lines_.push_back(std::move(line));
  }
  bool any() const { return count_ > 0; }
  // Closes the list with the number of faults not shown.
  void finish() {
    if (count_ > MaxErrorsShown) lines_.push_back("... and " + std::to_string(count_ - MaxErrorsShown) + " more");
  }

 private:
  std::vector<std::string>& lines_;
  size_t count_ = 0;
};

// CSV rows into the bytes of records, by the columns the header named.
class RowConverter {
 public:
  RowConverter(const rt::FileLayout& layout, const std::vector<bool>& dateFields, std::vector<Column> columns,
               const uint8_t* blank)
      : layout_(layout),
        dateFields_(dateFields),
        columns_(std::move(columns)),
        blank_(blank, blank + layout.recordSize) {}

  // The record (and memo) of `row`; false with the faults added to `errors` when the row
  // does not make a sound record.
  bool convert(const CsvRow& row, std::string_view source, std::vector<uint8_t>& record, std::string& memo,
               ErrorList& errors) {
    const std::string where = std::string(source) + ":" + std::to_string(row.line);
    if (row.fields.size() != columns_.size()) {
      errors.add(where + ": " + std::to_string(row.fields.size()) + " fields, the header has " +
                 std::to_string(columns_.size()));
      return false;
    }
    record = blank_;
    memo.clear();
    bool ok = true;
    std::string why;
    for (size_t c = 0; c < columns_.size(); ++c) {
      if (columns_[c].kind == Column::Field) {
        const rt::FieldDesc& f = layout_.fields[columns_[c].field];
        if (!parseField(f, dateFields_[columns_[c].field], row.fields[c], record.data(), why)) {
          errors.add(where + ": field " + std::string(bareName(f.name)) + ": " + why);
          ok = false;
        }
      } else if (columns_[c].kind == Column::Memo) {
        if (!toCp437(row.fields[c], layout_.memoSize, memo, why, true)) {
          errors.add(where + ": field " + MemoColumn + ": " + why);
          ok = false;
        }
      }
    }
    return ok;
  }

 private:
  const rt::FileLayout& layout_;
  const std::vector<bool>& dateFields_;
  std::vector<Column> columns_;
  std::vector<uint8_t> blank_;
};

// The value of a unique key as one comparable string, or nothing when an optional key
// leaves the record out. Mirrors the key rules: trailing blanks never count, letter case
// counts only in case-sensitive keys.
std::optional<std::string> keyValue(const rt::FileLayout& layout, const rt::KeyDesc& key, const uint8_t* record) {
  std::string value;
  bool allEmpty = true;
  for (int i = 0; i < key.componentCount; ++i) {
    const rt::FieldDesc& f = layout.fields[key.components[i]];
    const uint8_t* p = record + f.offset;
    std::string part;
    if (f.type == rt::VarType::String) {
      part = rt::clip({reinterpret_cast<const char*>(p), f.size});
      while (!part.empty() && part.back() == '\0') part.pop_back();
      if (key.attributes & rt::keyattr::NoCase) part = rt::upper(part);
      if (!part.empty()) allEmpty = false;
    } else {
      part.assign(reinterpret_cast<const char*>(p), f.size);
      if (f.type == rt::VarType::Decimal) {
        int64_t v = rt::decodeDecimal(p, f.size);
        part = std::to_string(v);
        if (v != 0) allEmpty = false;
      } else if (f.type == rt::VarType::Real) {
        // Compared as numbers: -0 and 0 are one value.
        rt::Real r;
        std::memcpy(r.b, p, sizeof r.b);
        const double v = r.get() == 0.0 ? 0.0 : r.get();
        part.assign(reinterpret_cast<const char*>(&v), sizeof v);
        if (v != 0.0) allEmpty = false;
      } else {
        for (char ch : part)
          if (ch != 0) allEmpty = false;
      }
    }
    value += part;
    value += '\x1F';
  }
  if ((key.attributes & rt::keyattr::Optional) && allEmpty) return std::nullopt;
  return value;
}

// The duplicate test of the unique keys, one row at a time: against the rows before it (by
// the key values kept) and against the records already in the file.
class UniqueKeyCheck {
 public:
  explicit UniqueKeyCheck(rt::DataFile& file) : file_(file) {
    const rt::FileLayout& layout = file.layout();
    for (size_t k = 0; k < layout.keys.size(); ++k)
      if (!(layout.keys[k].attributes & rt::keyattr::Duplicates)) keys_.push_back({k, {}});
    // No record current, so that the file's test compares each row with every record.
    file.get(int32_t{0});
  }

  void check(const std::vector<uint8_t>& record, int line, std::string_view source, ErrorList& errors) {
    if (keys_.empty()) return;
    const rt::FileLayout& layout = file_.layout();
    std::memcpy(file_.record(), record.data(), record.size());
    for (Seen& key : keys_) {
      const rt::KeyDesc& desc = layout.keys[key.index];
      std::optional<std::string> value = keyValue(layout, desc, record.data());
      if (!value) continue;
      const std::string where = std::string(source) + ":" + std::to_string(line) + ": key " + desc.name;
      auto [it, fresh] = key.firstLine.emplace(std::move(*value), line);
      if (!fresh) {
        errors.add(where + ": the same value as line " + std::to_string(it->second));
        continue;
      }
      // Key numbers count from 1.
      if (file_.duplicate(static_cast<int>(key.index + 1)))
        errors.add(where + ": the value is already in " + layout.fileName);
      else if (rt::errorCode() != rt::err::None)
        errors.add(where + ": the file cannot be searched: " + rt::errorText());
    }
  }

 private:
  struct Seen {
    size_t index;
    std::unordered_map<std::string, int> firstLine;
  };
  rt::DataFile& file_;
  std::vector<Seen> keys_;
};

void setRecordFrom(rt::DataFile& file, const std::vector<uint8_t>& record, const std::string& memo) {
  std::memcpy(file.record(), record.data(), record.size());
  const rt::FileLayout& layout = file.layout();
  if (layout.memoSize > 0 && file.memo() != nullptr) {
    std::memset(file.memo(), ' ', layout.memoSize);
    std::memcpy(file.memo(), memo.data(), memo.size());
  }
}

// A temporary file, removed when closed.
struct Spool {
  std::FILE* file = nullptr;
  ~Spool() {
    if (file != nullptr) std::fclose(file);
  }
};

std::string readFailure(std::string_view source, const CsvError& e) {
  return std::string(source) + ":" + std::to_string(e.line) + ": " + e.message;
}

}  // namespace

std::vector<std::string> csvHeader(const rt::FileLayout& layout) {
  std::vector<std::string> header{RecnoColumn};
  for (const rt::FieldDesc& f : layout.fields) header.emplace_back(bareName(f.name));
  if (layout.memoSize > 0) header.emplace_back(MemoColumn);
  return header;
}

bool dumpFile(rt::DataFile& file, const std::vector<bool>& dateFields, std::FILE* out, long& recordsWritten,
              std::vector<std::string>& errors, Progress* progress) {
  const rt::FileLayout& layout = file.layout();
  recordsWritten = 0;
  std::string text = csvRecord(csvHeader(layout));
  Progress silent;
  Progress& shown = progress != nullptr ? *progress : silent;
  if (shown.active()) {
    // The count kept in the file costs nothing to ask; a shared file may change meanwhile,
    // so it is what the total was at the start.
    const int32_t total = file.records();
    shown.start(std::string(layout.fileName) + ": dumping", "rows",
                rt::errorCode() == rt::err::None ? total : Progress::NoTotal);
  }
  file.setPhysical();
  if (rt::errorCode() != rt::err::None) {
    errors.push_back(std::string(layout.fileName) + ": " + rt::errorText());
    return false;
  }
  const auto* record = static_cast<const uint8_t*>(file.record());
  for (;;) {
    file.next();
    if (rt::errorCode() == rt::err::RecordNotAvailable) break;
    if (rt::errorCode() != rt::err::None) {
      const std::string which =
          recordsWritten == 0 ? "the first record" : "the record after number " + std::to_string(file.pointer());
      errors.push_back(std::string(layout.fileName) + ": reading " + which + ": " + rt::errorText());
      return false;
    }
    // The row is written straight into the block of text that goes out next.
    text += std::to_string(file.pointer());
    for (size_t f = 0; f < layout.fields.size(); ++f) {
      text += ',';
      appendCsvField(text, formatField(layout.fields[f], dateFields[f], record));
    }
    if (layout.memoSize > 0 && file.memo() != nullptr) {
      text += ',';
      appendCsvField(text, cp437Text({file.memo(), layout.memoSize}, true));
    }
    text += "\r\n";
    ++recordsWritten;
    shown.step();
    if (text.size() > (1u << 16)) {
      if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
        errors.push_back("writing the CSV failed: " + std::string(std::strerror(errno)));
        return false;
      }
      text.clear();
    }
  }
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    errors.push_back("writing the CSV failed: " + std::string(std::strerror(errno)));
    return false;
  }
  shown.finish();
  return true;
}

bool loadFile(rt::DataFile& file, const std::vector<bool>& dateFields, std::FILE* csv, std::string_view source,
              long& recordsAdded, std::vector<std::string>& errors, Progress* progress) {
  const rt::FileLayout& layout = file.layout();
  recordsAdded = 0;
  ErrorList faults(errors);
  Progress silent;
  Progress& shown = progress != nullptr ? *progress : silent;

  // The second pass reads the text again: from where it started, or from a copy.
  const off_t start = ftello(csv);
  const bool seekable = start >= 0 && fseeko(csv, start, SEEK_SET) == 0;
  Spool spool;
  if (!seekable && (spool.file = std::tmpfile()) == nullptr) {
    errors.push_back(std::string(source) + ": no temporary file for a copy of it: " + std::strerror(errno));
    return false;
  }

  shown.start(std::string(layout.fileName) + ": checking", "rows");
  // The rows of a CSV are known only at its end; from a file, the bytes read of its size
  // tell how far the check has come.
  struct stat st {};
  if (shown.active() && seekable && ::fstat(fileno(csv), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > start)
    shown.estimateBy([csv, start, size = static_cast<double>(st.st_size - start)] {
      const off_t at = ftello(csv);
      return at < start ? -1.0 : static_cast<double>(at - start) / size;
    });

  // Pass 1: every row is checked before anything is written.
  std::vector<Column> columns;
  CsvRow row;
  CsvError syntax;
  long rows = 0;
  {
    CsvReader reader(csv, spool.file);
    CsvReader::Result got = reader.next(row, syntax);
    if (got == CsvReader::Result::End) {
      errors.push_back(std::string(source) + ": no header row");
      return false;
    }
    if (got != CsvReader::Result::Row) {
      errors.push_back(readFailure(source, syntax));
      return false;
    }
    if (!mapHeader(layout, row, source, columns, errors)) return false;
    file.clear(rt::Fill::Blank);
    RowConverter converter(layout, dateFields, columns, static_cast<const uint8_t*>(file.record()));
    UniqueKeyCheck keys(file);
    std::vector<uint8_t> record;
    std::string memo;
    while ((got = reader.next(row, syntax)) == CsvReader::Result::Row) {
      ++rows;
      shown.step();
      if (converter.convert(row, source, record, memo, faults)) keys.check(record, row.line, source, faults);
    }
    if (got != CsvReader::Result::End) {
      faults.add(readFailure(source, syntax));
      faults.finish();
      return false;
    }
    if (reader.copyFailed()) {
      errors.push_back(std::string(source) +
                       ": the temporary copy of it could not be written: " + std::strerror(errno));
      return false;
    }
  }
  if (faults.any()) {
    faults.finish();
    return false;
  }

  // Pass 2: the same rows, added in one commit. The file was opened exclusively, so nothing
  // has changed in it since the check; the text is read again, and should it differ from
  // what was checked, the load is undone.
  std::FILE* again = seekable ? csv : spool.file;
  if (std::fseek(again, seekable ? start : 0, SEEK_SET) != 0) {
    errors.push_back(std::string(source) + ": cannot read it a second time: " + std::strerror(errno));
    return false;
  }
  // Never a group commit: the records go in together or not at all.
  file.setStreamGroup(std::numeric_limits<int>::max());
  file.stream();
  if (rt::errorCode() != rt::err::None) {
    errors.push_back(std::string(layout.fileName) + ": cannot start writing: " + rt::errorText());
    return false;
  }
  std::string failure;
  long added = 0;
  shown.start(std::string(layout.fileName) + ": loading", "rows", rows);
  {
    CsvReader reader(again);
    file.clear(rt::Fill::Blank);
    RowConverter converter(layout, dateFields, columns, static_cast<const uint8_t*>(file.record()));
    std::vector<uint8_t> record;
    std::string memo;
    std::vector<std::string> unexpected;
    ErrorList changed(unexpected);
    CsvReader::Result got = reader.next(row, syntax);  // the header, checked above
    while (failure.empty() && got == CsvReader::Result::Row &&
           (got = reader.next(row, syntax)) == CsvReader::Result::Row) {
      if (!converter.convert(row, source, record, memo, changed)) {
        failure = std::string(source) + " changed while it was loaded: " + unexpected.front();
        break;
      }
      setRecordFrom(file, record, memo);
      file.add();
      if (rt::errorCode() != rt::err::None)
        failure =
            std::string(source) + ":" + std::to_string(row.line) + ": adding the record failed: " + rt::errorText();
      else {
        ++added;
        shown.step();
      }
    }
    if (failure.empty() && got != CsvReader::Result::End) failure = readFailure(source, syntax);
    if (failure.empty() && added != rows)
      failure = std::string(source) + " changed while it was loaded: it now has " + std::to_string(added) +
                " rows, not " + std::to_string(rows);
  }
  if (!failure.empty()) {
    file.discard();
    errors.push_back(failure);
    return false;
  }
  file.flush();
  if (rt::errorCode() != rt::err::None) {
    // A commit that fails is rolled back whole.
    errors.push_back(std::string(layout.fileName) + ": committing the records failed: " + rt::errorText());
    return false;
  }
  recordsAdded = added;
  shown.finish();
  return true;
}

}  // namespace hwdata
