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
  assert(!txn && tallies.empty());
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
  if (!writeTallies()) {
    const SavedError failure;
    rollback();
    return false;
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
  tallies.clear();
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

PgBackend::Tally* PgBackend::tallyOf(const pgschema::Names& n) {
  for (Tally& t : tallies)
    if (t.table == n.tally && t.file == n.file) return &t;
  return nullptr;
}

// Inside a write transaction: this file's tally row, taken at the first add or delete. The
// row lock keeps every other station's add and delete waiting until this transaction ends, so
// the copy stays what the row would hold. Null, without an error, for a file that has no
// tally row: its writes keep their single statements, and fail as those do.
bool PgBackend::takeTally(Tally*& out) {
  PgBackend& owner = tx();
  out = owner.tallyOf(names);
  if (out) return true;
  const pg::Result r = exec("SELECT records, highest FROM " + names.tally + " WHERE file = $1 FOR UPDATE",
                            {pg::Param::text(names.file)});
  if (!r.ok()) return dbFail(r);
  if (r.rows() == 0) return true;
  owner.tallies.push_back({names.tally, names.file, r.integer(0, 0), r.integer(0, 1), false});
  out = &owner.tallies.back();
  return true;
}

// A failed write that took the row: going back to its savepoint lets go of the row's lock, so
// the copy must be taken again. A copy taken before it stays (it holds nothing of this write).
void PgBackend::dropTallyTakenSince(size_t before) {
  std::vector<Tally>& kept = tx().tallies;
  if (kept.size() > before) kept.resize(before);
}

// Just before the commit: each row the transaction's writes changed, written once.
bool PgBackend::writeTallies() {
  bool ok = true;
  for (const Tally& t : tallies)
    if (ok && t.changed)
      ok = run("UPDATE " + t.table + " SET records = $1, highest = $2 WHERE file = $3",
               {pg::Param::of(t.records), pg::Param::of(t.highest), pg::Param::text(t.file)});
  tallies.clear();
  return ok;
}

// The number of a new record: the lowest freed one in a file that reuses them, else one past
// the highest the file ever gave (kept in its tally row, whose lock orders the writers, so no
// number is given twice). A single write raises the count in the same statement; inside a
// write transaction the number comes from the row taken and the count goes up in the copy.
bool PgBackend::insertNumbered(bool& /*steps: one statement whatever the number*/, int64_t& rec) {
  const bool reuse = schema::reusesNumbers(layout);
  const size_t before = tx().tallies.size();
  Tally* tally = nullptr;
  if (stepped && !takeTally(tally)) return false;
  std::string numbered;
  pg::Params p;
  if (tally) {
    numbered = reuse ? "WITH f AS (DELETE FROM " + names.freed + " WHERE rec = (SELECT min(rec) FROM " + names.freed +
                           ") RETURNING rec), n AS (SELECT coalesce((SELECT rec FROM f), $1::bigint) AS rec WHERE "
                           "EXISTS (SELECT 1 FROM f) OR $1::bigint <= 2147483647) "
                     : "WITH n AS (SELECT $1::bigint AS rec WHERE $1::bigint <= 2147483647) ";
    p.push_back(pg::Param::of(tally->highest + 1));
  } else {
    numbered =
        reuse
            ? "WITH f AS (DELETE FROM " + names.freed + " WHERE rec = (SELECT min(rec) FROM " + names.freed +
                  ") RETURNING rec), n AS (UPDATE " + names.tally +
                  " SET records = records + 1, highest = CASE WHEN EXISTS (SELECT 1 FROM f) THEN highest ELSE highest "
                  "+ 1 END WHERE file = $1 AND (highest < 2147483647 OR EXISTS (SELECT 1 FROM f)) RETURNING "
                  "coalesce((SELECT rec FROM f), highest) AS rec) "
            : "WITH n AS (UPDATE " + names.tally +
                  " SET records = records + 1, highest = highest + 1 WHERE file = $1 AND highest < 2147483647 "
                  "RETURNING highest AS rec) ";
    p.push_back(pg::Param::text(names.file));
  }
  if (!numberedInsert(numbered, p, rec)) {
    dropTallyTakenSince(before);
    return false;
  }
  if (tally) {
    ++tally->records;
    if (rec > tally->highest) tally->highest = rec;  // not a freed number
    tally->changed = true;
  }
  return true;
}

// The add's statements after `numbered`, a WITH list whose `n` gives the number (no row: none
// left); `p` holds its parameters.
bool PgBackend::numberedInsert(const std::string& numbered, pg::Params& p, int64_t& rec) {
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
