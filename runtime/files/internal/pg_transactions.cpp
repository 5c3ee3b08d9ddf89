// The PostgreSQL back end's primitives of the transaction state machine
// (transacting_backend.h): single writes, a hold's or a lock's transaction (the table taken in
// SHARE ROW EXCLUSIVE mode), joint writing over one connection, record numbers, and the owner
// key kept in the header.
#include <cassert>

#include "runtime/base/errors.h"
#include "runtime/base/saved_error.h"
#include "runtime/files/internal/pg_backend.h"
#include "runtime/files/internal/sqlite_schema.h"

namespace rt::storage {
namespace {

constexpr const char* kSavepoint = "SAVEPOINT write";

std::string undoneText(const FileLayout& l) {
  return std::string("Writes Undone: ") + l.fileName + ": by an earlier failure";
}

}  // namespace

// Begins this file's write transaction; `lockTable` (a hold or a lock) also keeps other
// stations from writing the table until it ends, waiting for them at most `ms`.
bool PgBackend::begin(int ms, bool lockTable) {
  assert(!txn);
  if (!run("BEGIN")) return false;
  bool ok = true;
  if (lockTable) {
    // lock_timeout 0 would wait for ever: no wait at all is NOWAIT.
    ok = (ms == 0 || run("SET LOCAL lock_timeout = " + std::to_string(ms))) &&
         run("LOCK TABLE " + names.table +
             (guest ? ", " + static_cast<const PgBackend*>(guest)->names.table : std::string()) +
             " IN SHARE ROW EXCLUSIVE MODE" + (ms == 0 ? " NOWAIT" : ""));
  }
  if (!ok) {
    const SavedError failure;
    pg::Result undo = exec("ROLLBACK");
    return false;
  }
  txn = true;
  ++txSerial;
  return true;
}

bool PgBackend::commit() {
  assert(txn);
  if (txnLost()) {
    rollback();
    return fail(err::DiskError, undoneText(layout));
  }
  const pg::Result r = exec("COMMIT");
  txn = false;
  if (r.ok()) return true;
  dbFail(r);
  forgetUndone();
  return false;
}

void PgBackend::rollback() {
  if (conn().inTransaction()) pg::Result undo = exec("ROLLBACK");
  txn = false;
  forgetUndone();
}

// A write inside an open transaction is a savepoint, so that its failure undoes it alone; a
// write of several statements outside one is a transaction of its own; any other write is one
// statement, whole or not at all. The savepoint costs no exchange of its own: it goes with the
// write's first statement, and its release with the next statement after the write (or not at
// all, when that ends the transaction), since neither can fail but with the transaction.
bool PgBackend::beginWrite(bool multi) {
  countKnown = false;
  stepped = singleTxn = false;
  PgBackend& t = tx();
  if (t.txnLost()) {
    t.recoverLostTxn();
    return fail(err::DiskError, undoneText(layout));
  }
  if (t.txn) {
    conn().sendAhead(kSavepoint);
    stepped = true;
  } else if (multi) {
    if (!run("BEGIN")) return false;
    singleTxn = true;
  }
  return true;
}

bool PgBackend::endWrite(bool ok, bool /*steps: every write here is a step*/) {
  if (stepped) {
    stepped = false;
    // A write that sent nothing has nothing to undo or release.
    if (!conn().takeBack(kSavepoint)) {
      // A failed statement leaves the transaction failed until it goes back to the savepoint;
      // only a transaction the server ended (the connection lost) is gone whole.
      if (!ok && PQtransactionStatus(conn().get()) == PQTRANS_INERROR) {
        const SavedError failure;
        run("ROLLBACK TO write");
      }
      if (!tx().txnLost()) conn().sendAhead("RELEASE write");
    }
  } else if (singleTxn) {
    singleTxn = false;
    if (ok) return run("COMMIT") || (forgetUndone(), false);
    const SavedError failure;
    pg::Result undo = exec("ROLLBACK");
    return false;
  }
  const bool done = settle(ok);
  if (!done) keyVerified = false;
  return done;
}

// --- Joint writing ---------------------------------------------------------------------------

// Both tables are in databases of one conninfo: the guest uses this file's connection and
// transaction as they are.
bool PgBackend::canJoin(const TransactingBackend& guestFile) const {
  return static_cast<const PgBackend&>(guestFile).place.conninfo == place.conninfo;
}

bool PgBackend::lendConnection(TransactingBackend& guestFile) {
  static_cast<PgBackend&>(guestFile).dropAhead();
  return true;
}

bool PgBackend::takeConnectionBack(TransactingBackend& guestFile) {
  static_cast<PgBackend&>(guestFile).dropAhead();
  return true;
}

// --- Record numbers ---------------------------------------------------------------------------

// The number of a new record: the lowest freed one in a file that reuses them, else one past
// the highest the file ever gave (kept in its tally row, whose lock orders the writers, so no
// number is given twice). The count goes up in the same statement.
bool PgBackend::insertNumbered(bool& /*steps: one statement whatever the number*/, int64_t& rec) {
  const bool reuse = schema::reusesNumbers(layout);
  std::string numbered =
      reuse ? "WITH f AS (DELETE FROM " + names.freed + " WHERE rec = (SELECT min(rec) FROM " + names.freed +
                  ") RETURNING rec), n AS (UPDATE " + names.tally +
                  " SET records = records + 1, highest = CASE WHEN EXISTS (SELECT 1 FROM f) THEN highest ELSE highest "
                  "+ 1 END WHERE file = $1 AND (highest < 2147483647 OR EXISTS (SELECT 1 FROM f)) RETURNING "
                  "coalesce((SELECT rec FROM f), highest) AS rec) "
            : "WITH n AS (UPDATE " + names.tally +
                  " SET records = records + 1, highest = highest + 1 WHERE file = $1 AND highest < 2147483647 "
                  "RETURNING highest AS rec) ";
  pg::Params p{pg::Param::text(names.file)};
  pg::Result r;
  if (encrypted()) {
    // A sealed record is bound to its number: the number first, then the record.
    r = exec(numbered + "SELECT rec FROM n", p);
    if (!r.ok()) return dbFail(r);
    if (r.rows() == 0) return fail(err::DiskError, std::string("No Record Numbers Left: ") + layout.fileName);
    rec = r.integer(0, 0);
    pg::Params q{pg::Param::of(rec)};
    bindRecord(q, rec);
    r = exec("INSERT INTO " + names.table + " (rec, sealed) VALUES ($1, $2)", q);
    return r.ok() || dbFail(r);
  }
  bindRecord(p, 0);
  std::string cols = selectList(), values = "n.rec";
  for (size_t i = 2; i <= p.size(); ++i) values += ", $" + std::to_string(i);
  r = exec(numbered + "INSERT INTO " + names.table + " (" + cols + ") SELECT " + values + " FROM n RETURNING rec", p);
  if (!r.ok()) return dbFail(r);
  if (r.rows() == 0) return fail(err::DiskError, std::string("No Record Numbers Left: ") + layout.fileName);
  rec = r.integer(0, 0);
  return true;
}

// --- Owner key --------------------------------------------------------------------------------

bool PgBackend::readHeaderBlob(const char* kind, std::string& out, bool& found) {
  const pg::Result r = exec("SELECT data FROM " + names.header + " WHERE file = $1 AND kind = $2",
                            {pg::Param::text(names.file), pg::Param::text(kind)});
  if (!r.ok()) return dbFail(r);
  found = r.rows() > 0 && !r.isNull(0, 0);
  if (found) out.assign(r.bytes(0, 0));
  return true;
}

bool PgBackend::storeCheck(const std::string& check) {
  return run("INSERT INTO " + names.header +
                 " (file, entry, kind, data) SELECT $1, coalesce(max(entry), 0) + 1, 'check', $2 FROM " + names.header +
                 " WHERE file = $1",
             {pg::Param::text(names.file), pg::Param::bytes(check)});
}

}  // namespace rt::storage
