// Dump and load: any data file as CSV and back, driven by its field table. The file must be
// open (and, for an owned file, given its password) before either is called; neither
// closes it. Failures return false with readable lines in `errors`.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/datafile.h"
#include "tools/progress.h"

namespace hwdata {

// The header row: RECNO, the field names without their prefix, MEMO when the file has one.
std::vector<std::string> csvHeader(const rt::FileLayout& layout);

// Writes every record in record-number order to `out` as CSV with the header row first.
// `recordsWritten` counts the data rows. The memo's line breaks (CR LF) are written as CRLF
// inside its quoted field. `progress`, when given, counts the rows against the file's
// record count and is finished when the dump succeeds.
bool dumpFile(rt::DataFile& file, const std::vector<bool>& dateFields, std::FILE* out, long& recordsWritten,
              std::vector<std::string>& errors, Progress* progress = nullptr);

// Checks every row of the CSV and, when all are sound, adds them all inside buffered
// writing, in two passes over the text, so that memory does not grow with the CSV (only the
// values of the unique keys are kept, for the duplicate test). Columns are matched by name
// (with or without prefix, any letter case, any order); RECNO is optional and ignored, since
// a record's number is given by the file when it is added. `csv` is read from its current
// place; a stream that cannot be read twice (a pipe) is copied to a temporary file as it is
// checked. `source` names the CSV in messages. On failure nothing is added: rows that are not
// sound stop the load before any write, and the records go into the file in one commit at
// the end, so a write that fails (a full disk), or a kill at any instant, leaves the file as
// it was. `progress`, when given, counts the rows checked (their number is not known before
// the end of the text) and then the rows added of those, and is finished when the load
// succeeds.
bool loadFile(rt::DataFile& file, const std::vector<bool>& dateFields, std::FILE* csv, std::string_view source,
              long& recordsAdded, std::vector<std::string>& errors, Progress* progress = nullptr);

}  // namespace hwdata
