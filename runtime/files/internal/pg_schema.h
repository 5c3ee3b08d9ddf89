// The PostgreSQL form of a data file: in the data set's schema, a table named after the file
// ("LOG.DAT" -> log: rec bigint primary key, a typed column per field, the memo; owned files
// hold each record sealed as bytea), one index per key over the key's sort expressions and the
// record number, a table of freed numbers for files that reuse them (log_freed), and two tables
// the files of the schema share: header (each file's layout, as a SQLite file's header holds
// it, plus the salt and check value of owned files) and tally (each file's record count and the
// highest number it gave). Also the check at open that a table is one of this layout.
#pragma once
#include <string>
#include <vector>

#include "runtime/files/datafile.h"
#include "runtime/files/internal/pg_conn.h"

namespace rt::pgschema {

// The quoted names of one file's tables, and the file's own name in the shared ones.
struct Names {
  std::string schema, table, freed, header, tally;
  std::string file;     // the table's plain name: the file's row in header and tally
  std::string station;  // what the file's advisory locks are keyed on: schema and table
};
Names namesOf(const pg::Connection& c, const std::string& schema, const FileLayout& l);

// What a field is sorted by in a key: text by its bytes (as SQLite's BINARY), text of a
// case-insensitive key with ASCII letters folded (as SQLite's NOCASE), numbers as they are.
std::string sortExpr(const FileLayout& l, size_t field);
// The key's sort expressions, comma-separated.
std::string keyExprs(const FileLayout& l, int key);
// The condition that leaves records out of an optional key ("" for other keys).
std::string optionalCondition(const FileLayout& l, int key);

// Makes the file's tables in one transaction (the schema and the shared tables when missing):
// whole or not at all; 5 "File Exists" when the table is there.
bool create(const pg::Connection& c, const Names& n, const FileLayout& l);
// 2 when the table is missing, 47 with the texts of a SQLite file when it is no file of this
// layout, 46 when only its keys must be rebuilt (`checkKeys`). Reads only the catalogue and the
// header: its time does not grow with the records.
bool check(const pg::Connection& c, const Names& n, const FileLayout& l, bool checkKeys);
// Drops the table's indexes and makes the layout's keys again, counting the records anew, in the
// caller's transaction.
bool rebuildKeys(const pg::Connection& c, const Names& n, const FileLayout& l);

}  // namespace rt::pgschema
