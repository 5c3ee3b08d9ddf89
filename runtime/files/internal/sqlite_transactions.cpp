// Transactions of the SQLite back end: each write's own commit, holds and locks, buffered
// writing in group commits, joint writing over two files on one connection, and what is
// forgotten when SQLite undoes a transaction.
#include <cassert>
#include <climits>

#include "runtime/base/errors.h"
#include "runtime/base/saved_error.h"
#include "runtime/files/internal/sqlite_backend.h"

namespace rt::storage {
namespace {

// Milliseconds of a time-out given in seconds (negative: the default).
int timeoutMs(int seconds, int fallbackMs) {
  if (seconds < 0) return fallbackMs;
  return seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
}

}  // namespace

// While buffered, a group commit falls just before a read, never between two writes: the
// writes a run makes for one record it read (add it to one file, delete it from another)
// are committed together.
bool SqliteBackend::groupCommitIfDue() {
  SqliteBackend& t = tx();
  if (!t.streaming || t.pending < t.group) return true;
  t.pending = 0;
  if (t.commit() && t.begin(kSharedBusyMs)) return true;
  // Buffering ends with the failure: what was committed stays, the rest is reported.
  t.streaming = t.held = t.locked = false;
  if (t.guest) t.guest->held = t.guest->locked = false;
  return false;
}

// BEGIN IMMEDIATE, waiting at most `ms` for another station's write; false when it could not.
bool SqliteBackend::begin(int ms) {
  assert(!txn);
  if (mode == Mode::Shared) sqlite3_busy_timeout(db, ms);
  const int rc = sql::exec(db, "BEGIN IMMEDIATE");
  if (mode == Mode::Shared) sqlite3_busy_timeout(db, kSharedBusyMs);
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
    txn = false;
    forgetUndone();
    return fail(err::DiskError, std::string("Writes Undone: ") + layout.fileName + ": by an earlier failure");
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

// After the transaction was undone (rolled back, by us or by SQLite): what this file and a
// joint guest kept from inside it is no longer what the file holds. Rows read ahead may be
// records added in it (an exclusive file would keep them, for no other station can have
// committed), the kept count may count them, the image a put compares with may be a
// rewrite that is gone, and an owned file's check value may have been written in it.
void SqliteBackend::forgetUndone() {
  for (SqliteBackend* f : {this, guest}) {
    if (!f) continue;
    f->dropAhead();
    f->countKnown = false;
    f->codec.forgetImage();
    f->keyVerified = false;
  }
}

// ROLLBACK of the open transaction (when SQLite has not undone it already).
void SqliteBackend::rollback() {
  assert(txn);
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
    t.recoverLostTxn();
    return fail(err::DiskError, std::string("Writes Undone: ") + layout.fileName + ": by an earlier failure");
  }
  if (!t.txn && !t.begin(kSharedBusyMs)) return false;
  if (steps && !runCached(slots.savepoint, "SAVEPOINT write")) {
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

// After SQLite rolled the open transaction back by itself (as it may after an I/O error, a
// full disk or lack of memory): the writes not yet committed are gone; buffering, holds and
// locks go on in a new transaction, so that what follows is still grouped (a joint run's
// writes to both files stay in one commit) and other stations are still kept out. When the
// transaction cannot be taken again, they all end.
void SqliteBackend::recoverLostTxn() {
  txn = false;
  pending = 0;
  forgetUndone();
  if ((streaming || anyHeldOrLocked()) && begin(kSharedBusyMs)) return;
  streaming = held = locked = false;
  if (guest) guest->held = guest->locked = false;
}

bool SqliteBackend::settle(bool ok) {
  SqliteBackend& t = tx();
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
    // Undone by an earlier failure while nothing was in it (a hold or a lock commits every
    // write when it returns): it is only taken up again.
    const bool keep = t.anyHeldOrLocked();
    t.recoverLostTxn();
    return !keep || t.txn;
  }
  // The write's own error outlives the commit of the (undone) step.
  const int failedCode = ok ? 0 : errorCode();
  const std::string failedText = ok ? "" : errorText();
  if (!t.commit()) return false;
  if (t.anyHeldOrLocked() && !t.begin(kSharedBusyMs)) {
    held = locked = false;
    return false;
  }
  if (!ok) return fail(failedCode, failedText);
  return true;
}

// --- Joint buffering ---------------------------------------------------------------------

bool SqliteBackend::startJoint(SqliteBackend& g) {
  const std::string name = layout.fileName;
  if (&g == this || !isOpen() || !g.isOpen() || mode != g.mode)
    return fail(err::FileNotOpen, "File Not Open: " + name + ": for joint buffering");
  if (txn || g.txn || host || guest || g.host || g.guest)
    return fail(err::FileLocked, "File Is Locked: " + name + ": held, locked or buffered");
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
  g.host = this;
  guest = &g;
  // The guest's own connection is idle while joint: the pages it cached (a run that read the
  // guest before, as DEL_TAG reads the tags) are given back rather than kept beside the
  // joint connection's.
  sqlite3_db_release_memory(g.own);
  if (!begin(kSharedBusyMs)) {
    const SavedError failure;
    endJoint();
    return false;
  }
  streaming = true;
  pending = 0;
  return true;
}

// Commits (or, without `keep`, rolls back) the joint transaction, gives the guest its own
// connection back. False (error recorded) when the commit failed; the joint ends either way.
bool SqliteBackend::endJoint(bool keep) {
  assert(guest);
  bool ok = true;
  if (txn && keep) ok = commit();
  if (txn && !keep) rollback();
  streaming = false;
  SqliteBackend& g = *guest;
  g.dropCache();
  g.db = g.own;
  g.sqlText.schema = "main";
  g.host = nullptr;
  g.held = g.locked = false;
  guest = nullptr;
  // The commit's failure outlives giving the guest its lock back; after a commit, a lock that
  // cannot be taken back is the failure.
  const auto giveBack = [&] {
    sql::exec(db, "DETACH DATABASE joint");
    return g.reclaimOwnLock();
  };
  if (ok) return giveBack();
  const SavedError failure;
  giveBack();
  return false;
}

bool SqliteBackend::reclaimOwnLock() {
  if (mode != Mode::Exclusive) return true;
  sql::exec(own, "PRAGMA locking_mode = EXCLUSIVE");
  int rc = sql::exec(own, "BEGIN EXCLUSIVE");
  if (rc == SQLITE_OK) rc = sql::exec(own, "ROLLBACK");  // the lock stays: see open()
  if (rc != SQLITE_OK) return fail(err::AccessDenied, std::string("File In Use: ") + layout.fileName);
  return true;
}

bool SqliteBackend::endBuffering() {
  if (guest) return endJoint();
  if (host) return host->endJoint();
  if (!streaming) return true;
  streaming = false;
  pending = 0;
  if (!commit()) return false;
  if (anyHeldOrLocked() && !begin(kSharedBusyMs)) {
    held = locked = false;
    return false;
  }
  return true;
}

// Ends buffering and undoes its writes not yet committed. A hold or lock goes on in a new
// transaction. False (error recorded) when that transaction cannot be taken.
bool SqliteBackend::discardBuffering() {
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
  if (anyHeldOrLocked() && !begin(kSharedBusyMs)) {
    held = locked = false;
    return false;
  }
  return true;
}

// --- Holds, locks and buffering ------------------------------------------------------------

// A hold and a lock are the file's write transaction taken for a while (`taken` says which
// has it); taking one that is already taken, or giving back one that is not, changes nothing.
void SqliteBackend::takeWrites(bool& taken, int waitMs, int refusedCode, const char* refusedText) {
  if (!enter()) return;
  if (taken) {
    clearError();
    return;
  }
  SqliteBackend& t = tx();
  if (!t.txn && !t.begin(waitMs)) {
    if (errorCode() == err::FileLocked) fail(refusedCode, std::string(refusedText) + layout.fileName);
    return;
  }
  taken = true;
  clearError();
}

void SqliteBackend::giveWritesBack(bool& taken) {
  if (!enter()) return;
  if (!taken) {
    clearError();
    return;
  }
  taken = false;
  if (settle(true)) clearError();
}

void SqliteBackend::hold(int seconds) {
  takeWrites(held, timeoutMs(seconds, kSharedBusyMs), err::HeldByAnother, "Record Held: ");
}

void SqliteBackend::release() { giveWritesBack(held); }

void SqliteBackend::lock(int seconds) {
  takeWrites(locked, timeoutMs(seconds, 0), err::FileLocked, "File Is Locked: ");
}

void SqliteBackend::unlock() { giveWritesBack(locked); }

void SqliteBackend::stream() {
  if (!enter()) return;
  SqliteBackend& t = tx();
  if (t.streaming) {
    clearError();
    return;
  }
  if (!t.txn && !t.begin(kSharedBusyMs)) return;
  t.streaming = true;
  t.pending = 0;
  clearError();
}

void SqliteBackend::streamJoint(Backend& other) {
  checkInvariants();
  auto* g = dynamic_cast<SqliteBackend*>(&other);
  if (!g) {
    fail(err::FileNotOpen, std::string("File Not Open: ") + layout.fileName + ": for joint buffering");
    return;
  }
  if (startJoint(*g)) clearError();
}

void SqliteBackend::setStreamGroup(int writes) {
  group = writes < 1 ? 1 : writes;
  clearError();
}

void SqliteBackend::flush() {
  if (!enter()) return;
  if (endBuffering()) clearError();
}

void SqliteBackend::discard() {
  if (!enter()) return;
  if (discardBuffering()) clearError();
}

}  // namespace rt::storage
