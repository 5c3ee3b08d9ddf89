#include "tools/dump_load.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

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
    return std::string(source) + ":" + std::to_string(header.line) + ": column " +
           std::to_string(col + 1);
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
      if (!found)
        errors.push_back(where(c) + ": \"" + name + "\" is no field of " + layout.fileName);
    }
    columns.push_back(column);
  }
  std::string missing;
  for (size_t f = 0; f < layout.fields.size(); ++f)
    if (!seenAt[f]) missing += (missing.empty() ? "" : ", ") + std::string(bareName(layout.fields[f].name));
  if (layout.memoSize > 0 && !memoSeenAt) missing += (missing.empty() ? "" : ", ") + std::string(MemoColumn);
  if (!missing.empty())
    errors.push_back(std::string(source) + ":" + std::to_string(header.line) +
                     ": the header lacks the column(s) " + missing);
  return errors.size() == before;
}

// A row turned into the bytes it will be added as.
struct PreparedRow {
  int line = 0;
  std::vector<uint8_t> record;
  std::string memo;
};

// The value of a unique key as one comparable string, or nothing when an optional key
// leaves the record out. Mirrors the key rules: trailing blanks never count, letter case
// counts only in case-sensitive keys.
std::optional<std::string> keyValue(const rt::FileLayout& layout, const rt::KeyDesc& key,
                                    const uint8_t* record) {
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

void checkUniqueKeys(rt::DataFile& file, const std::vector<PreparedRow>& rows,
                     std::string_view source, std::vector<std::string>& errors) {
  const rt::FileLayout& layout = file.layout();
  auto* buffer = static_cast<uint8_t*>(file.record());
  for (size_t k = 0; k < layout.keys.size(); ++k) {
    const rt::KeyDesc& key = layout.keys[k];
    if (key.attributes & rt::keyattr::Duplicates) continue;
    std::map<std::string, int> firstLine;
    for (const PreparedRow& row : rows) {
      std::optional<std::string> value = keyValue(layout, key, row.record.data());
      if (!value) continue;
      std::string where = std::string(source) + ":" + std::to_string(row.line) + ": key " + key.name;
      auto [it, fresh] = firstLine.emplace(*value, row.line);
      if (!fresh) {
        errors.push_back(where + ": the same value as line " + std::to_string(it->second));
        continue;
      }
      std::memcpy(buffer, row.record.data(), row.record.size());
      // Key numbers count from 1.
      if (file.duplicate(static_cast<int>(k + 1)))
        errors.push_back(where + ": the value is already in " + layout.fileName);
    }
  }
}

void setRecordFrom(rt::DataFile& file, const PreparedRow& row) {
  std::memcpy(file.record(), row.record.data(), row.record.size());
  const rt::FileLayout& layout = file.layout();
  if (layout.memoSize > 0 && file.memo() != nullptr) {
    std::memset(file.memo(), ' ', layout.memoSize);
    std::memcpy(file.memo(), row.memo.data(), row.memo.size());
  }
}

}  // namespace

std::vector<std::string> csvHeader(const rt::FileLayout& layout) {
  std::vector<std::string> header{RecnoColumn};
  for (const rt::FieldDesc& f : layout.fields) header.emplace_back(bareName(f.name));
  if (layout.memoSize > 0) header.emplace_back(MemoColumn);
  return header;
}

bool dumpFile(rt::DataFile& file, const std::vector<bool>& dateFields, std::FILE* out,
              long& recordsWritten, std::vector<std::string>& errors) {
  const rt::FileLayout& layout = file.layout();
  recordsWritten = 0;
  std::string text = csvRecord(csvHeader(layout));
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
      const std::string which = recordsWritten == 0 ? "the first record"
                                : "the record after number " + std::to_string(file.pointer());
      errors.push_back(std::string(layout.fileName) + ": reading " + which + ": " + rt::errorText());
      return false;
    }
    std::vector<std::string> row{std::to_string(file.pointer())};
    for (size_t f = 0; f < layout.fields.size(); ++f)
      row.push_back(formatField(layout.fields[f], dateFields[f], record));
    if (layout.memoSize > 0 && file.memo() != nullptr)
      row.push_back(cp437Text({file.memo(), layout.memoSize}));
    text += csvRecord(row);
    ++recordsWritten;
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
  return true;
}

