// The SQLite back end's primitives of the transaction state machine (transacting_backend.h):
// BEGIN IMMEDIATE with a busy wait, COMMIT and ROLLBACK, each write a savepoint of its own when
// it takes several statements, and joint writing over two files on one connection (ATTACH).
#include <algorithm>
#include <cassert>
#include <iterator>

#include "runtime/base/errors.h"
#include "runtime/base/saved_error.h"
#include "runtime/files/internal/sqlite_backend.h"

namespace rt::storage {

// SQLite's own busy wait, step for step (a waiting station tries again at least every 100 ms,
// which the run's pause relies on), with a stamp at every try that failed.
int SqliteBackend::waitBusy(void* wait, int tries) {
  static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  static constexpr int kSteps = static_cast<int>(std::size(kDelays));
  const auto& w = *static_cast<const BusyWait*>(wait);
  int prior = 0;
  for (int i = 0; i < std::min(tries, kSteps); ++i) prior += kDelays[i];
  if (tries > kSteps) prior += kDelays[kSteps - 1] * (tries - kSteps);
  const int delay = std::min(kDelays[std::min(tries, kSteps - 1)], w.ms - prior);
  if (delay <= 0) return 0;
  for (const StationLock* lock : w.stamps)
    if (lock) lock->stampWaiting();
  sqlite3_sleep(delay);
  return 1;
}

// BEGIN IMMEDIATE, waiting at most `ms` for another station's write; false when it could not.
bool SqliteBackend::begin(int ms, bool) {
  assert(!txn);
  busyWait.ms = ms;
  const int rc = sql::exec(db, "BEGIN IMMEDIATE");
  busyWait.ms = kSharedBusyMs;
  if (rc != SQLITE_OK) return sqlFail(rc);
  txn = true;
  ++txSerial;
  return true;
}

// COMMIT; on failure the transaction is rolled back and the error recorded.
bool SqliteBackend::commit() {
  assert(txn);
  if (txnLost()) {
    // Nothing to commit: SQLite undid the transaction at an earlier failure.
    const int code = groupFailureCode;
    const std::string text = groupFailureText;
    txn = false;
    forgetUndone();
    groupFailureCode = 0;
    return undoneBefore(code, text);
  }
  if (!flushJointPuts()) {  // the transaction is undone
    txn = false;
    forgetUndone();
    return false;
  }
  const int rc = sql::exec(db, "COMMIT");
  if (rc == SQLITE_OK) {
    txn = false;
    return true;
  }
  sqlFail(rc);
  sql::exec(db, "ROLLBACK");
  txn = false;
  forgetUndone();
  return false;
}

// The failure of a write transaction undone before this write or commit: `code` and `text`
// those of a group of rewrites that failed before a read (0: none, the store undid it). False.
bool SqliteBackend::undoneBefore(int code, const std::string& text) {
  if (code != 0) return fail(code, text + " (the writes not yet committed were undone)");
  return fail(err::DiskError, std::string("Writes Undone: ") + layout.fileName + ": by an earlier failure");
}

// ROLLBACK of the open transaction (when SQLite has not undone it already).
void SqliteBackend::rollback() {
  assert(txn);
  dropPuts();
  groupFailureCode = 0;
  if (sqlite3_get_autocommit(db) == 0) sql::exec(db, "ROLLBACK");
  txn = false;
  forgetUndone();
}

bool SqliteBackend::runCached(sql::Statement*& slot, const char* text) {
  sql::Statement* st = cached(slot, [&] { return std::string(text); });
  if (!st) return false;
  sql::ResetOnExit done(*st);
  const int rc = st->step();
  return rc == SQLITE_DONE || sqlFail(rc);
}

// Starts one write (its own transaction when none is open); `steps` when it takes several
// statements, which then form one undoable step.
bool SqliteBackend::beginWrite(bool steps) {
  countKnown = false;
  SqliteBackend& t = tx();
  // An earlier failure (a read's I/O error) may have made SQLite undo the open transaction.
  if (t.txnLost()) {
    const int code = t.groupFailureCode;
    const std::string text = t.groupFailureText;
    t.recoverLostTxn();  // its rollback forgets the failure
    return undoneBefore(code, text);
  }
  if (!t.txn && !t.begin(kSharedBusyMs, false)) return false;
  // Grouped rewrites go before the step's savepoint: undoing the step must not undo them.
  if (steps && (!flushPuts() || !runCached(slots.savepoint, "SAVEPOINT write"))) {
    settle(false);
    return false;
  }
  return true;
}

// Ends one write: keeps or undoes its step, then commits unless the file is buffered (and
// takes the transaction again when the file stays held or locked).
bool SqliteBackend::endWrite(bool ok, bool steps) {
  if (steps) {
    if (ok) ok = runCached(slots.releaseSavepoint, "RELEASE write");
    if (!ok) {
      const SavedError failure;
      runCached(slots.undoSavepoint, "ROLLBACK TO write");
      runCached(slots.releaseSavepoint, "RELEASE write");
    }
  }
  const bool done = settle(ok);
  // A failed write is undone, and so is an owned file's check value written in it: the
  // next write looks for the check value again rather than leave the file without one.
  if (!done) keyVerified = false;
  return done;
}

// --- Joint buffering ---------------------------------------------------------------------

// The guest borrows this file's connection: its database is attached to it.
bool SqliteBackend::lendConnection(TransactingBackend& guestFile) {
  auto& g = static_cast<SqliteBackend&>(guestFile);
  // The guest lets go of its own lock so that this connection can take its file.
  if (g.mode == Mode::Exclusive) {
    sql::exec(g.own, "PRAGMA locking_mode = NORMAL");
    sql::exec(g.own, "SELECT count(*) FROM sqlite_schema");
  }
  g.dropCache();
  sql::Statement attach;
  int rc = attach.prepare(db, "ATTACH DATABASE ?1 AS joint");
  if (rc == SQLITE_OK) {
    attach.bindText(1, g.path());
    rc = attach.step();
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  attach.reset();
  if (rc == SQLITE_OK && mode == Mode::Exclusive) rc = sql::exec(db, "PRAGMA joint.locking_mode = EXCLUSIVE");
  if (rc != SQLITE_OK) {
    sqlFail(rc);
    g.reclaimOwnLock();
    return false;
  }
  g.db = db;
  g.sqlText.schema = "joint";
  busyWait.stamps[1] = &g.station;
  // The guest's own connection is idle while joint: the pages it cached (a run that read the
  // guest before, as DEL_TAG reads the tags) are given back rather than kept beside the
  // joint connection's.
  sqlite3_db_release_memory(g.own);
  return true;
}

// After a commit, a lock the guest cannot take back is the failure.
bool SqliteBackend::takeConnectionBack(TransactingBackend& guestFile) {
  auto& g = static_cast<SqliteBackend&>(guestFile);
  g.dropCache();
  g.db = g.own;
  g.sqlText.schema = "main";
  busyWait.stamps[1] = nullptr;
  sql::exec(db, "DETACH DATABASE joint");
  return g.reclaimOwnLock();
}

bool SqliteBackend::reclaimOwnLock() {
  if (mode != Mode::Exclusive) return true;
  sql::exec(own, "PRAGMA locking_mode = EXCLUSIVE");
  int rc = sql::exec(own, "BEGIN EXCLUSIVE");
  if (rc == SQLITE_OK) rc = sql::exec(own, "ROLLBACK");  // the lock stays: see open()
  if (rc != SQLITE_OK) return fail(err::AccessDenied, std::string("File In Use: ") + layout.fileName);
  return true;
}

}  // namespace rt::storage
