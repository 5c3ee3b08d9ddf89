// The record numbers of the SQLite back end. Numbers never change while a record exists. A
// file that reuses deleted space gives the lowest number a delete gave up (the freed table),
// else one past the highest; a file without that attribute never gives a number twice (its
// table numbers with AUTOINCREMENT). Every number is a LONG.
#include <limits>

#include "runtime/base/errors.h"
#include "runtime/files/internal/sqlite_backend.h"
#include "runtime/files/internal/sqlite_schema.h"

namespace rt::storage {

// The number for the record about to be added, or 0 when SQLite numbers it: the lowest number
// given up by a delete, taken out of the freed table, else one past the highest, which is the
// number SQLite gives a row added without one (a file that reuses numbers has no
// AUTOINCREMENT); so only an owned file, which seals each record with its number, asks for it
// first. Taking a freed number makes the add a step of several statements (`steps`).
bool SqliteBackend::chooseNumber(bool& steps, int64_t& rec) {
  rec = 0;
  if (!schema::reusesNumbers(layout)) return true;
  sql::Statement* lowest =
      cached(slots.lowestFreed, [&] { return "SELECT rec FROM " + sqlText.freedTable() + " ORDER BY rec LIMIT 1"; });
  sql::Statement* highest =
      !encrypted() ? nullptr
                   : cached(slots.highest, [&] { return "SELECT coalesce(max(rec), 0) + 1 FROM " + sqlText.table(); });
  sql::Statement* take =
      cached(slots.takeFreed, [&] { return "DELETE FROM " + sqlText.freedTable() + " WHERE rec = ?1"; });
  if (!lowest || (encrypted() && !highest) || !take) return false;
  int rc;
  {
    sql::ResetOnExit done(*lowest);
    rc = lowest->step();
    if (rc == SQLITE_ROW) rec = lowest->columnInt(0);
  }
  if (rc == SQLITE_ROW && !steps) {
    if (!runCached(slots.savepoint, "SAVEPOINT write")) return false;
    steps = true;
  }
  if (rc == SQLITE_ROW) {
    sql::ResetOnExit done(*take);
    take->bindInt(1, rec);
    rc = take->step();
  } else if (rc == SQLITE_DONE && highest) {  // prepared for an owned file only
    sql::ResetOnExit done(*highest);
    rc = highest->step();
    if (rc == SQLITE_ROW) rec = highest->columnInt(0);
    rc = rc == SQLITE_ROW ? SQLITE_DONE : rc;
  }
  return rc == SQLITE_DONE || sqlFail(rc);
}

// Inserts the buffers as a new record under the number chosen for it; `rec` is the number it
// was given. OR FAIL: SQLite checks every key before it writes any part of the record, so a
// refused add has written nothing; without the default's undo of a half-done statement the
// INSERT needs no statement journal (a copy of every page it touches, which the trigger that
// counts the records would otherwise ask for). An add that fails for a full disk or an I/O
// error may then undo the writes not yet committed, as the contract allows.
bool SqliteBackend::insertNumbered(bool& steps, int64_t& rec) {
  handTx = 0;
  sql::Statement* ins = cached(slots.insert, [&] { return sqlText.insert(); });
  if (!ins || !flushPuts()) return false;
  for (;;) {
    if (!chooseNumber(steps, rec)) return false;
    if (rec > std::numeric_limits<int32_t>::max())
      return fail(err::DiskError, std::string("No Record Numbers Left: ") + layout.fileName);
    sql::ResetOnExit done(*ins);
    if (rec > 0)
      ins->bindInt(1, rec);
    else
      ins->bindNull(1);
    bindRecord(*ins, 2, rec);
    const int rc = ins->step();
    if (rc == SQLITE_DONE && rec == 0) {
      rec = sqlite3_last_insert_rowid(db);
      return withinLongs(rec, steps);
    }
    if (rc == SQLITE_DONE) return true;
    // A number that another tool used meanwhile: take the next free one.
    if (rc == SQLITE_CONSTRAINT_PRIMARYKEY && schema::reusesNumbers(layout)) continue;
    return sqlFail(rc);
  }
}

// A deleted record's number, for the next add of a file that reuses numbers.
bool SqliteBackend::giveBackNumber(int32_t rec) {
  if (!schema::reusesNumbers(layout)) return true;
  sql::Statement* freed =
      cached(slots.keepFreed, [&] { return "INSERT OR IGNORE INTO " + sqlText.freedTable() + "(rec) VALUES (?1)"; });
  if (!freed) return false;
  sql::ResetOnExit done(*freed);
  freed->bindInt(1, rec);
  const int rc = freed->step();
  return rc == SQLITE_DONE || sqlFail(rc);
}

// Record numbers are LONGs: a number past them is never given. The record just added as
// `rec` is then taken out again (an add of several statements is undone by its savepoint), and
// the add fails; true when `rec` is a LONG.
bool SqliteBackend::withinLongs(int64_t rec, bool steps) {
  if (rec <= std::numeric_limits<int32_t>::max()) return true;
  if (!steps) {
    sql::Statement* del = cached(slots.erase, [&] { return sqlText.erase(); });
    if (!del) return false;
    sql::ResetOnExit done(*del);
    del->bindInt(1, rec);
    const int rc = del->step();
    if (rc != SQLITE_DONE) return sqlFail(rc);
  }
  return fail(err::DiskError, std::string("No Record Numbers Left: ") + layout.fileName);
}

}  // namespace rt::storage
