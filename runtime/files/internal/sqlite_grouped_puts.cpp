// Rewrites grouped inside buffered writing. A put that sets fields of no key, of a record read
// in the write transaction still open, is kept in a group with the puts before it that set the
// same fields to the same values, and the group is written by one UPDATE of up to kPutGroup
// records. Nothing can tell a kept put from a made one: no other station can commit inside
// the transaction, so the record is there and only a failure of the disk could refuse it; and
// the group is written before any statement of the file (a read, another write, the commit),
// so no read meets a record without its rewrite. A group that cannot be written undoes the
// whole transaction (its puts were reported done), as a failed commit would.
#include <algorithm>

#include "runtime/base/errors.h"
#include "runtime/files/internal/sqlite_backend.h"

namespace rt::storage {
namespace {

constexpr size_t kPutGroup = 128;

bool sameValue(const sql::Value& a, const sql::Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case sql::Value::Kind::Integer: return a.i == b.i;
    case sql::Value::Kind::Real: return a.d == b.d;
    case sql::Value::Kind::Text:
    case sql::Value::Kind::Blob: return a.s == b.s;
    case sql::Value::Kind::Null: return true;
  }
  return false;
}

}  // namespace

// The record just read is in hand.
void SqliteBackend::tookInHand() { handTx = insideOwnWrite() ? tx().txSerial : 0; }

// Whether a put of the record in hand that sets `changed` can wait in the group: buffered, the
// record read in the write transaction still open, no field of a key (or the memo) among those
// set, the file not owned. And the next read is served from the rows read ahead, and no group
// commit falls before it: the put after which the next read needs a statement is made at once
// and writes the group before it, so that a write the disk refuses is mostly still reported by
// a put. A read after rows that were not rewritten, or the commit of a run's turn, may still
// find a group to write: the read writes it first and the next write or the commit reports a
// failure (flushBeforeRead), the commit its own.
bool SqliteBackend::groupable(const std::vector<size_t>& changed) const {
  if (changed.empty() || last == 0 || encrypted() || !ra.aheadForward || ra.ahead.empty()) return false;
  const SqliteBackend& t = host ? static_cast<const SqliteBackend&>(*host) : *this;
  if (!t.streaming || !t.txn || t.pending + 1 >= t.group || sqlite3_get_autocommit(db) != 0 || handTx != t.txSerial)
    return false;
  for (size_t f : changed) {
    if (f >= layout.fields.size()) return false;
    for (const KeyDesc& k : layout.keys)
      if (k.uses(f)) return false;
  }
  return true;
}

bool SqliteBackend::groupPut(const std::vector<size_t>& changed) {
  uint64_t mask = 0;
  for (size_t f : changed) mask |= uint64_t{1} << f;
  putValues.clear();
  for (size_t f : changed) putValues.push_back(codec.fieldValue(layout.fields[f], false));
  std::vector<int64_t>& recs = grouped.records;
  const bool joins = recs.empty() || (mask == grouped.mask &&
                                      std::equal(putValues.begin(), putValues.end(), grouped.values.begin(),
                                                 grouped.values.end(), sameValue) &&
                                      std::find(recs.begin(), recs.end(), int64_t{last}) == recs.end());
  if (!joins && !flushPuts()) return false;
  if (recs.empty()) {
    grouped.mask = mask;
    grouped.fields = changed;
    std::swap(grouped.values, putValues);
  }
  recs.push_back(last);
  return recs.size() < kPutGroup || flushPuts();
}

// Writes the group; false (error recorded, the transaction undone) when it could not.
bool SqliteBackend::flushPuts() {
  std::vector<int64_t>& recs = grouped.records;
  if (recs.empty()) return true;
  // One statement for every group of these fields: a short group repeats its last number.
  sql::Statement*& slot = groupSlots[grouped.mask];
  if (!slot) slot = stmt(sqlText.updateAll(grouped.fields, static_cast<int>(kPutGroup)));
  bool ok = slot != nullptr;
  if (ok) {
    sql::ResetOnExit done(*slot);
    int i = 1;
    for (const sql::Value& v : grouped.values) slot->bind(i++, v);
    for (size_t k = 0; k < kPutGroup; ++k) slot->bindInt(i++, recs[std::min(k, recs.size() - 1)]);
    const int rc = slot->step();
    ok = rc == SQLITE_DONE || sqlFail(rc);
    if (ok && static_cast<size_t>(sqlite3_changes(db)) != recs.size())
      ok = fail(err::DiskError, std::string("Writes Undone: ") + layout.fileName + ": a record rewritten is gone");
  }
  recs.clear();
  if (!ok && sqlite3_get_autocommit(db) == 0) sql::exec(db, "ROLLBACK");
  return ok;
}

// Before a read that may meet the group's records. A group that fails undoes the transaction,
// as an I/O error of a read may: the read goes on in what was committed, and the next write or
// the commit reports the failure, with the group's own error.
void SqliteBackend::flushBeforeRead() {
  if (grouped.records.empty() || flushPuts()) return;
  SqliteBackend& t = tx();
  t.groupFailureCode = errorCode();
  t.groupFailureText = errorText();
  clearError();
}

// Before the joint transaction's commit: both files' groups.
bool SqliteBackend::flushJointPuts() {
  auto* g = static_cast<SqliteBackend*>(guest);
  const bool ok = flushPuts() && (!g || g->flushPuts());
  if (!ok) dropPuts();
  return ok;
}

void SqliteBackend::dropPuts() {
  for (SqliteBackend* f : {this, static_cast<SqliteBackend*>(guest)}) {
    if (!f) continue;
    f->grouped.records.clear();
  }
}

}  // namespace rt::storage
