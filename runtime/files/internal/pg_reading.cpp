// The PostgreSQL back end's positions and reads: each fetch is one statement that seeks the
// position in the order's index with a row comparison, (key..., rec) > (values..., number),
// and runs to its end. Rows read ahead are kept only where no other station can commit before
// the reads that take them, or for the reads of one hinted page (pg_backend.h).
#include <algorithm>
#include <limits>
#include <set>

#include "runtime/base/errors.h"
#include "runtime/files/internal/pg_backend.h"
#include "runtime/files/internal/sqlite_schema.h"

namespace rt::storage {

void PgBackend::dropAhead() {
  ahead.clear();
  aheadLocks.clear();
  streak = 0;
  pageLeft = 0;
  numbers.clear();
  numbersRun = 0;
}

// The tag of rows read now: the write transaction they are read in, 0 outside one.
uint64_t PgBackend::readTag() {
  PgBackend& t = tx();
  return t.txn && !txnLost() ? t.txSerial : 0;
}

// Whether rows read under `readIn` are still what a read would find: in exclusive use no other
// station writes the table; inside the write transaction they were read in, none can commit
// a write to it that this one's reads would not see first.
bool PgBackend::keptHold(uint64_t readIn) {
  if (mode == Mode::Exclusive) return true;
  return readIn != 0 && readTag() == readIn;
}

// Whether the rows kept are a hinted page that still serves reads: read in shared use outside
// a write transaction, with no transaction of this file begun since (a hold reads afresh the
// record it holds) and reads of the page left.
bool PgBackend::pageHolds() {
  return pageLeft > 0 && mode == Mode::Shared && readTag() == 0 && tx().txSerial == pageSerial;
}

// Whether reads now lock the rows they read: inside this file's write transaction of a run in
// shared use (the transaction took the table for it).
bool PgBackend::locksReads() { return readTag() != 0 && tx().rowsLocked; }

std::string PgBackend::lockClause(bool locking) { return locking ? " FOR NO KEY UPDATE SKIP LOCKED" : ""; }

void PgBackend::noteRead(bool locking) {
  lockedRec = last;
  lockedTx = locking ? readTag() : 0;
}

bool PgBackend::fetch(bool forward, int n, std::deque<sql::Row>& out, bool numbersOnly, bool lock) {
  if ((anchor == Anchor::End && forward) || (anchor == Anchor::Start && !forward)) return true;
  std::string cols = "rec";
  if (!numbersOnly)
    cols = selectList();
  else if (order > 0)
    cols += ", " + schema::keyColumns(layout, static_cast<size_t>(order - 1));
  std::string text = "SELECT " + cols + " FROM " + names.table;
  pg::Params p;
  const char* cmp = forward ? " > " : " < ";
  if (anchor != Anchor::At) {
    text += where(order, "");
  } else if (order == 0) {
    text += " WHERE rec" + std::string(cmp) + "$1";
    p.push_back(pg::Param::of(forward ? nextAfter : prevBefore));
  } else {
    bindKey(p, order, at);
    std::string rhs;
    for (size_t c = 1; c <= p.size(); ++c) rhs += "$" + std::to_string(c) + ", ";
    p.push_back(pg::Param::of(forward ? nextAfter : prevBefore));
    rhs += "$" + std::to_string(p.size());
    text += where(order, "(" + pgschema::keyExprs(layout, order) + ", rec)" + cmp + "(" + rhs + ")");
  }
  p.push_back(pg::Param::of(n));
  const pg::Result r =
      exec(text + orderBy(order, forward) + " LIMIT $" + std::to_string(p.size()) + lockClause(lock), p);
  if (!r.ok()) return dbFail(r);
  for (int i = 0; i < r.rows(); ++i) {
    out.emplace_back();
    r.row(i, out.back());
  }
  return true;
}

// Rows read ahead in a transaction whose reads lock their rows. A statement that locks rows
// it orders by may give a row another station changed while it waited for it out of its
// order, and a position taken from it would pass over rows; one that waits for a row another
// station's write has (a delete waiting for this transaction's tally row) would never end.
// So the rows are locked first, passing over those another station has, then read in their
// order by a statement that sees them as locked; a row not locked so is read as any other.
bool PgBackend::fetchLocked(bool forward, int n) {
  std::deque<sql::Row> taken;
  if (!fetch(forward, n, taken, true, true) || !fetch(forward, n, ahead)) return false;
  for (const sql::Row& row : taken) aheadLocks.insert(row.columnInt(0));
  return true;
}

// A record by its number, locked where reads lock their rows (`locking`, false when another
// station's write has its row: it is read as it is, not locked).
pg::Result PgBackend::readNumbered(int64_t rec, bool& locking) {
  const std::string text = "SELECT " + selectList() + " FROM " + names.table + " WHERE rec = $1";
  locking = locksReads();
  if (locking) {
    pg::Result r = exec(text + lockClause(true), {pg::Param::of(rec)});
    if (!r.ok() || r.rows() > 0) return r;
    locking = false;
  }
  return exec(text, {pg::Param::of(rec)});
}

void PgBackend::positionOn(const sql::Row& row, bool numbersOnly) {
  anchor = Anchor::At;
  if (order == 0)
    at.clear();
  else if (numbersOnly)
    at.assign(row.cols.begin() + 1, row.cols.end());
  else
    at = codec.keyFromRow(order, row);
  nextAfter = prevBefore = row.columnInt(0);
}

bool PgBackend::moveOn(bool forward) {
  checkInvariants();
  if (!isOpen()) return notOpen();
  if (!groupCommitIfDue()) return false;
  numbers.clear();
  numbersRun = 0;
  if (ahead.empty() || aheadForward != forward || !(keptHold(aheadTx) || pageHolds())) {
    const int run = aheadForward == forward ? streak : 0;
    ahead.clear();
    pageLeft = 0;
    const uint64_t tag = readTag();
    const bool keep = mode == Mode::Exclusive || tag != 0;
    // Where other stations commit between reads, only a hinted page is read ahead: its reads
    // are one statement, so the page shows the table at one instant.
    const bool page = !keep && expected > 1;
    int batch = !keep ? 1 : run == 0 ? 1 : run == 1 ? 18 : 64;
    if ((keep || page) && expected > batch) batch = std::min(expected, 256);
    expected = 0;
    aheadLocks.clear();
    if (!(locksReads() ? fetchLocked(forward, batch) : fetch(forward, batch, ahead))) {
      dropAhead();
      return false;
    }
    aheadForward = forward;
    aheadTx = tag;
    streak = run + 1;
    if (page) {
      pageLeft = batch;
      pageSerial = tx().txSerial;
    }
  }
  if (ahead.empty()) {
    anchor = forward ? Anchor::End : Anchor::Start;
    dropAhead();
    return fail(err::RecordNotAvailable, "Record Not Available");
  }
  const sql::Row& row = ahead.front();
  if (!loadRow(row)) {
    dropAhead();
    return false;
  }
  last = static_cast<int32_t>(row.columnInt(0));
  noteRead(aheadTx != 0 && aheadTx == readTag() && aheadLocks.contains(last));
  ++recordsReadCount;
  positionOn(row, false);
  ahead.pop_front();
  // The page's last read: what is left of it would be older than a read of its own.
  if (pageLeft > 0 && --pageLeft == 0 && !keptHold(aheadTx)) ahead.clear();
  clearError();
  return true;
}

bool PgBackend::anyBeyond(bool forward) {
  checkInvariants();
  if (!isOpen()) {
    notOpen();
    return false;
  }
  if (!ahead.empty() && aheadForward == forward && (keptHold(aheadTx) || pageHolds())) {
    clearError();
    return true;
  }
  std::deque<sql::Row> one;
  if (!fetch(forward, 1, one, true)) return false;
  clearError();
  return !one.empty();
}

bool PgBackend::skipOver(bool forward, int n, int& got) {
  std::deque<sql::Row> rows;
  if (!fetch(forward, n, rows, true)) return false;
  got = static_cast<int>(rows.size());
  if (got > 0) positionOn(rows.back(), true);
  return true;
}

void PgBackend::expectReads(int n) {
  // A new page is read afresh, not from what is left of the last one.
  if (pageLeft > 0) dropAhead();
  expected = n < 0 ? 0 : n;
  clearError();
}

bool PgBackend::loadNumbered(int64_t rec) {
  bool locking = false;
  const pg::Result r = readNumbered(rec, locking);
  if (!r.ok()) return dbFail(r);
  if (r.rows() == 0) return fail(err::RecordNotFound, "Record Not Found");
  sql::Row row;
  r.row(0, row);
  if (!loadRow(row)) return false;
  last = static_cast<int32_t>(rec);
  noteRead(locking);
  ++recordsReadCount;
  positionOn(row, false);
  return true;
}

int64_t PgBackend::nextSkipping(const DataFile::NumberTest& passOver) {
  checkInvariants();
  int64_t passed = 0;
  if (!isOpen()) {
    notOpen();
    return 0;
  }
  if (!groupCommitIfDue()) return 0;
  ahead.clear();
  streak = 0;
  pageLeft = 0;
  if (!numbers.empty() && !keptHold(numbersTx)) {
    numbers.clear();
    numbersRun = 0;
  }
  for (;;) {
    if (numbers.empty()) {
      const int batch = numbersRun == 0 ? 64 : numbersRun == 1 ? 256 : 1024;
      numbersTx = readTag();
      if (!fetch(true, batch, numbers, true)) {
        numbers.clear();
        return passed;
      }
      ++numbersRun;
      if (numbers.empty()) {
        anchor = Anchor::End;  // past the end: reading back starts from it
        numbersRun = 0;
        fail(err::RecordNotAvailable, "Record Not Available");
        return passed;
      }
    }
    while (!numbers.empty() && passOver && passOver(static_cast<int32_t>(numbers.front().columnInt(0)))) {
      positionOn(numbers.front(), true);
      ++passed;
      numbers.pop_front();
    }
    if (numbers.empty()) continue;
    // The record stopped on is read as next() reads it: as it is now.
    const sql::Row stop = numbers.front();
    numbers.pop_front();
    if (loadNumbered(stop.columnInt(0))) {
      if (!keptHold(numbersTx)) {
        numbers.clear();
        numbersRun = 0;
      }
      clearError();
      return passed;
    }
    if (errorCode() != err::RecordNotFound) {
      numbers.clear();
      return passed;
    }
    positionOn(stop, true);  // deleted meanwhile: not stopped on, nor counted
  }
}

}  // namespace rt::storage
