/*
 * Turns a file layout into SQL text and uses that text twice: to create the file's tables and
 * indexes, and later to compare with what SQLite keeps in sqlite_schema. The comparison is exact,
 * so a changed space or word in a builder makes existing files fail. Creation runs in sequence and
 * stops at the first bad result code; checking goes from the file's identity to its header, its
 * records table and last its keys. Creating, counting and rebuilding hand back the SQLite code
 * without recording an error and open no transaction, while the checking functions record the
 * error themselves.
 */
#include "runtime/files/internal/sqlite_schema.h"

#include <map>

#include "runtime/base/errors.h"
#include "runtime/files/internal/sqlite_db.h"

namespace rt::schema {
namespace {

bool isText(const FieldDesc& f) { return f.type == VarType::String; }

// The defaults '' and 0 are the same blanks that optionalCondition tests for, and NOT NULL keeps a
// third kind of empty value out of those tests.
const char* sqlType(const FieldDesc& f) {
  switch (f.type) {
    case VarType::String: return "TEXT NOT NULL DEFAULT ''";
    case VarType::Real: return "REAL NOT NULL DEFAULT 0";
    default: return "INTEGER NOT NULL DEFAULT 0";  // LONG, SHORT, BYTE; DECIMAL scaled
  }
}

std::string fileName(const FileLayout& l) { return l.fileName; }

// `cause` comes first, so that it and the file name fit in an error log entry's text.
bool invalid(const FileLayout& l, const std::string& cause) {
  return fail(err::InvalidFile, cause + ": " + fileName(l));
}

// Reads one integer pragma; false (error recorded) when the file cannot be read.
bool pragmaInt(sqlite3* db, const FileLayout& l, const char* sql, int64_t& out) {
  sql::Statement s;
  int rc = s.prepare(db, sql);
  if (rc == SQLITE_OK) rc = s.step();
  // A statement that yields no row ends in SQLITE_DONE and counts as a failure too, so `out` is
  // written only when there was a value.
  if (rc != SQLITE_ROW) {
    // An extended code keeps its primary code in the low byte: 517 & 0xFF is 5, SQLITE_BUSY. A
    // lock met here is reported as access denied, not with the busy code failFrom would choose.
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
      return fail(err::AccessDenied, "File In Use: " + fileName(l));
    return sql::failFrom(db, rc, l.fileName);
  }
  out = s.columnInt(0);
  return true;
}

}  // namespace

bool encrypted(const FileLayout& l) { return (l.attributes & fileattr::Encrypted) != 0; }
bool reusesNumbers(const FileLayout& l) { return (l.attributes & fileattr::Reuse) != 0; }

// Cuts at the first colon only, so "A:B:C" gives "B:C", and a name without a colon stays whole.
// Quoting lets a field bear the name of an SQL keyword.
std::string column(const FieldDesc& f) {
  std::string_view n = f.name;
  const size_t colon = n.find(':');
  if (colon != std::string_view::npos) n.remove_prefix(colon + 1);
  return sql::quoted(n);
}

std::string keyColumns(const FileLayout& l, size_t key) {
  const KeyDesc& k = l.keys[key];
  std::string out;
  for (int c = 0; c < k.componentCount; ++c) {
    if (c) out += ", ";
    out += column(l.fields[k.components[c]]);
  }
  return out;
}

// The parts are joined with OR, so a record leaves the key only when all its components are blank.
// For a text NAME and a number NO the result is ("NAME" <> '' OR "NO" <> 0).
std::string optionalCondition(const FileLayout& l, size_t key) {
  const KeyDesc& k = l.keys[key];
  if (!(k.attributes & keyattr::Optional)) return "";
  std::string out = "(";
  for (int c = 0; c < k.componentCount; ++c) {
    const FieldDesc& f = l.fields[k.components[c]];
    if (c) out += " OR ";
    out += column(f) + (isText(f) ? " <> ''" : " <> 0");
  }
  return out + ")";
}

// One case-insensitive key is enough: the collation is put on the column, and indexes that name no
// collation of their own inherit it. SQLite's NOCASE folds ASCII letters only.
bool noCaseText(const FileLayout& l, size_t field) {
  if (!isText(l.fields[field])) return false;
  for (const KeyDesc& k : l.keys)
    if (k.uses(field) && (k.attributes & keyattr::NoCase)) return true;
  return false;
}

std::string createRecordsTable(const FileLayout& l) {
  std::string out = "CREATE TABLE records(rec INTEGER PRIMARY KEY";
  // Without reuse a deleted number is never given again, not even the highest one.
  if (!reusesNumbers(l)) out += " AUTOINCREMENT";
  // A sealed record is one blob, so neither field columns nor a memo column follow.
  if (encrypted(l)) return out + ", sealed BLOB NOT NULL)";
  for (size_t i = 0; i < l.fields.size(); ++i) {
    const FieldDesc& f = l.fields[i];
    out += ", " + column(f) + " " + sqlType(f);
    if (noCaseText(l, i)) out += " COLLATE NOCASE";
  }
  if (l.memoSize > 0) out += ", " + sql::quoted(l.memoName) + " TEXT NOT NULL DEFAULT ''";
  return out + ")";
}

// For an optional key the WHERE clause makes a partial index, and uniqueness then holds only among
// the records inside it: many records with a blank key can coexist in a unique optional key.
std::string createIndex(const FileLayout& l, size_t key) {
  const KeyDesc& k = l.keys[key];
  const bool unique = !(k.attributes & keyattr::Duplicates);
  std::string out = unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
  out += sql::quoted(k.name) + " ON records(" + keyColumns(l, key) + ")";
  const std::string cond = optionalCondition(l, key);
  if (!cond.empty()) out += " WHERE " + cond;
  return out;
}

// SQLite numbers `entry` upwards as rows are inserted, which lets check read them back in the
// order of headerRows.
const char* createHeaderTable() {
  return "CREATE TABLE header(entry INTEGER PRIMARY KEY, kind TEXT NOT NULL, name TEXT NOT NULL "
         "DEFAULT '', type INTEGER NOT NULL DEFAULT 0, field INTEGER NOT NULL DEFAULT 0, \"offset\" "
         "INTEGER NOT NULL DEFAULT 0, size INTEGER NOT NULL DEFAULT 0, digits INTEGER NOT NULL "
         "DEFAULT 0, decimals INTEGER NOT NULL DEFAULT 0, attributes INTEGER NOT NULL DEFAULT 0, "
         "length INTEGER NOT NULL DEFAULT 0, data BLOB)";
}

namespace {
// countKept compares these three texts with the stored schema, so keepCount must run them
// unchanged, each as a statement of its own.
constexpr const char* kTallyTable = "CREATE TABLE tally(records INTEGER NOT NULL)";
constexpr const char* kTallyAdd =
    "CREATE TRIGGER tally_add AFTER INSERT ON records BEGIN UPDATE tally SET records = records + 1; END";
constexpr const char* kTallyRemove =
    "CREATE TRIGGER tally_remove AFTER DELETE ON records BEGIN UPDATE tally SET records = records - 1; END";
}  // namespace

// A missing or altered piece is no error: the result is true with `kept` false, even when two of
// the three match.
bool countKept(sqlite3* db, const FileLayout& l, bool& kept) {
  kept = false;
  sql::Statement s;
  int rc = s.prepare(db, "SELECT name, sql FROM sqlite_schema WHERE name IN ('tally', 'tally_add', 'tally_remove')");
  int found = 0;
  while (rc == SQLITE_OK && (rc = s.step()) == SQLITE_ROW) {
    const std::string_view name = s.columnText(0), text = s.columnText(1);
    if ((name == "tally" && text == kTallyTable) || (name == "tally_add" && text == kTallyAdd) ||
        (name == "tally_remove" && text == kTallyRemove))
      ++found;
    // A row leaves SQLITE_ROW in rc, but the loop goes on only from SQLITE_OK. Without this it
    // would stop after one row and report a failure. The other schema loops here do the same.
    rc = SQLITE_OK;
  }
  if (rc != SQLITE_DONE) return sql::failFrom(db, rc, l.fileName);
  kept = found == 3;
  return true;
}

// Dropping the old pieces first lets this run on a file with a complete, partial or absent count.
// The table must hold exactly one row, since the triggers update it without a condition: with 3
// records it starts at 3, and an insert makes it 4.
int keepCount(sqlite3* db) {
  int rc = sql::exec(db,
                     "DROP TRIGGER IF EXISTS tally_add; DROP TRIGGER IF EXISTS tally_remove; "
                     "DROP TABLE IF EXISTS tally");
  if (rc == SQLITE_OK) rc = sql::exec(db, kTallyTable);
  if (rc == SQLITE_OK) rc = sql::exec(db, "INSERT INTO tally(records) SELECT count(*) FROM records");
  if (rc == SQLITE_OK) rc = sql::exec(db, kTallyAdd);
  if (rc == SQLITE_OK) rc = sql::exec(db, kTallyRemove);
  return rc;
}

const char* createFreedTable() { return "CREATE TABLE freed(rec INTEGER PRIMARY KEY)"; }

// Order matters as much as content, because check compares the whole list with the rows read by
// `entry`. The memo row is present even when the layout has no memo.
std::vector<HeaderRow> headerRows(const FileLayout& l) {
  std::vector<HeaderRow> rows;
  HeaderRow file{"file", l.fileName};
  file.attributes = l.attributes;
  file.size = l.recordSize;
  rows.push_back(file);
  rows.push_back({"record", "RECORD"});
  HeaderRow memo{"memo", l.memoName};
  memo.size = l.memoSize;
  rows.push_back(memo);
  rows.push_back({"prefix", l.prefix});
  for (const FieldDesc& f : l.fields) {
    HeaderRow r{"field", f.name};
    r.type = static_cast<int64_t>(f.type);
    r.offset = f.offset;
    r.size = f.size;
    r.digits = f.digits;
    r.decimals = f.decimals;
    rows.push_back(r);
  }
  for (const KeyDesc& k : l.keys) {
    if (k.local) continue;  // the program's own index: no part of the shared header
    HeaderRow r{"key", k.name};
    r.attributes = k.attributes;
    r.field = k.componentCount;
    // The key length is the sum of its component sizes: 4 and 20 give 24.
    for (int c = 0; c < k.componentCount; ++c) r.length += l.fields[k.components[c]].size;
    rows.push_back(r);
    for (int c = 0; c < k.componentCount; ++c) {
      const FieldDesc& f = l.fields[k.components[c]];
      HeaderRow comp{"component", k.name};
      comp.type = static_cast<int64_t>(f.type);
      comp.field = k.components[c] + 1;
      comp.offset = f.offset;
      comp.size = f.size;
      rows.push_back(comp);
    }
  }
  return rows;
}

int createAll(sqlite3* db, const FileLayout& l) {
  const std::string pragmas = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                              "; PRAGMA user_version = " + std::to_string(kFormatVersion);
  int rc = sql::exec(db, pragmas.c_str());
  if (rc == SQLITE_OK) rc = sql::exec(db, createHeaderTable());
  if (rc == SQLITE_OK) rc = sql::exec(db, createRecordsTable(l).c_str());
  if (rc == SQLITE_OK && reusesNumbers(l)) rc = sql::exec(db, createFreedTable());
  for (size_t k = 0; rc == SQLITE_OK && k < l.keys.size(); ++k) rc = sql::exec(db, createIndex(l, k).c_str());
  if (rc == SQLITE_OK) rc = keepCount(db);
  if (rc != SQLITE_OK) return rc;
  sql::Statement ins;
  rc = ins.prepare(db,
                   "INSERT INTO header(kind, name, type, field, \"offset\", size, digits, decimals, "
                   "attributes, length) VALUES (?,?,?,?,?,?,?,?,?,?)");
  for (const HeaderRow& r : headerRows(l)) {
    if (rc != SQLITE_OK) break;
    ins.bindText(1, r.kind);
    ins.bindText(2, r.name);
    // The order follows the column list of the INSERT, from parameter 3 to 10; check reads its
    // columns in this order too.
    const int64_t nums[] = {r.type, r.field, r.offset, r.size, r.digits, r.decimals, r.attributes, r.length};
    for (int i = 0; i < 8; ++i) ins.bindInt(3 + i, nums[i]);
    rc = ins.step();
    ins.reset();
    // A finished insert returns SQLITE_DONE, which the loop and the caller would otherwise take
    // for an error.
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  return rc;
}

bool check(sqlite3* db, const FileLayout& l, bool checkKeys) {
  int64_t appId = 0, version = 0;
  if (!pragmaInt(db, l, "PRAGMA application_id", appId)) return false;
  if (appId != kApplicationId) {
    int64_t objects = 0;
    if (!pragmaInt(db, l, "SELECT count(*) FROM sqlite_schema", objects)) return false;
    // A new or zero-length database has application id 0 and no schema objects. With id 0 but some
    // object present, it is another program's database.
    if (appId == 0 && objects == 0) return invalid(l, "Empty File");
    return invalid(l, "Foreign Database");
  }
  if (!pragmaInt(db, l, "PRAGMA user_version", version)) return false;
  if (version != kFormatVersion) return invalid(l, "Unknown Format " + std::to_string(version));

  // Tables and indexes, as their CREATE statements were written.
  std::map<std::string, std::string> tables, indexes;
  {
    sql::Statement s;
    // Indexes SQLite makes by itself have no SQL text and are left out. Tables are looked up by
    // name below, so additional ones such as sqlite_sequence or tally do not matter.
    int rc = s.prepare(db, "SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL");
    while (rc == SQLITE_OK && (rc = s.step()) == SQLITE_ROW) {
      const std::string type(s.columnText(0)), name(s.columnText(1)), text(s.columnText(2));
      if (type == "table")
        tables[name] = text;
      else if (type == "index")
        indexes[name] = text;
      rc = SQLITE_OK;
    }
    if (rc != SQLITE_DONE) return sql::failFrom(db, rc, l.fileName);
  }
  if (tables.count("header") == 0 || tables["header"] != createHeaderTable()) return invalid(l, "No Header");

  // The header describes the layout; a file of another layout says whose it is.
  {
    std::vector<HeaderRow> rows;
    sql::Statement s;
    int rc = s.prepare(db,
                       "SELECT kind, name, type, field, \"offset\", size, digits, decimals, attributes, "
                       "length FROM header WHERE kind NOT IN ('salt', 'check') ORDER BY entry");
    while (rc == SQLITE_OK && (rc = s.step()) == SQLITE_ROW) {
      HeaderRow r{std::string(s.columnText(0)), std::string(s.columnText(1))};
      int64_t* nums[] = {&r.type, &r.field, &r.offset, &r.size, &r.digits, &r.decimals, &r.attributes, &r.length};
      for (int i = 0; i < 8; ++i) *nums[i] = s.columnInt(2 + i);
      rows.push_back(std::move(r));
      rc = SQLITE_OK;
    }
    if (rc != SQLITE_DONE) return sql::failFrom(db, rc, l.fileName);
    if (rows != headerRows(l)) {
      // A different prefix tells whose records these are, as in "Holds LOG Records"; with the same
      // prefix the layout itself differs.
      for (const HeaderRow& r : rows)
        if (r.kind == "prefix" && r.name != l.prefix) return invalid(l, "Holds " + r.name.substr(0, 3) + " Records");
      return invalid(l, "Wrong Header");
    }
  }
  if (tables.count("records") == 0 || tables["records"] != createRecordsTable(l))
    return invalid(l, "Wrong Records Table");
  if (!checkKeys) return true;

  // Looking up a missing table yields an empty text, which differs from the CREATE statement, so
  // an absent free-number table also asks for a rebuild.
  bool keysOk = !reusesNumbers(l) || tables["freed"] == createFreedTable();
  size_t expected = 0;
  for (size_t k = 0; k < l.keys.size(); ++k) {
    // Local keys are expected here although the header omits them, so a file lacking one needs a
    // key rebuild but is not refused as another layout.
    auto it = indexes.find(l.keys[k].name);
    if (it == indexes.end() || it->second != createIndex(l, k)) keysOk = false;
    ++expected;
  }
  if (indexes.size() != expected) keysOk = false;  // an index that is no key of the layout
  if (!keysOk) return fail(err::RebuildKeys, "Keys Must Be Rebuilt");
  return true;
}

// The names are collected first and the reading statement ends with its scope, because SQLite
// refuses to drop an index while a read is active on the connection.
int rebuildKeys(sqlite3* db, const FileLayout& l) {
  std::vector<std::string> names;
  {
    sql::Statement s;
    int rc = s.prepare(db, "SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL");
    while (rc == SQLITE_OK && (rc = s.step()) == SQLITE_ROW) {
      names.emplace_back(s.columnText(0));
      rc = SQLITE_OK;
    }
    if (rc != SQLITE_DONE) return rc;
  }
  int rc = SQLITE_OK;
  for (const std::string& n : names) {
    if (rc != SQLITE_OK) break;
    rc = sql::exec(db, ("DROP INDEX " + sql::quoted(n)).c_str());
  }
  if (rc == SQLITE_OK && reusesNumbers(l)) {
    // The list is derived from the records alone: with records 1, 2 and 5 the query counts from 1
    // to 5 and stores 3 and 4.
    rc = sql::exec(db, "DROP TABLE IF EXISTS freed");
    if (rc == SQLITE_OK) rc = sql::exec(db, createFreedTable());
    // Numbers below the highest that no record holds are free again.
    if (rc == SQLITE_OK)
      rc = sql::exec(db,
                     "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < "
                     "(SELECT coalesce(max(rec), 0) FROM records)) INSERT INTO freed SELECT x FROM n "
                     "WHERE x NOT IN (SELECT rec FROM records)");
  }
  // Records that share a value in a unique key make its index fail; the remaining steps are
  // skipped and the code goes to the caller, whose transaction still holds the drops.
  for (size_t k = 0; rc == SQLITE_OK && k < l.keys.size(); ++k) rc = sql::exec(db, createIndex(l, k).c_str());
  if (rc == SQLITE_OK) rc = keepCount(db);
  return rc;
}

}  // namespace rt::schema
