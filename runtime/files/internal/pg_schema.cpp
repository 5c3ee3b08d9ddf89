/*
 * Turns a FileLayout into PostgreSQL tables, indexes and header rows, and tests whether an
 * existing table still matches that layout. The column list, the index statements and the sort
 * expressions are each built by one helper, which create(), check() and rebuildKeys() share, so
 * what is made and what is expected cannot drift apart. check() goes from cheap to specific:
 * table, header rows, columns, then keys. A RebuildKeys result from it is what rebuildKeys()
 * mends. create() opens and ends its own transaction, while rebuildKeys() runs inside the
 * caller's.
 */
#include "runtime/files/internal/pg_schema.h"

#include <algorithm>
#include <set>

#include "runtime/base/errors.h"
#include "runtime/files/internal/owner_crypto.h"
#include "runtime/files/internal/sqlite_schema.h"

namespace rt::pgschema {
namespace {

bool isText(const FieldDesc& f) { return f.type == VarType::String; }

// Drops everything up to the first colon: "LOG:Name" gives "Name", and a name without a colon
// stays whole.
std::string fieldName(const FieldDesc& f) {
  std::string_view n = f.name;
  const size_t colon = n.find(':');
  if (colon != std::string_view::npos) n.remove_prefix(colon + 1);
  return std::string(n);
}

// The spellings must be those format_type() prints, since check() compares them as text: "int8"
// would make the same table but fail the comparison with "bigint".
const char* columnType(const FieldDesc& f) {
  switch (f.type) {
    case VarType::String: return "text";
    case VarType::Real: return "double precision";
    default: return "bigint";  // LONG, SHORT, BYTE; DECIMAL scaled
  }
}

// The records table's columns as the catalogue names them (name, type), in order.
std::vector<std::pair<std::string, std::string>> expectedColumns(const FileLayout& l) {
  // rec has to stay first, because create() skips entry 0 and declares that column itself. An
  // encrypted file has just rec and sealed, whatever its fields.
  std::vector<std::pair<std::string, std::string>> out{{"rec", "bigint"}};
  if (schema::encrypted(l)) {
    out.emplace_back("sealed", "bytea");
    return out;
  }
  for (const FieldDesc& f : l.fields) out.emplace_back(fieldName(f), columnType(f));
  if (l.memoSize > 0) out.emplace_back(l.memoName, "text");
  return out;
}

bool invalid(const FileLayout& l, const std::string& cause) {
  return fail(err::InvalidFile, cause + ": " + l.fileName);
}

// `key` counts from 1, so key 1 is l.keys[0]. An optional key gets a partial index: records its
// condition leaves out are not in the index, and under a unique key they may therefore repeat.
std::string createIndex(const Names& n, const FileLayout& l, int key) {
  const KeyDesc& k = l.keys[static_cast<size_t>(key - 1)];
  const bool unique = !(k.attributes & keyattr::Duplicates);
  // A unique key is unique on its values alone; a key with duplicates ties by record number.
  std::string out = std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + sql::quoted(k.name) + " ON " +
                    n.table + " (" + keyExprs(l, key) + (unique ? "" : ", rec") + ")";
  const std::string cond = optionalCondition(l, key);
  return cond.empty() ? out : out + " WHERE " + cond;
}

}  // namespace

// The name is cut at the first dot and only A to Z are lowered, so "LOG.DAT" and "log.dat" name
// one table. The SQL names are quoted here and can be pasted into statements, but `file` and
// `station` are plain text, to be passed as values.
Names namesOf(const pg::Connection& c, const std::string& schema, const FileLayout& l) {
  std::string file = l.fileName;
  file = file.substr(0, file.find('.'));
  std::transform(file.begin(), file.end(), file.begin(),
                 [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; });
  const std::string s = c.identifier(schema);
  return {s,    s + "." + c.identifier(file), s + "." + c.identifier(file + "_freed"), s + ".header", s + ".tally",
          file, schema + "." + file};
}

// The "C" collation is spelled out so that the order does not depend on the database's own
// collation. Reads must use this same expression, or the server cannot match them to the key's
// index.
std::string sortExpr(const FileLayout& l, size_t field) {
  std::string col = sql::quoted(fieldName(l.fields[field]));
  if (!isText(l.fields[field])) return col;
  // lower() under the "C" collation folds ASCII letters only, as NOCASE does.
  return schema::noCaseText(l, field) ? "lower(" + col + " COLLATE \"C\")" : "(" + col + " COLLATE \"C\")";
}

std::string keyExprs(const FileLayout& l, int key) {
  const KeyDesc& k = l.keys[static_cast<size_t>(key - 1)];
  std::string out;
  for (int c = 0; c < k.componentCount; ++c) out += (c ? ", " : "") + sortExpr(l, k.components[c]);
  return out;
}

// One filled component is enough to keep a record in the key. With a text and a number component,
// ('', 7) is kept because 7 <> 0, while ('', 0) is left out. The columns are NOT NULL, so no
// comparison here comes out as unknown.
std::string optionalCondition(const FileLayout& l, int key) {
  const KeyDesc& k = l.keys[static_cast<size_t>(key - 1)];
  if (!(k.attributes & keyattr::Optional)) return "";
  std::string out = "(";
  for (int c = 0; c < k.componentCount; ++c) {
    const FieldDesc& f = l.fields[k.components[c]];
    out += (c ? " OR " : "") + sql::quoted(fieldName(f)) + (isText(f) ? " <> ''" : " <> 0");
  }
  return out + ")";
}

bool create(const pg::Connection& c, const Names& n, const FileLayout& l) {
  const std::string name = l.fileName;
  // The advisory lock taken next lasts until this transaction ends, so a second station waits
  // until the shared tables are committed. IF NOT EXISTS alone can still fail when two sessions
  // make the same object at once.
  if (!c.run("BEGIN", name)) return false;
  // Rolls back with exec(), as a failing run() would record its own error over the one that led
  // here.
  auto undo = [&] {
    pg::Result r = c.exec("ROLLBACK");
    return false;
  };
  // Stations making files of one schema at once make its shared tables once.
  bool ok =
      c.run("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", name, {pg::Param::text(n.schema)}) &&
      c.run("CREATE SCHEMA IF NOT EXISTS " + n.schema, name) &&
      c.run("CREATE TABLE IF NOT EXISTS " + n.header +
                " (file text NOT NULL, entry integer NOT NULL, kind text NOT NULL, name text NOT NULL DEFAULT '', "
                "type bigint NOT NULL DEFAULT 0, field bigint NOT NULL DEFAULT 0, \"offset\" bigint NOT NULL "
                "DEFAULT 0, size bigint NOT NULL DEFAULT 0, digits bigint NOT NULL DEFAULT 0, decimals bigint "
                "NOT NULL DEFAULT 0, attributes bigint NOT NULL DEFAULT 0, length bigint NOT NULL DEFAULT 0, "
                "data bytea, PRIMARY KEY (file, entry))",
            name) &&
      c.run("CREATE TABLE IF NOT EXISTS " + n.tally +
                " (file text PRIMARY KEY, records bigint NOT NULL, highest bigint NOT NULL)",
            name);
  if (!ok) return undo();
  std::string table = "CREATE TABLE " + n.table + " (rec bigint PRIMARY KEY";
  const auto cols = expectedColumns(l);
  // Starts at 1 because rec is already declared as the primary key.
  for (size_t i = 1; i < cols.size(); ++i)
    table += ", " + sql::quoted(cols[i].first) + " " + cols[i].second + " NOT NULL DEFAULT " +
             (cols[i].second == "text"    ? "''"
              : cols[i].second == "bytea" ? "''::bytea"
                                          : "0");
  // Without IF NOT EXISTS, so that a table already there is reported instead of being taken over.
  const pg::Result made = c.exec(table + ")");
  if (!made.ok()) {
    // 42P07 is PostgreSQL's duplicate_table.
    if (made.sqlState() == "42P07") {
      undo();
      return fail(err::AccessDenied, "File Exists: " + name);
    }
    pg::failFrom(c, made, name);
    return undo();
  }
  if (schema::reusesNumbers(l)) ok = c.run("CREATE TABLE " + n.freed + " (rec bigint PRIMARY KEY)", name);
  // Stops at the first failure: the server refuses further statements in a failed transaction, and
  // their error would hide the cause.
  for (int k = 1; ok && static_cast<size_t>(k) <= l.keys.size(); ++k) ok = c.run(createIndex(n, l, k), name);
  // Rows left under this name by an earlier table would collide on (file, entry) or carry an old
  // count forward, so the header rows are deleted and the tally is set back to zero.
  ok = ok && c.run("DELETE FROM " + n.header + " WHERE file = $1", name, {pg::Param::text(n.file)}) &&
       c.run("INSERT INTO " + n.tally +
                 " (file, records, highest) VALUES ($1, 0, 0) ON CONFLICT (file) DO UPDATE SET "
                 "records = 0, highest = 0",
             name, {pg::Param::text(n.file)});
  // Entries number the rows 1, 2, 3 in headerRows() order, which check() relies on when it reads
  // them back; a salt takes the number after the last.
  int entry = 0;
  for (const schema::HeaderRow& r : schema::headerRows(l)) {
    if (!ok) break;
    ok = c.run(
        "INSERT INTO " + n.header +
            " (file, entry, kind, name, type, field, \"offset\", size, digits, decimals, attributes, length) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
        name,
        {pg::Param::text(n.file), pg::Param::of(++entry), pg::Param::text(r.kind), pg::Param::text(r.name),
         pg::Param::of(r.type), pg::Param::of(r.field), pg::Param::of(r.offset), pg::Param::of(r.size),
         pg::Param::of(r.digits), pg::Param::of(r.decimals), pg::Param::of(r.attributes), pg::Param::of(r.length)});
  }
  if (ok && schema::encrypted(l)) {
    uint8_t salt[OwnerSecret::kSaltSize];
    makeOwnerSalt(salt);
    // Sent as bytes with an explicit size, since a zero byte in the salt would end a C string
    // early.
    ok = c.run("INSERT INTO " + n.header + " (file, entry, kind, data) VALUES ($1, $2, 'salt', $3)", name,
               {pg::Param::text(n.file), pg::Param::of(++entry),
                pg::Param::bytes(std::string(reinterpret_cast<const char*>(salt), sizeof salt))});
  }
  if (!ok || !c.run("COMMIT", name)) return undo();
  return true;
}

bool check(const pg::Connection& c, const Names& n, const FileLayout& l, bool checkKeys) {
  const std::string name = l.fileName;
  // to_regclass() gives null for a missing name where a cast to regclass would raise an error,
  // which would also fail a surrounding transaction.
  const pg::Result found = c.exec("SELECT to_regclass($1) IS NOT NULL, to_regclass($2) IS NOT NULL",
                                  {pg::Param::text(n.table), pg::Param::text(n.header)});
  if (!found.ok()) return pg::failFrom(c, found, name);
  if (!found.integer(0, 0)) return fail(err::FileNotFound, "File Not Found: " + name);
  if (!found.integer(0, 1)) return invalid(l, "No Header");

  const pg::Result head =
      c.exec("SELECT kind, name, type, field, \"offset\", size, digits, decimals, attributes, length FROM " + n.header +
                 " WHERE file = $1 AND kind NOT IN ('salt', 'check') ORDER BY entry",
             {pg::Param::text(n.file)});
  if (!head.ok()) return pg::failFrom(c, head, name);
  // The header table is shared, so it can exist and still hold nothing for this file.
  if (head.rows() == 0) return invalid(l, "No Header");
  std::vector<schema::HeaderRow> rows;
  for (int r = 0; r < head.rows(); ++r) {
    schema::HeaderRow h{std::string(head.bytes(r, 0)), std::string(head.bytes(r, 1))};
    // The order must follow the SELECT list from its third column: type is column 2, length column
    // 9.
    int64_t* nums[] = {&h.type, &h.field, &h.offset, &h.size, &h.digits, &h.decimals, &h.attributes, &h.length};
    for (int i = 0; i < 8; ++i) *nums[i] = head.integer(r, 2 + i);
    rows.push_back(std::move(h));
  }
  // Compares whole rows in order, so a moved field fails as a changed one does. A differing prefix
  // row gets a message of its own.
  if (rows != schema::headerRows(l)) {
    for (const schema::HeaderRow& r : rows)
      if (r.kind == "prefix" && r.name != l.prefix) return invalid(l, "Holds " + r.name.substr(0, 3) + " Records");
    return invalid(l, "Wrong Header");
  }

  const pg::Result cols = c.exec(
      "SELECT attname::text, format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = $1::regclass AND "
      "attnum > 0 AND NOT attisdropped ORDER BY attnum",
      {pg::Param::text(n.table)});
  if (!cols.ok()) return pg::failFrom(c, cols, name);
  std::vector<std::pair<std::string, std::string>> have;
  for (int r = 0; r < cols.rows(); ++r) have.emplace_back(cols.bytes(r, 0), cols.bytes(r, 1));
  if (have != expectedColumns(l)) return invalid(l, "Wrong Records Table");
  if (!checkKeys) return true;

  // The keys: an index of each key's name and definition, and no other; the freed numbers.
  const pg::Result idx = c.exec(
      "SELECT c.relname::text, pg_get_indexdef(i.indexrelid) FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
      "WHERE i.indrelid = $1::regclass AND NOT i.indisprimary ORDER BY 1",
      {pg::Param::text(n.table)});
  const pg::Result freed = c.exec("SELECT to_regclass($1) IS NOT NULL", {pg::Param::text(n.freed)});
  if (!idx.ok()) return pg::failFrom(c, idx, name);
  if (!freed.ok()) return pg::failFrom(c, freed, name);
  std::set<std::string> names;
  for (int r = 0; r < idx.rows(); ++r) names.emplace(idx.bytes(r, 0));
  std::set<std::string> wanted;
  for (const KeyDesc& k : l.keys) wanted.emplace(k.name);
  // A missing freed table counts as a key fault because rebuildKeys() makes it again.
  const bool keysOk = names == wanted && (!schema::reusesNumbers(l) || freed.integer(0, 0));
  if (!keysOk) return fail(err::RebuildKeys, "Keys Must Be Rebuilt");
  return true;
}

bool rebuildKeys(const pg::Connection& c, const Names& n, const FileLayout& l) {
  const std::string name = l.fileName;
  const pg::Result idx = c.exec(
      "SELECT c.relname::text FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid WHERE i.indrelid = "
      "$1::regclass AND NOT i.indisprimary",
      {pg::Param::text(n.table)});
  if (!idx.ok()) return pg::failFrom(c, idx, name);
  // The names are already in the client's result, so dropping while looping is fine. The schema is
  // given because a bare index name would be looked up through the search path.
  for (int r = 0; r < idx.rows(); ++r)
    if (!c.run("DROP INDEX " + n.schema + "." + c.identifier(idx.bytes(r, 0)), name)) return false;
  // An existing freed table keeps its numbers.
  if (schema::reusesNumbers(l) && !c.run("CREATE TABLE IF NOT EXISTS " + n.freed + " (rec bigint PRIMARY KEY)", name))
    return false;
  for (int k = 1; static_cast<size_t>(k) <= l.keys.size(); ++k) {
    const pg::Result r = c.exec(createIndex(n, l, k));
    if (r.ok()) continue;
    // 23505 is a unique violation: two records hold the same values in a unique key.
    if (r.sqlState() == "23505") return fail(err::DuplicateKey, "Duplicate Key: " + name);
    return pg::failFrom(c, r, name);
  }
  // The highest number does not go down: with 55 in the tally and 40 the largest rec left,
  // greatest(55, 40) keeps 55. An empty table still yields one row, with count 0 and the null max
  // turned into 0.
  return c.run("INSERT INTO " + n.tally + " (file, records, highest) SELECT $1, count(*), coalesce(max(rec), 0) FROM " +
                   n.table +
                   " ON CONFLICT (file) DO UPDATE SET records = excluded.records, highest = "
                   "greatest(" +
                   n.tally + ".highest, excluded.highest)",
               name, {pg::Param::text(n.file)});
}

}  // namespace rt::pgschema
