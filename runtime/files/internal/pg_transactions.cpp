// The PostgreSQL back end's primitives of the transaction state machine
// (transacting_backend.h): single writes, a hold's or a lock's transaction (the table taken in
// SHARE ROW EXCLUSIVE mode), joint writing over one connection, record numbers, and the owner
// key kept in the header.
#include <cassert>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "runtime/base/errors.h"
#include "runtime/base/saved_error.h"
#include "runtime/files/internal/pg_backend.h"
#include "runtime/files/internal/sqlite_schema.h"

namespace rt::storage {
namespace {

constexpr const char* kSavepoint = "SAVEPOINT write";
// The most freed numbers of a file a transaction's tally copy keeps.
constexpr size_t kFreedKept = 64;

std::string undoneText(const FileLayout& l) {
  return std::string("Writes Undone: ") + l.fileName + ": by an earlier failure";
}

}  // namespace

// Begins this file's write transaction; `lockTable` (a hold or a lock) also keeps other
// stations from writing the table until it ends, waiting for them at most `ms`.
bool PgBackend::begin(int ms, bool lockTable) {
  assert(!txn && tallies.empty());
  if (!run("BEGIN")) return false;
  // A hold or a lock keeps the others from writing; a run in shared use keeps out their holds,
  // their locks and their runs, not their single writes (SHARE UPDATE EXCLUSIVE conflicts with
  // itself and with SHARE ROW EXCLUSIVE, not with the ROW EXCLUSIVE of a write).
  rowsLocked = !lockTable && mode == Mode::Shared;
  const char* lockMode = lockTable    ? " IN SHARE ROW EXCLUSIVE MODE"
                         : rowsLocked ? " IN SHARE UPDATE EXCLUSIVE MODE"
                                      : "";
  bool ok = true;
  if (*lockMode) {
    // lock_timeout 0 would wait for ever: no wait at all is NOWAIT. A run waits the busy time
    // its session waits already.
    ok = (ms == 0 || (rowsLocked && ms == kPgBusyMs) || run("SET LOCAL lock_timeout = " + std::to_string(ms))) &&
         run("LOCK TABLE " + names.table +
             (guest ? ", " + static_cast<const PgBackend*>(guest)->names.table : std::string()) + lockMode +
             (ms == 0 ? " NOWAIT" : ""));
  }
  if (!ok) {
    rowsLocked = false;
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
  txn = rowsLocked = false;
  if (r.ok()) return true;
  dbFail(r);
  forgetUndone();
  return false;
}

void PgBackend::rollback() {
  if (conn().inTransaction()) pg::Result undo = exec("ROLLBACK");
  txn = rowsLocked = false;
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
  stepped = singleTxn = queuedWrite = false;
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
    // A queued write has no savepoint, and a write that sent nothing nothing to undo or release.
    if (!std::exchange(queuedWrite, false) && !conn().takeBack(kSavepoint)) {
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

// No other station can have written the file's table since this station read it, nor write
// it until the transaction ends: the file is in exclusive use. (A hold's or a lock's table lock
// is not enough: the record written may have been read, and deleted by another, before it.)
bool PgBackend::alone() const { return mode == Mode::Exclusive; }

// Whether nothing but a failure of the whole can refuse a rewrite or a delete of the record in
// hand: the file is alone, or the record was read in this transaction of a run in shared use,
// whose reads lock their rows, so that no other station can have changed or deleted it since
// nor can until the commit.
bool PgBackend::unrefusable() {
  return alone() || (lockedTx != 0 && lockedRec == last && lockedTx == readTag() && tx().rowsLocked);
}

// Whether a rewrite of the fields `changed` could make a unique key's value another record's.
bool PgBackend::touchesUniqueKey(const std::vector<size_t>& changed) const {
  for (const KeyDesc& k : layout.keys) {
    if (k.attributes & keyattr::Duplicates) continue;
    for (size_t f : changed)
      if (k.uses(f)) return true;
  }
  return false;
}

// The write in hand goes on the pipeline without its savepoint, and is not waited for. A
// savepoint that already went (with the tally row's statement) is released ahead of it.
void PgBackend::queueWrite(const std::string& text, const pg::Params& p) {
  if (!conn().takeBack(kSavepoint)) conn().sendAhead("RELEASE write");
  queuedWrite = true;
  conn().queue(text, p);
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
  // A file's freed numbers are kept only when they are few: the lowest of them, one more than
  // that many telling that there are more.
  const bool reuse = schema::reusesNumbers(layout);
  const pg::Result r =
      exec("SELECT records, highest" +
               (reuse ? ", (SELECT string_agg(rec::text, ',' ORDER BY rec) FROM (SELECT rec FROM " + names.freed +
                            " ORDER BY rec LIMIT " + std::to_string(kFreedKept + 1) + ") f)"
                      : std::string()) +
               " FROM " + names.tally + " WHERE file = $1 FOR UPDATE",
           {pg::Param::text(names.file)});
  if (!r.ok()) return dbFail(r);
  if (r.rows() == 0) return true;
  Tally t;
  t.table = names.tally;
  t.file = names.file;
  t.records = r.integer(0, 0);
  t.highest = r.integer(0, 1);
  t.freedKnown = !reuse || r.isNull(0, 2);
  if (reuse && !r.isNull(0, 2)) {
    const std::string_view list = r.bytes(0, 2);
    for (size_t from = 0; from < list.size();) {
      size_t end = list.find(',', from);
      if (end == std::string_view::npos) end = list.size();
      t.freed.insert(std::strtoll(std::string(list.substr(from, end - from)).c_str(), nullptr, 10));
      from = end + 1;
    }
    t.freedKnown = t.freed.size() <= kFreedKept;
    if (!t.freedKnown) t.freed.clear();
  }
  owner.tallies.push_back(std::move(t));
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
  if (tally && tally->freedKnown && !encrypted()) return addAs(*tally, before, rec);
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

// An add inside a write transaction whose number the tally copy gives: the lowest freed one,
// else one past the highest; the copy taken by this write when it holds more than `before`.
bool PgBackend::addAs(Tally& tally, size_t before, int64_t& rec) {
  const bool freed = !tally.freed.empty();
  if (!freed && tally.highest >= 2147483647) {
    dropTallyTakenSince(before);
    return fail(err::DiskError, std::string("No Record Numbers Left: ") + layout.fileName);
  }
  rec = freed ? *tally.freed.begin() : tally.highest + 1;
  pg::Params p{pg::Param::of(rec)};
  bindRecord(p, rec);
  std::string values = "$1";
  for (size_t i = 2; i <= p.size(); ++i) values += ", $" + std::to_string(i);
  const std::string text = (freed ? "WITH f AS (DELETE FROM " + names.freed + " WHERE rec = $1) " : std::string()) +
                           "INSERT INTO " + names.table + " (" + selectList() + ") VALUES (" + values + ")";
  // Only a unique key could refuse it.
  bool unique = false;
  for (const KeyDesc& k : layout.keys) unique = unique || !(k.attributes & keyattr::Duplicates);
  if (!unique && alone()) {
    queueWrite(text, p);
  } else if (const pg::Result r = exec(text, p); !r.ok()) {
    dropTallyTakenSince(before);
    return dbFail(r);
  }
  if (freed)
    tally.freed.erase(tally.freed.begin());
  else
    tally.highest = rec;
  ++tally.records;
  tally.changed = true;
  tally.gone.erase(rec);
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
