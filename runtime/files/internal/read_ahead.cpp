// The read-ahead cursor of the SQLite back end: fetching the records after (or before) the
// position, the rows kept between reads and when they still hold, next/previous over them,
// and the walk of nextSkipping over rows of numbers.
#include <algorithm>

#include "runtime/base/errors.h"
#include "runtime/files/internal/sqlite_backend.h"

namespace rt::storage {

// A read transaction for the reads of one fetch, when no transaction is open and other
// stations may write: its reads all see one state of the file. Ended (its read lock given
// back) when the scope ends, so no read stays open between operations.
class SnapshotRead {
 public:
  explicit SnapshotRead(SqliteBackend& d) : d_(d) {
    if (d.mode != Mode::Shared || d.tx().txn || sqlite3_get_autocommit(d.db) == 0) return;
    const int rc = sql::exec(d.db, "BEGIN");
    if (rc != SQLITE_OK) {
      ok_ = d.sqlFail(rc);
      return;
    }
    open_ = true;
  }
  ~SnapshotRead() {
    if (open_) sql::exec(d_.db, "COMMIT");
  }
  SnapshotRead(const SnapshotRead&) = delete;
  SnapshotRead& operator=(const SnapshotRead&) = delete;
  bool ok() const { return ok_; }

 private:
  SqliteBackend& d_;
  bool ok_ = true, open_ = false;
};

sql::Statement* SqliteBackend::seekStmt(SeekKind kind, bool forward, bool numbersOnly) {
  const size_t slot =
      ((static_cast<size_t>(order) * kSeekKinds + kind) * 2 + (forward ? 1 : 0)) * 2 + (numbersOnly ? 1 : 0);
  if (seekSlots.size() <= slot) seekSlots.resize((layout.keys.size() + 1) * kSeekKinds * 4, nullptr);
  if (!seekSlots[slot]) seekSlots[slot] = stmt(sqlText.seek(order, kind, forward, numbersOnly));
  return seekSlots[slot];
}

// Runs a bound seek statement to its end (so no read stays open), adding its rows to `out`.
bool SqliteBackend::collect(sql::Statement* s, sql::RowQueue& out) {
  if (!s) return false;
  sql::ResetOnExit done(*s);
  int rc;
  while ((rc = s->step()) == SQLITE_ROW) out.push(*s);
  return rc == SQLITE_DONE || sqlFail(rc);
}

// Up to `n` records after (forward) or before the position in the current order, nearest
// first: whole, or as rows of numbers (numberList). False (error recorded) when the file
// cannot be read.
bool SqliteBackend::fetch(bool forward, int n, sql::RowQueue& out, bool numbersOnly) {
  flushBeforeRead();
  if ((anchor == Anchor::End && forward) || (anchor == Anchor::Start && !forward)) return true;
  if (anchor != Anchor::At) {  // the order's first or last records
    sql::Statement* s = seekStmt(FromEnd, forward, numbersOnly);
    if (s) s->bindInt(1, n);
    return collect(s, out);
  }
  const int64_t bound = forward ? nextAfter : prevBefore;
  if (order == 0) {
    sql::Statement* s = seekStmt(ByNumber, forward, numbersOnly);
    if (s) {
      s->bindInt(1, bound);
      s->bindInt(2, n);
    }
    return collect(s, out);
  }
  // Among records of the position's value: the next or previous record numbers; then the
  // records of the values beyond it. Two statements: when the file is shared they read in
  // one snapshot, or another station's commit between them could move a record from the
  // second range into the first and it would be read by neither.
  SnapshotRead snapshot(*this);
  if (!snapshot.ok()) return false;
  const int parts = sqlText.keyDesc(order).componentCount;
  const size_t before = out.size();
  sql::Statement* same = seekStmt(SameValue, forward, numbersOnly);
  if (same) {
    for (int c = 0; c < parts; ++c) same->bind(c + 1, at[static_cast<size_t>(c)]);
    same->bindInt(parts + 1, bound);
    same->bindInt(parts + 2, n);
  }
  if (!collect(same, out)) return false;
  const int got = static_cast<int>(out.size() - before);
  if (got >= n) return true;
  sql::Statement* beyond = seekStmt(Beyond, forward, numbersOnly);
  if (beyond) {
    for (int c = 0; c < parts; ++c) beyond->bind(c + 1, at[static_cast<size_t>(c)]);
    beyond->bindInt(parts + 1, n - got);
  }
  return collect(beyond, out);
}

// Puts the position just after (or, reading back, just before) `row`: next reads the
// record after it and previous the record before it.
void SqliteBackend::positionOn(const sql::Row& row) {
  anchor = Anchor::At;
  at = order > 0 ? codec.keyFromRow(order, row) : std::vector<sql::Value>{};
  nextAfter = prevBefore = row.columnInt(0);
}

// Puts the position just after the record of a row of numbers, as positionOn does for a
// whole row.
void SqliteBackend::positionOnNumbers(const sql::Row& row) {
  anchor = Anchor::At;
  at.assign(row.cols.begin() + 1, row.cols.end());
  nextAfter = prevBefore = row.columnInt(0);
}

// The change counter of the database header (4 bytes at offset 24), which every commit of
// any connection changes (the files use rollback journals). Read straight from the file
// through SQLite's own handle of it: one read call, no lock and no transaction, where asking
// SQLite (PRAGMA data_version) costs a read transaction (a lock, a hot-journal check and a
// re-read of page 1). Read without a lock it may show a commit still being written; a reader
// that sees a change only reads again (in a transaction of its own), so seeing one early or
// late by a commit's instant never makes it keep stale rows. False when it cannot be read.
bool SqliteBackend::changeCounter(uint32_t& out) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(db, sqlText.schema.c_str(), SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
      !f->pMethods)
    return false;
  unsigned char b[4] = {0, 0, 0, 0};
  if (f->pMethods->xRead(f, b, 4, 24) != SQLITE_OK) return false;
  out = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
  return true;
}

