// The SQLite form of a data file's layout: the records table (rowid = record number, one typed
// column per field, the memo as a column; owned files hold each record sealed instead), the
// header table describing the file, the free-number table of files that reuse deleted numbers,
// and one index per key. Also the cheap check at open that a file is one of this layout.
// Pure text builders plus one checking function that reports through rt::fail.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/files/datafile.h"

namespace rt::schema {

// DO NOT CHANGE: written in every data file (PRAGMA application_id / user_version).
constexpr int32_t kApplicationId = 0x48574446;
constexpr int32_t kFormatVersion = 1;

bool encrypted(const FileLayout& l);
bool reusesNumbers(const FileLayout& l);
// Whether `field` is text that a case-insensitive key uses, so compared without case (the layouts
// never share a text field between a case-sensitive and a case-insensitive key).
bool noCaseText(const FileLayout& l, size_t field);
// The column of a field: its name after the prefix ("LOG:DATE" -> "DATE"), quoted.
std::string column(const FieldDesc& f);
// Comma-separated columns of the key's components, in order.
std::string keyColumns(const FileLayout& l, size_t key);
// The condition that leaves records out of an optional key ("" for other keys).
std::string optionalCondition(const FileLayout& l, size_t key);

std::string createRecordsTable(const FileLayout& l);
std::string createIndex(const FileLayout& l, size_t key);
const char* createHeaderTable();
const char* createFreedTable();

// One row of the header table. The kinds: "file" (attribute word in `attributes`, record
// size in `size`), "record" and "memo" (their names, the memo size), "prefix", "field" (type
// code, offset, size, digits, decimals), "key" (attribute byte, component count in `field`,
// key length), "component" (of the key named in `name`: type code, field number from 1,
// offset, size). Owned files add "salt" and "check" rows with their bytes in `data`.
struct HeaderRow {
  std::string kind, name;
  int64_t type = 0, field = 0, offset = 0, size = 0, digits = 0, decimals = 0, attributes = 0, length = 0;
  bool operator==(const HeaderRow&) const = default;
};
std::vector<HeaderRow> headerRows(const FileLayout& l);

// Writes the whole empty file on `db` (inside the caller's transaction).
int createAll(sqlite3* db, const FileLayout& l);

// Checks that `db` holds a data file of layout `l`, reading only its schema and header (time
// independent of the number of records). Fails with 47 and a text naming the problem when it
// is not one (a foreign database, another layout, a changed table), with 46 when only its
// keys (indexes) or free-number table are missing, extra or changed, with 5 when it is locked
// by another program, with 90 on I/O errors. `checkKeys` false skips the key check.
bool check(sqlite3* db, const FileLayout& l, bool checkKeys);

// The kept record count: table `tally` holds one row with the number of records, changed by
// two triggers in the same statement (so the same transaction) as every insert and delete, by
// this runtime or by any other SQLite writer. Files made before it existed have none.
// `countKept` answers whether the table and both triggers are in place as written here (a
// schema read, time independent of the records); false with the error recorded when the
// schema cannot be read.
bool countKept(sqlite3* db, const FileLayout& l, bool& kept);
// Makes (or makes again) the table and its triggers and counts the records into it, inside
// the caller's transaction: proportional to the file, so done once for a file without it and
// at every key rebuild.
int keepCount(sqlite3* db);

// Drops every index of the records table and builds the layout's keys anew (inside the
// caller's transaction); the kept record count is counted anew.
int rebuildKeys(sqlite3* db, const FileLayout& l);

}  // namespace rt::schema
