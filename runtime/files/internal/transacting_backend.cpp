// The transactions of an open file, as both back ends keep them: each write's own commit,
// holds and locks, buffered writing in group commits, joint writing over two files on one
// connection, and what is forgotten when the store undoes a transaction.
#include "runtime/files/internal/transacting_backend.h"

#include <cassert>
#include <climits>
#include <limits>
#include <typeinfo>

#include "runtime/base/errors.h"
#include "runtime/base/saved_error.h"
#include "runtime/files/internal/sqlite_schema.h"

namespace rt::storage {
namespace {

// Milliseconds of a time-out given in seconds (negative: the default).
int timeoutMs(int seconds, int fallbackMs) {
  if (seconds < 0) return fallbackMs;
  return seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
}

}  // namespace

// --- Opening and closing -------------------------------------------------------------------

void TransactingBackend::checkStates() {
  assert(mode != Mode::Closed || (!txn && !held && !locked && !streaming && !host && !guest));
  assert(!(host && guest));
  assert(!host || host->guest == this);
  assert(!streaming || txn);
  assert(!(held || locked) || tx().txn);
  assert(order >= 0 && static_cast<size_t>(order) <= layout.keys.size());
  (void)this;
}

// What a closed connection leaves of the states: none.
void TransactingBackend::markClosed() {
  mode = Mode::Closed;
  txn = streaming = held = locked = false;
  pending = 0;
  keyVerified = false;
}

bool TransactingBackend::notOpen() { return fail(err::FileNotOpen, std::string("File Not Open: ") + layout.fileName); }

// Every operation on an open file starts here: the invariants hold, and a closed file is
// reported (false) before anything is touched.
bool TransactingBackend::enter() {
  checkInvariants();
  return isOpen() || notOpen();
}

void TransactingBackend::open(bool exclusive) {
  checkInvariants();
  close();
  openConnection(exclusive ? Mode::Exclusive : Mode::Shared, true);
}

// False (error recorded) when the writes still open could not be committed: they are lost,
// and the caller must hear of it.
bool TransactingBackend::close() {
  if (!isOpen()) return true;
  // Whatever was written is kept: buffered writes are committed, a hold is released.
  bool ok = true;
  if (guest || host || streaming) ok = endBuffering();
  if (txn) ok = commitLeftOpen(ok);
  txn = false;
  // Saved by hand, not held: a file closed as the program exits (the global files' destructors)
  // must not write the error state, which may be gone by then, unless the close failed.
  const int code = errorCode();
  const std::string text = errorText();
  closeConnection();
  secret.clear();
  if (!ok) return fail(code, text);
  return true;
}

// While buffered, a group commit falls just before a read, never between two writes: the
// writes a run makes for one record it read (add it to one file, delete it from another)
// are committed together.
bool TransactingBackend::groupCommitIfDue() {
  TransactingBackend& t = tx();
  if (!t.streaming || t.pending < t.group) return true;
  t.pending = 0;
  if (t.commit() && t.begin(kWriteWaitMs, t.anyHeldOrLocked())) return true;
  // Buffering ends with the failure: what was committed stays, the rest is reported.
  t.streaming = t.held = t.locked = false;
  if (t.guest) t.guest->held = t.guest->locked = false;
  return false;
}

// After the transaction was undone (rolled back, by us or by the store): what this file and
// a joint guest kept from inside it is no longer what the file holds. Rows read ahead may be
// records added in it (an exclusive file would keep them, for no other station can have
// committed), the kept count may count them, the image a put compares with may be a
// rewrite that is gone, and an owned file's check value may have been written in it.
void TransactingBackend::forgetUndone() { forgetKept(true); }

// What this file and a joint guest kept of the records: after an undone transaction the
// owner key's check value too, after discarded writes the record in hand.
void TransactingBackend::forgetKept(bool undone) {
  for (TransactingBackend* f : {this, guest}) {
    if (!f) continue;
    f->dropAhead();
    f->countKnown = false;
    f->codec.forgetImage();
    if (undone)
      f->keyVerified = false;
    else
      f->last = 0;
  }
}

// After the store undid the open transaction by itself (as it may after an I/O error, a full
// disk, lack of memory or a lost connection): the writes not yet committed are gone;
// buffering, holds and locks go on in a new transaction, so that what follows is still
// grouped (a joint run's writes to both files stay in one commit) and other stations are
// still kept out. When the transaction cannot be taken again, they all end.
void TransactingBackend::recoverLostTxn() {
  pending = 0;
  rollback();
  if ((streaming || anyHeldOrLocked()) && begin(kWriteWaitMs, anyHeldOrLocked())) return;
  streaming = held = locked = false;
  if (guest) guest->held = guest->locked = false;
}

bool TransactingBackend::settle(bool ok) {
  TransactingBackend& t = tx();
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
  // Writes under a hold or a lock are committed when they return; the hold or lock goes on.
  if (t.anyHeldOrLocked() && !t.begin(kWriteWaitMs, true)) {
    held = locked = false;
    t.held = t.locked = false;
    return false;
  }
  if (!ok) return fail(failedCode, failedText);
  return true;
}

// --- Joint buffering ---------------------------------------------------------------------

bool TransactingBackend::startJoint(TransactingBackend& g) {
  const std::string name = layout.fileName;
  if (&g == this || !isOpen() || !g.isOpen() || mode != g.mode || !canJoin(g))
    return fail(err::FileNotOpen, "File Not Open: " + name + ": for joint buffering");
  if (txn || g.txn || host || guest || g.host || g.guest)
    return fail(err::FileLocked, "File Is Locked: " + name + ": held, locked or buffered");
  if (!lendConnection(g)) return false;
  g.host = this;
  guest = &g;
  if (!begin(kWriteWaitMs, false)) {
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
bool TransactingBackend::endJoint(bool keep) {
  assert(guest);
  bool ok = true;
  if (txn && keep) ok = commit();
  if (txn && !keep) rollback();
  streaming = false;
  TransactingBackend& g = *guest;
  g.host = nullptr;
  g.held = g.locked = false;
  guest = nullptr;
  // The commit's failure outlives giving the guest its connection back; after a commit, a
  // connection that cannot be taken back is the failure.
  if (ok) return takeConnectionBack(g);
  const SavedError failure;
  takeConnectionBack(g);
  return false;
}

bool TransactingBackend::endBuffering() {
  if (guest) return endJoint();
  if (host) return host->endJoint();
  if (!streaming) return true;
  streaming = false;
  pending = 0;
  if (!commit()) return false;
  if (anyHeldOrLocked() && !begin(kWriteWaitMs, true)) {
    held = locked = false;
    return false;
  }
  return true;
}

// Ends buffering and undoes its writes not yet committed. A hold or lock goes on in a new
// transaction. False (error recorded) when that transaction cannot be taken.
bool TransactingBackend::discardBuffering() {
  forgetKept(false);
  if (guest) return endJoint(false);
  if (host) return host->discardBuffering();
  if (!streaming) return true;
  streaming = false;
  pending = 0;
  rollback();
  if (anyHeldOrLocked() && !begin(kWriteWaitMs, true)) {
    held = locked = false;
    return false;
  }
  return true;
}

// --- Holds, locks and buffering ------------------------------------------------------------

// A hold and a lock are the file's write transaction taken for a while (`taken` says which
// has it); taking one that is already taken, or giving back one that is not, changes nothing.
void TransactingBackend::takeWrites(bool& taken, int waitMs, int refusedCode, const char* refusedText) {
  if (!enter()) return;
  if (taken) {
    clearError();
    return;
  }
  TransactingBackend& t = tx();
  if (!t.txn && !t.begin(waitMs, true)) {
    if (errorCode() == err::FileLocked) fail(refusedCode, std::string(refusedText) + layout.fileName);
    return;
  }
  taken = true;
  clearError();
}

void TransactingBackend::giveWritesBack(bool& taken) {
  if (!enter()) return;
  if (!taken) {
    clearError();
    return;
  }
  taken = false;
  if (settle(true)) clearError();
}

void TransactingBackend::hold(int seconds) {
  takeWrites(held, timeoutMs(seconds, kWriteWaitMs), err::HeldByAnother, "Record Held: ");
}

void TransactingBackend::release() { giveWritesBack(held); }

void TransactingBackend::lock(int seconds) {
  takeWrites(locked, timeoutMs(seconds, 0), err::FileLocked, "File Is Locked: ");
}

void TransactingBackend::unlock() { giveWritesBack(locked); }

void TransactingBackend::stream() {
  if (!enter()) return;
  TransactingBackend& t = tx();
  if (t.streaming) {
    clearError();
    return;
  }
  if (!t.txn && !t.begin(kWriteWaitMs, false)) return;
  t.streaming = true;
  t.pending = 0;
  clearError();
}

// Joint writing is between two files of one kind of back end.
void TransactingBackend::streamJoint(Backend& other) {
  checkInvariants();
  if (typeid(other) != typeid(*this)) {
    fail(err::FileNotOpen, std::string("File Not Open: ") + layout.fileName + ": for joint buffering");
    return;
  }
  if (startJoint(static_cast<TransactingBackend&>(other))) clearError();
}

void TransactingBackend::setStreamGroup(int writes) {
  group = writes < 1 ? 1 : writes;
  clearError();
}

void TransactingBackend::flush() {
  if (!enter()) return;
  if (endBuffering()) clearError();
}

void TransactingBackend::discard() {
  if (!enter()) return;
  if (discardBuffering()) clearError();
}

// --- Positioning ---------------------------------------------------------------------------

void TransactingBackend::position(int key, Place place, int32_t recordNumber) {
  // Kept read-ahead is dropped: it ran from the old position.
  dropAhead();
  order = key;
  switch (place) {
    case Place::Start: anchor = Anchor::Start; break;
    case Place::End: anchor = Anchor::End; break;
    case Place::AtValue:
      anchor = Anchor::At;
      at = codec.keyFromBuffer(key, true);
      // Every record of the value: next from its first, previous from its last.
      nextAfter = std::numeric_limits<int64_t>::min();
      prevBefore = std::numeric_limits<int64_t>::max();
      break;
    case Place::AtRecord:
      anchor = Anchor::At;
      at = codec.keyFromBuffer(key, true);
      // Inclusive both ways: next and previous both read the record at (value, number) itself.
      nextAfter = int64_t{recordNumber} - 1;
      prevBefore = int64_t{recordNumber} + 1;
      break;
  }
  clearError();
}

void TransactingBackend::skip(int32_t n) {
  if (!enter()) return;
  dropAhead();
  const bool forward = n > 0;
  int64_t left = forward ? int64_t{n} : -int64_t{n};
  while (left > 0) {
    // In batches, so that a long skip holds few rows in memory.
    const int batch = left > 256 ? 256 : static_cast<int>(left);
    int got = 0;
    if (!skipOver(forward, batch, got)) return;
    left -= got;
    if (got < batch) {
      anchor = forward ? Anchor::End : Anchor::Start;
      break;
    }
  }
  clearError();
}

// --- Rewriting -----------------------------------------------------------------------------

bool TransactingBackend::rewriting() {
  if (!enter()) return false;
  held = false;
  if (last != 0) return true;
  settle(true);
  return fail(err::RecordNotFound, "Record Not Found");
}

// The key's failure outlives the settling.
bool TransactingBackend::keyForRewrite() {
  if (ensureKey()) return true;
  const int code = errorCode();
  const std::string text = errorText();
  if (settle(true)) fail(code, text);
  return false;
}

void TransactingBackend::dropAheadIfKeyMoves(const std::vector<size_t>& changed) {
  if (order <= 0) return;
  const KeyDesc& k = layout.keys[static_cast<size_t>(order - 1)];
  for (size_t f : changed)
    if (k.uses(f)) dropAhead();
}

// --- Owner key -------------------------------------------------------------------------------
// The record key of an owned file: derived from the owner password (owner_crypto.h) with the
// salt of the file's header, checked against the header's check value, which the first
// password that writes a record sets.

bool TransactingBackend::ensureKey() {
  if (keyVerified) return true;
  const std::string name = layout.fileName;
  if (!secret.hasPassword()) return fail(err::WrongPassword, "No Owner Password: " + name);
  std::string salt, check;
  bool hasSalt = false, hasCheck = false;
  if (!readHeaderBlob("salt", salt, hasSalt) || !readHeaderBlob("check", check, hasCheck)) return false;
  return deriveOwnerKey(secret, name, hasSalt, salt, hasCheck, check, keyVerified);
}

// Inside a write: stores the check value when the file has none yet.
bool TransactingBackend::storeCheckIfMissing() {
  if (keyVerified) return true;
  std::string check;
  bool hasCheck = false;
  if (!readHeaderBlob("check", check, hasCheck)) return false;
  if (hasCheck) {
    if (!secret.matchesCheck(check))
      return fail(err::WrongPassword, std::string("Wrong Owner Password: ") + layout.fileName);
  } else if (!storeCheck(secret.makeCheck())) {
    return false;
  }
  keyVerified = true;
  return true;
}

void TransactingBackend::setOwnerPassword(std::string_view password) {
  keyVerified = false;
  if (!secret.setPassword(password)) {
    fail(err::DiskError, std::string("Out Of Memory: ") + layout.fileName + ": locked memory for the password");
    return;
  }
  clearError();
}

bool TransactingBackend::encrypted() const { return schema::encrypted(layout); }

// --- Writing ---------------------------------------------------------------------------------

void TransactingBackend::add() {
  if (!enter()) return;
  if (encrypted() && !ensureKey()) return;
  dropAhead();  // the new record may fall among the rows read ahead
  // An owned file's add may also write its check value: more than one statement.
  bool steps = encrypted();
  if (!beginWrite(steps)) return;
  bool ok = !encrypted() || storeCheckIfMissing();
  int64_t rec = 0;
  if (ok) ok = insertNumbered(steps, rec);
  if (!endWrite(ok, steps)) return;
  last = static_cast<int32_t>(rec);
  codec.keepImage(last);
  clearError();
}

void TransactingBackend::put() {
  if (!rewriting()) return;
  if (encrypted() && !keyForRewrite()) return;
  // Only the fields that differ from the record as read are written, so keys whose fields
  // did not change are left alone. The check value of an owned file may be written too, so
  // that put is then more than one statement.
  const bool steps = encrypted();
  if (!beginWrite(steps)) return;
  bool ok = !encrypted() || storeCheckIfMissing();
  // Field indexes; fields.size() stands for the memo. An owned file is written whole, sealed.
  static const std::vector<size_t> none;
  const std::vector<size_t>& changed = encrypted() ? none : codec.changedFields(last);
  dropAheadIfKeyMoves(changed);
  if (ok) ok = rewriteRecord(changed);
  if (!endWrite(ok, steps)) return;
  if (!encrypted()) codec.keepImage(last);
  clearError();
}

void TransactingBackend::remove() {
  if (!rewriting()) return;
  const bool steps = removalSteps();
  if (!beginWrite(steps)) return;
  const bool ok = removeRecord();
  if (endWrite(ok, steps)) clearError();
}

}  // namespace rt::storage
