// The PostgreSQL back end's transactions: single writes, holds and locks (the table taken in
// SHARE ROW EXCLUSIVE mode), buffered writing with its group commits, joint writing over one
// connection, record numbers, and the owner key kept in the header.
#include <cassert>
#include <climits>

#include "runtime/base/errors.h"
#include "runtime/base/saved_error.h"
#include "runtime/files/internal/pg_backend.h"
#include "runtime/files/internal/sqlite_schema.h"

namespace rt::storage {
namespace {

int timeoutMs(int seconds, int fallbackMs) {
  if (seconds < 0) return fallbackMs;
  return seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
}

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
         run("LOCK TABLE " + names.table + (guest ? ", " + guest->names.table : std::string()) +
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

void PgBackend::forgetUndone() {
  for (PgBackend* f : {this, guest}) {
    if (!f) continue;
    f->dropAhead();
    f->countKnown = false;
    f->codec.forgetImage();
    f->keyVerified = false;
  }
}

bool PgBackend::groupCommitIfDue() {
  PgBackend& t = tx();
  if (!t.streaming || t.pending < t.group) return true;
  t.pending = 0;
  if (t.commit() && t.begin(kPgBusyMs, t.anyHeldOrLocked())) return true;
  t.streaming = t.held = t.locked = false;
  if (t.guest) t.guest->held = t.guest->locked = false;
  return false;
}

void PgBackend::recoverLostTxn() {
  pending = 0;
  rollback();
  if ((streaming || anyHeldOrLocked()) && begin(kPgBusyMs, anyHeldOrLocked())) return;
  streaming = held = locked = false;
  if (guest) guest->held = guest->locked = false;
}

// A write inside an open transaction is a savepoint, so that its failure undoes it alone; a
// write of several statements outside one is a transaction of its own; any other write is one
// statement, whole or not at all.
bool PgBackend::beginWrite(bool multi) {
  countKnown = false;
  stepped = singleTxn = false;
  PgBackend& t = tx();
  if (t.txnLost()) {
    t.recoverLostTxn();
    return fail(err::DiskError, undoneText(layout));
  }
  if (t.txn) {
    if (!run("SAVEPOINT write")) return settle(false);
    stepped = true;
  } else if (multi) {
    if (!run("BEGIN")) return false;
    singleTxn = true;
  }
  return true;
}

bool PgBackend::endWrite(bool ok) {
  if (stepped) {
    stepped = false;
    // A failed statement leaves the transaction failed until it goes back to the savepoint;
    // only a transaction the server ended (the connection lost) is gone whole.
    if (!ok && PQtransactionStatus(conn().get()) == PQTRANS_INERROR) {
      const SavedError failure;
      run("ROLLBACK TO write");
    }
    if (ok) {
      ok = tx().txnLost() || run("RELEASE write");
    } else if (!tx().txnLost()) {
      const SavedError failure;
      run("RELEASE write");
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

bool PgBackend::settle(bool ok) {
  PgBackend& t = tx();
  if (!ok && t.txnLost()) {
    {
      const SavedError failure;
      t.recoverLostTxn();
    }
    return fail(errorCode(), errorText() + " (the writes not yet committed were undone)");
  }
  if (t.streaming) {
    if (ok) ++t.pending;
    return ok;
  }
  if (!t.txn) return ok;
  if (ok && t.txnLost()) {
    const bool keep = t.anyHeldOrLocked();
    t.recoverLostTxn();
    return !keep || t.txn;
  }
  const int failedCode = ok ? 0 : errorCode();
  const std::string failedText = ok ? "" : errorText();
  if (!t.commit()) return false;
  // Writes under a lock are committed when they return; the lock goes on.
  if (t.anyHeldOrLocked() && !t.begin(kPgBusyMs, true)) {
    held = locked = false;
    t.held = t.locked = false;
    return false;
  }
  if (!ok) return fail(failedCode, failedText);
  return true;
}

// --- Holds and locks --------------------------------------------------------------------------

void PgBackend::takeWrites(bool& taken, int waitMs, int refusedCode, const char* refusedText) {
  if (!enter()) return;
  if (taken) {
    clearError();
    return;
  }
  PgBackend& t = tx();
  if (!t.txn && !t.begin(waitMs, true)) {
    if (errorCode() == err::FileLocked) fail(refusedCode, std::string(refusedText) + layout.fileName);
    return;
  }
  taken = true;
  clearError();
}

void PgBackend::giveWritesBack(bool& taken) {
  if (!enter()) return;
  if (!taken) {
    clearError();
    return;
  }
  taken = false;
  if (settle(true)) clearError();
}

void PgBackend::hold(int seconds) {
  takeWrites(held, timeoutMs(seconds, kPgBusyMs), err::HeldByAnother, "Record Held: ");
}

void PgBackend::release() { giveWritesBack(held); }

void PgBackend::lock(int seconds) { takeWrites(locked, timeoutMs(seconds, 0), err::FileLocked, "File Is Locked: "); }

void PgBackend::unlock() { giveWritesBack(locked); }

// --- Buffered and joint writing ---------------------------------------------------------------

void PgBackend::stream() {
  if (!enter()) return;
  PgBackend& t = tx();
  if (t.streaming) {
    clearError();
    return;
  }
  if (!t.txn && !t.begin(kPgBusyMs, false)) return;
  t.streaming = true;
  t.pending = 0;
  clearError();
}

bool PgBackend::startJoint(PgBackend& g) {
  const std::string name = layout.fileName;
  if (&g == this || !isOpen() || !g.isOpen() || mode != g.mode || g.place.conninfo != place.conninfo)
    return fail(err::FileNotOpen, "File Not Open: " + name + ": for joint buffering");
  if (txn || g.txn || host || guest || g.host || g.guest)
    return fail(err::FileLocked, "File Is Locked: " + name + ": held, locked or buffered");
  g.dropAhead();
  g.host = this;
  guest = &g;
  if (!begin(kPgBusyMs, false)) {
    const SavedError failure;
    endJoint();
    return false;
  }
  streaming = true;
  pending = 0;
  return true;
}

bool PgBackend::endJoint(bool keep) {
  assert(guest);
  bool ok = true;
  if (txn && keep) ok = commit();
  if (txn && !keep) rollback();
  streaming = false;
  PgBackend& g = *guest;
  g.dropAhead();
  g.host = nullptr;
  g.held = g.locked = false;
  guest = nullptr;
  return ok;
}

bool PgBackend::endBuffering() {
  if (guest) return endJoint();
  if (host) return host->endJoint();
  if (!streaming) return true;
  streaming = false;
  pending = 0;
  if (!commit()) return false;
  if (anyHeldOrLocked() && !begin(kPgBusyMs, true)) {
    held = locked = false;
    return false;
  }
  return true;
}

bool PgBackend::discardBuffering() {
  dropAhead();
  countKnown = false;
  codec.forgetImage();
  last = 0;
  if (guest) {
    guest->dropAhead();
    guest->countKnown = false;
    guest->codec.forgetImage();
    guest->last = 0;
    return endJoint(false);
  }
  if (host) return host->discardBuffering();
  if (!streaming) return true;
  streaming = false;
  pending = 0;
  rollback();
  if (anyHeldOrLocked() && !begin(kPgBusyMs, true)) {
    held = locked = false;
    return false;
  }
  return true;
}

void PgBackend::streamJoint(Backend& other) {
  checkInvariants();
  auto* g = dynamic_cast<PgBackend*>(&other);
  if (!g) {
    fail(err::FileNotOpen, std::string("File Not Open: ") + layout.fileName + ": for joint buffering");
    return;
  }
  if (startJoint(*g)) clearError();
}

void PgBackend::setStreamGroup(int writes) {
  group = writes < 1 ? 1 : writes;
  clearError();
}

void PgBackend::flush() {
  if (!enter()) return;
  if (endBuffering()) clearError();
}

void PgBackend::discard() {
  if (!enter()) return;
  if (discardBuffering()) clearError();
}

// --- Record numbers ---------------------------------------------------------------------------

// The number of a new record: the lowest freed one in a file that reuses them, else one past
// the highest the file ever gave (kept in its tally row, whose lock orders the writers, so no
// number is given twice). The count goes up in the same statement.
bool PgBackend::insertNumbered(int64_t& rec) {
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

bool PgBackend::ensureKey() {
  if (keyVerified) return true;
  const std::string name = layout.fileName;
  if (!secret.hasPassword()) return fail(err::WrongPassword, "No Owner Password: " + name);
  std::string salt, check;
  bool hasSalt = false, hasCheck = false;
  if (!readHeaderBlob("salt", salt, hasSalt) || !readHeaderBlob("check", check, hasCheck)) return false;
  return deriveOwnerKey(secret, name, hasSalt, salt, hasCheck, check, keyVerified);
}

bool PgBackend::storeCheckIfMissing() {
  if (keyVerified) return true;
  std::string check;
  bool hasCheck = false;
  if (!readHeaderBlob("check", check, hasCheck)) return false;
  if (hasCheck) {
    if (!secret.matchesCheck(check))
      return fail(err::WrongPassword, std::string("Wrong Owner Password: ") + layout.fileName);
  } else if (!run("INSERT INTO " + names.header +
                      " (file, entry, kind, data) SELECT $1, coalesce(max(entry), 0) + 1, "
                      "'check', $2 FROM " +
                      names.header + " WHERE file = $1",
                  {pg::Param::text(names.file), pg::Param::bytes(secret.makeCheck())})) {
    return false;
  }
  keyVerified = true;
  return true;
}

void PgBackend::setOwnerPassword(std::string_view password) {
  keyVerified = false;
  if (!secret.setPassword(password)) {
    fail(err::DiskError, std::string("Out Of Memory: ") + layout.fileName + ": locked memory for the password");
    return;
  }
  clearError();
}

}  // namespace rt::storage
