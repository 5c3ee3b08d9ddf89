/*
 * Builds the statements as text with numbered parameters, and leaves binding and running them to
 * the caller. Small pieces (column list, key condition, order) are joined into whole statements,
 * so the parameter numbers must run on from one piece to the next: key values come first, then a
 * record number where one is needed, then the row limit. Keys count from 1, and 0 means physical
 * order.
 */
#include "runtime/files/internal/key_sql.h"

#include <algorithm>

#include "runtime/files/internal/sqlite_db.h"
#include "runtime/files/internal/sqlite_schema.h"

namespace rt::storage {

std::string KeySql::table() const { return sql::quoted(schema) + ".records"; }
std::string KeySql::freedTable() const { return sql::quoted(schema) + ".freed"; }
std::string KeySql::headerTable() const { return sql::quoted(schema) + ".header"; }

// An encrypted layout keeps its data in the one column "sealed". The order of this list is also
// the order in which insert() numbers its parameters.
std::string KeySql::selectList() const {
  if (schema::encrypted(layout)) return "rec, sealed";
  std::string out = "rec";
  for (const FieldDesc& f : layout.fields) out += ", " + schema::column(f);
  if (layout.memoSize > 0) out += ", " + sql::quoted(layout.memoName);
  return out;
}

std::string KeySql::numberList(int order) const {
  return order > 0 ? "rec, " + schema::keyColumns(layout, static_cast<size_t>(order - 1)) : "rec";
}

// Needs a key of at least 1, since key - 1 is used as an index; callers with order 0 must leave it
// out. The optional key's condition keeps records outside that key from being found through it.
std::string KeySql::where(int key, const std::string& cond) const {
  const std::string opt = schema::optionalCondition(layout, static_cast<size_t>(key - 1));
  if (cond.empty()) return opt.empty() ? "" : " WHERE " + opt;
  return " WHERE " + cond + (opt.empty() ? "" : " AND " + opt);
}

// With two components and firstParam 1 this gives "a = ?1 AND b = ?2", so the next free parameter
// is ?3.
std::string KeySql::equalTo(int key, int firstParam) const {
  const KeyDesc& k = keyDesc(key);
  std::string out;
  for (int c = 0; c < k.componentCount; ++c) {
    if (c) out += " AND ";
    out += schema::column(layout.fields[k.components[c]]) + " = ?" + std::to_string(firstParam + c);
  }
  return out;
}

// Every column takes the same direction, so a backward scan is the exact reverse of a forward one.
// Ending on rec gives records with equal key values a fixed order.
std::string KeySql::orderBy(int key, bool forward, int limitParam) const {
  const char* dir = forward ? "" : " DESC";
  std::string out = " ORDER BY ";
  if (key > 0) {
    const KeyDesc& k = keyDesc(key);
    for (int c = 0; c < k.componentCount; ++c) out += schema::column(layout.fields[k.components[c]]) + dir + ", ";
  }
  return out + "rec" + dir + " LIMIT ?" + std::to_string(limitParam);
}

std::string KeySql::seek(int order, SeekKind kind, bool forward, bool numbersOnly) const {
  const std::string head = "SELECT " + (numbersOnly ? numberList(order) : selectList()) + " FROM " + table();
  const char* cmp = forward ? " > " : " < ";
  switch (kind) {
    case FromEnd: return head + (order > 0 ? where(order, "") : "") + orderBy(order, forward, 1);
    case ByNumber: return head + " WHERE rec" + cmp + "?1" + orderBy(0, forward, 2);
    // Stays within one key value and moves by record number. Beyond goes on to the next values, so
    // the two together cover everything past a position in a key's order.
    case SameValue: {
      const int n = keyDesc(order).componentCount;
      return head + where(order, equalTo(order, 1) + " AND rec" + cmp + "?" + std::to_string(n + 1)) +
             orderBy(0, forward, n + 2);
    }
    // Beyond compares whole rows, column by column from the left: (a, b) > (?1, ?2) holds when a
    // is greater, or when a is equal and b is greater. With two components the limit is ?3.
    default: {
      const int n = keyDesc(order).componentCount;
      std::string lhs = "(" + schema::keyColumns(layout, static_cast<size_t>(order - 1)) + ")", rhs = "(";
      for (int c = 0; c < n; ++c) rhs += (c ? ", ?" : "?") + std::to_string(c + 1);
      rhs += ")";
      return head + where(order, lhs + cmp + rhs) + orderBy(order, forward, n + 1);
    }
  }
}

std::string KeySql::byNumber() const { return "SELECT " + selectList() + " FROM " + table() + " WHERE rec = ?1"; }

std::string KeySql::getByKey(int key) const {
  return "SELECT " + selectList() + " FROM " + table() + where(key, equalTo(key, 1)) + " ORDER BY rec LIMIT 1";
}

// The record number must not be bound as NULL: rec <> NULL is never true, so no duplicate would be
// found.
std::string KeySql::duplicateOf(int key) const {
  const int n = keyDesc(key).componentCount;
  return "SELECT 1 FROM " + table() + where(key, equalTo(key, 1) + " AND rec <> ?" + std::to_string(n + 1)) +
         " LIMIT 1";
}

std::string KeySql::insert() const {
  const std::string cols = selectList();
  std::string params = "?1";
  // One comma separates two columns, so "rec, sealed" gives 2 and the parameters "?1, ?2". The
  // count holds only while no column name contains a comma.
  const auto n = std::count(cols.begin(), cols.end(), ',') + 1;
  for (int i = 1; i < n; ++i) params += ", ?" + std::to_string(i + 1);
  return "INSERT OR FAIL INTO " + table() + "(" + cols + ") VALUES (" + params + ")";
}

std::string KeySql::setList(const std::vector<size_t>& changed, bool sealed) const {
  if (sealed) return "sealed = ?1";
  std::string sets;
  int i = 1;
  for (size_t f : changed) {
    if (i > 1) sets += ", ";
    // An index past the last field stands for the memo column.
    sets += (f < layout.fields.size() ? schema::column(layout.fields[f]) : sql::quoted(layout.memoName)) + " = ?" +
            std::to_string(i);
    ++i;
  }
  return changed.empty() ? "rec = rec" : sets;  // nothing changed: only whether the record is there
}

std::string KeySql::update(const std::vector<size_t>& changed, bool sealed, int recParam) const {
  return "UPDATE " + table() + " SET " + setList(changed, sealed) + " WHERE rec = ?" + std::to_string(recParam);
}

std::string KeySql::updateAll(const std::vector<size_t>& changed, int records) const {
  std::string numbers;
  // Record numbers follow the field values: two changed fields and three records give "?3, ?4,
  // ?5".
  const int first = static_cast<int>(changed.size()) + 1;
  for (int i = 0; i < records; ++i) numbers += (i > 0 ? ", ?" : "?") + std::to_string(first + i);
  return "UPDATE " + table() + " SET " + setList(changed, false) + " WHERE rec IN (" + numbers + ")";
}

std::string KeySql::erase() const { return "DELETE FROM " + table() + " WHERE rec = ?1"; }

}  // namespace rt::storage