bool loadFile(rt::DataFile& file, const std::vector<bool>& dateFields, std::string_view csv,
              std::string_view source, long& recordsAdded, std::vector<std::string>& errors) {
  const rt::FileLayout& layout = file.layout();
  recordsAdded = 0;
  std::vector<CsvRow> rows;
  CsvError syntax;
  if (!parseCsv(csv, rows, syntax)) {
    errors.push_back(std::string(source) + ":" + std::to_string(syntax.line) + ": " + syntax.message);
    return false;
  }
  if (rows.empty()) {
    errors.push_back(std::string(source) + ": no header row");
    return false;
  }
  std::vector<Column> columns;
  if (!mapHeader(layout, rows.front(), source, columns, errors)) return false;

  // Every row is checked before anything is written.
  file.clear(rt::Fill::Blank);
  const auto* blank = static_cast<const uint8_t*>(file.record());
  std::vector<PreparedRow> prepared;
  prepared.reserve(rows.size() - 1);
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    const std::string where = std::string(source) + ":" + std::to_string(row.line);
    if (row.fields.size() != columns.size()) {
      errors.push_back(where + ": " + std::to_string(row.fields.size()) + " fields, the header has " +
                       std::to_string(columns.size()));
      continue;
    }
    PreparedRow p;
    p.line = row.line;
    p.record.assign(blank, blank + layout.recordSize);
    for (size_t c = 0; c < columns.size(); ++c) {
      std::string why;
      if (columns[c].kind == Column::Field) {
        const rt::FieldDesc& f = layout.fields[columns[c].field];
        if (!parseField(f, dateFields[columns[c].field], row.fields[c], p.record.data(), why))
          errors.push_back(where + ": field " + std::string(bareName(f.name)) + ": " + why);
      } else if (columns[c].kind == Column::Memo) {
        if (!toCp437(row.fields[c], layout.memoSize, p.memo, why))
          errors.push_back(where + ": field " + MemoColumn + ": " + why);
      }
    }
    prepared.push_back(std::move(p));
  }
  // No record current, so that the duplicate test compares each row with every record.
  file.get(int32_t{0});
  if (errors.empty()) checkUniqueKeys(file, prepared, source, errors);
  if (!errors.empty()) {
    if (errors.size() > MaxErrorsShown) {
      size_t more = errors.size() - MaxErrorsShown;
      errors.resize(MaxErrorsShown);
      errors.push_back("... and " + std::to_string(more) + " more");
    }
    return false;
  }

  std::vector<int32_t> added;
  added.reserve(prepared.size());
  file.stream();
  std::string failure;
  for (const PreparedRow& row : prepared) {
    setRecordFrom(file, row);
    file.add();
    if (rt::errorCode() != rt::err::None) {
      failure = std::string(source) + ":" + std::to_string(row.line) + ": adding the record failed: " +
                rt::errorText();
      break;
    }
    added.push_back(file.pointer());
  }
  file.flush();
  if (failure.empty() && rt::errorCode() != rt::err::None)
    failure = std::string(layout.fileName) + ": committing the records failed: " + rt::errorText();
  if (failure.empty()) {
    recordsAdded = static_cast<long>(added.size());
    return true;
  }
  // Something outside the rows' own values stopped the run (another station, the disk):
  // take back what was added so that the file is as it was.
  errors.push_back(failure);
  if (added.empty()) return false;
  size_t left = 0, removed = 0;
  std::string why;
  file.stream();
  for (int32_t number : added) {
    file.get(number);
    // Gone already: its commit was the one that failed and was rolled back.
    if (rt::errorCode() == rt::err::RecordNotFound) continue;
    if (rt::errorCode() == rt::err::None) file.remove();
    if (rt::errorCode() != rt::err::None) {
      ++left;
      why = rt::errorText();
    } else {
      ++removed;
    }
  }
  file.flush();
  if (rt::errorCode() != rt::err::None) {
    left = added.size();
    why = rt::errorText();
  }
  if (left > 0) {
    errors.push_back(std::string(layout.fileName) + ": " + std::to_string(left) +
                     " of the records added before the failure could not be taken out again: " + why);
    recordsAdded = static_cast<long>(left);
    return false;
  }
  if (removed > 0)
    errors.push_back("the " + std::to_string(removed) +
                     " records committed before the failure were taken out again");
  return false;
}

}  // namespace hwdata
