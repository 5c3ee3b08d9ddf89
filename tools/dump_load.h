// Dump and load: any data file as CSV and back, driven by its field table. The file must be
// open (and, for an owned file, given its password) before either is called; neither
// closes it. Failures return false with readable lines in `errors`.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/datafile.h"

namespace hwdata {

// The header row: RECNO, the field names without their prefix, MEMO when the file has one.
std::vector<std::string> csvHeader(const rt::FileLayout& layout);

// Writes every record in record-number order to `out` as CSV with the header row first.
// `recordsWritten` counts the data rows.
bool dumpFile(rt::DataFile& file, const std::vector<bool>& dateFields, std::FILE* out,
              long& recordsWritten, std::vector<std::string>& errors);

// Checks every row of `csv` and, when all are sound, adds them all inside buffered writing.
// Columns are matched by name (with or without prefix, any letter case, any order); RECNO
// is optional and ignored, since a record's number is given by the file when it is added.
// `source` names the CSV in messages. On failure nothing is added: rows that are not sound
// stop the load before any write, and when a write fails (the disk, another station) the
// records already added are taken out again. Should that fail too, `recordsAdded` says how
// many may be left.
bool loadFile(rt::DataFile& file, const std::vector<bool>& dateFields, std::string_view csv,
              std::string_view source, long& recordsAdded, std::vector<std::string>& errors);

}  // namespace hwdata