// Whether no other connection can have committed since `seen` was read: always in
// exclusive mode; in shared mode when the change counter still reads `seen`.
bool SqliteBackend::unchangedSince(uint32_t seen) {
  if (mode == Mode::Exclusive) return true;  // no other program writes this file
  uint32_t now = 0;
  return changeCounter(now) && now == seen;
}

// Whether this file's connection is inside a write transaction of its own (held, locked or
// buffered) that SQLite has not undone. Its write lock then keeps every other connection
// from committing to the file, so rows read inside it stay what another read would find
// for as long as the same transaction lasts.
bool SqliteBackend::insideOwnWrite() {
  SqliteBackend& t = tx();
  return t.txn && !t.txnLost();
}

// Whether the kept rows still hold for reading in `forward` direction: in shared mode, when
// they were read in the write transaction still open (a buffered pass), or when the change
// counter shows no commit since.
bool SqliteBackend::aheadHolds(bool forward) {
  if (ra.ahead.empty() || ra.aheadForward != forward) return false;
  return keptRowsHold(ra.aheadVersion, ra.aheadTx);
}

// Whether rows read at change counter `version`, inside write transaction `txRead` (0: none),
// are still what a read would find.
bool SqliteBackend::keptRowsHold(uint32_t version, uint64_t txRead) {
  if (mode == Mode::Shared && txRead != 0 && insideOwnWrite() && tx().txSerial == txRead) return true;
  // Read in the transaction that SQLite has undone since: they may show its writes.
  if (txRead != 0 && tx().txnLost() && tx().txSerial == txRead) return false;
  return unchangedSince(version);
}

bool SqliteBackend::moveOn(bool forward) {
  checkInvariants();
  if (!isOpen()) return notOpen();
  if (!groupCommitIfDue()) return false;
  if (!ra.numbers.empty()) dropNumbers();
  ra.refused = 0;
  if (!aheadHolds(forward)) {
    const int run = ra.aheadForward == forward ? ra.streak : 0;
    dropAhead();
    // Taken before the fetch: a commit in between then drops the batch. A counter that
    // cannot be read leaves nothing to compare with: the batch is kept for this read only.
    uint32_t v = 0;
    const bool inOwnWrite = insideOwnWrite();
    const bool versioned = mode == Mode::Exclusive || inOwnWrite || changeCounter(v);
    // 1 for a lone read (a get-like next), then enough for the rest of a table's page of
    // 19 in one fetch, then 64; a table that announced its page's reads gets them at once. A
    // pass inside its own write transaction (buffered) goes on in batches of 256, which also
    // lets its rewrites be grouped for longer (sqlite_grouped_puts.cpp).
    int batch = !versioned ? 1 : run == 0 ? 1 : run == 1 ? 18 : run < 4 || !inOwnWrite ? 64 : 256;
    if (versioned && ra.expected > batch) batch = std::min(ra.expected, 256);
    ra.expected = 0;
    if (!fetch(forward, batch, ra.ahead)) {
      dropAhead();
      return false;
    }
    ra.aheadForward = forward;
    ra.aheadVersion = v;
    ra.aheadTx = inOwnWrite ? tx().txSerial : 0;
    ra.streak = run + 1;
  }
  if (ra.ahead.empty()) {
    // Past an end: reading the other way starts from that end.
    anchor = forward ? Anchor::End : Anchor::Start;
    dropAhead();
    return fail(err::RecordNotAvailable, "Record Not Available");
  }
  const sql::Row& row = ra.ahead.front();
  if (!loadRow(row)) {
    dropAhead();
    return false;
  }
  last = static_cast<int32_t>(row.columnInt(0));
  ++recordsReadCount;
  positionOn(row);
  tookInHand();
  ra.ahead.popFront();
  clearError();
  return true;
}

// Whether a record lies after (or before) the position.
bool SqliteBackend::anyBeyond(bool forward) {
  checkInvariants();
  if (!isOpen()) {
    notOpen();
    return false;
  }
  if (aheadHolds(forward)) {
    clearError();
    return true;
  }
  sql::RowQueue one;
  if (!fetch(forward, 1, one)) return false;
  clearError();
  return !one.empty();
}

bool SqliteBackend::skipOver(bool forward, int n, int& got) {
  sql::RowQueue rows;
  if (!fetch(forward, n, rows)) return false;
  got = static_cast<int>(rows.size());
  if (got > 0) positionOn(rows.back());
  return true;
}

void SqliteBackend::expectReads(int n) {
  ra.expected = n < 0 ? 0 : n;
  clearError();
}

// Fetches the next batch of numbers after the position: 64, then 256, then 1024 rows, small
// enough that memory stays flat whatever the size of the file. Versioned as moveOn() versions
// its rows; rows that no counter versions serve this walk only (`versioned` false).
bool SqliteBackend::fetchNumbers(bool& versioned) {
  dropNumbers();
  uint32_t v = 0;
  const bool inOwnWrite = insideOwnWrite();
  versioned = mode == Mode::Exclusive || inOwnWrite || changeCounter(v);
  const int run = ra.numbersRun;
  const int batch = run == 0 ? 64 : run == 1 ? 256 : 1024;
  if (!fetch(true, batch, ra.numbers, true)) {
    dropNumbers();
    return false;
  }
  ra.numbersVersion = v;
  ra.numbersTx = inOwnWrite ? tx().txSerial : 0;
  ra.numbersRun = run + 1;
  return true;
}

// Loads record `rec` whole into the buffers and puts the position on it; false with 35 when
// it is gone, false (error recorded) when it cannot be read.
bool SqliteBackend::loadNumbered(int64_t rec) {
  flushBeforeRead();
  sql::Statement* s = byNumberStmt();
  if (!s) return false;
  sql::ResetOnExit done(*s);
  s->bindInt(1, rec);
  const int rc = s->step();
  if (rc == SQLITE_DONE) return fail(err::RecordNotFound, "Record Not Found");
  if (rc != SQLITE_ROW) return sqlFail(rc);
  ra.loaded.assign(*s);
  if (!loadRow(ra.loaded)) return false;
  last = static_cast<int32_t>(rec);
  ++recordsReadCount;
  positionOn(ra.loaded);
  tookInHand();
  return true;
}

// nextSkipping: the walk over the numbers after the position.
int64_t SqliteBackend::walkNumbers(const DataFile::NumberTest& passOver) {
  checkInvariants();
  int64_t passed = 0;
  if (!isOpen()) {
    notOpen();
    return 0;
  }
  if (!groupCommitIfDue()) return 0;
  if (!ra.ahead.empty()) {  // whole rows read ahead by next(): this walk reads numbers
    ra.ahead.clear();
    ra.streak = 0;
  }
  bool versioned = true;
  if (!ra.numbers.empty() && !keptRowsHold(ra.numbersVersion, ra.numbersTx)) dropNumbers();
  for (;;) {
    if (ra.numbers.empty()) {
      if (!fetchNumbers(versioned)) return passed;
      if (ra.numbers.empty()) {
        anchor = Anchor::End;  // past the end: reading back starts from it
        dropNumbers();
        fail(err::RecordNotAvailable, "Record Not Available");
        return passed;
      }
    }
    // Passing over costs a test of the number; the position moves once, to the last one
    // passed (rows taken stay in place until the next fetch).
    const sql::Row* lastPassed = nullptr;
    while (!ra.numbers.empty()) {
      const sql::Row& row = ra.numbers.front();
      const int64_t rec = row.columnInt(0);
      if (rec == ra.refused || !passOver || !passOver(static_cast<int32_t>(rec))) break;
      lastPassed = &row;
      ++passed;
      ra.numbers.popFront();
    }
    if (lastPassed) positionOnNumbers(*lastPassed);
    if (ra.numbers.empty()) continue;
    const sql::Row& stop = ra.numbers.front();
    const int64_t rec = stop.columnInt(0);
    // Stopped on a record: it is read as next() would read it, so rows outdated by another
    // station's commit since their fetch are read again first.
    if (versioned && !keptRowsHold(ra.numbersVersion, ra.numbersTx)) {
      ra.refused = rec;
      dropNumbers();
      continue;
    }
    if (rec == ra.refused) ra.refused = 0;
    if (loadNumbered(rec)) {
      ra.numbers.popFront();
      if (!versioned) dropNumbers();
      clearError();
      return passed;
    }
    if (errorCode() != err::RecordNotFound) {
      dropNumbers();
      return passed;
    }
    // Deleted by another station since the fetch: the walk goes on after it.
    positionOnNumbers(stop);
    ra.numbers.popFront();
    dropNumbers();
  }
}

}  // namespace rt::storage
