// The PostgreSQL back end: the basics, opening and closing, inspection, and the record
// operations (get, count, add, put, delete). Reading ahead is in pg_reading.cpp, transactions
// with holds, locks, buffered and joint writing, record numbers and the owner key in
// pg_transactions.cpp.
#include "runtime/files/internal/pg_backend.h"

#include <sys/stat.h>

#include <cassert>
#include <cstring>
#include <limits>
#include <optional>

#include "runtime/base/errors.h"
#include "runtime/base/saved_error.h"
#include "runtime/files/internal/sqlite_schema.h"
#include "runtime/files/internal/sqlite_text.h"
#include "runtime/files/set_claim.h"

namespace rt::storage {

std::unique_ptr<Backend> makePgBackend(const FileLayout& layout, void* record, char* memo, const DatabasePlace& place) {
  return std::make_unique<PgBackend>(layout, record, memo, place);
}

PgBackend::~PgBackend() { close(); }

// --- Basics --------------------------------------------------------------------------------

void PgBackend::checkInvariants() {
  assert((mode == Mode::Closed) == !own.connected());
  checkStates();
}

bool PgBackend::dbFail(const pg::Result& r) {
  pg::failFrom(conn(), r, layout.fileName);
  if (!conn().queuedFailed()) return false;
  return fail(err::DiskError, "Writes Undone: " + std::string(layout.fileName) + ": " + errorText());
}

bool PgBackend::run(const std::string& text, const pg::Params& params) {
  const pg::Result r = exec(text, params);
  return r.ok() || dbFail(r);
}

bool PgBackend::restoreUnfinished() const {
  const std::string staged = (directory.empty() ? std::string(".") : directory) + "/" + StagedSetDirectory;
  struct stat st {};
  if (::stat(staged.c_str(), &st) != 0) return false;
  return !fail(err::AccessDenied, std::string("Restore Unfinished: ") + layout.fileName);
}

bool PgBackend::connectOwn() {
  if (own.alive()) return true;
  if (!own.connect(place.conninfo, layout.fileName)) return false;
  names = pgschema::namesOf(own, place.schema, layout);
  // A single write of a shared file waits for another station's hold as long as a busy
  // SQLite file waits, and then fails as one does (32).
  return own.run("SET lock_timeout = " + std::to_string(kPgBusyMs), layout.fileName);
}

bool PgBackend::openConnection(Mode m, bool checkKeys) {
  const std::string name = layout.fileName;
  if (restoreUnfinished() || !connectOwn()) {
    const SavedError failure;
    own.finish();
    return false;
  }
  bool ok = pgschema::check(own, names, layout, checkKeys);
  if (ok) {
    // The station lock: refused at once while another station has the table open in a way
    // that excludes this open. The session holds it until the connection ends.
    const pg::Result r = own.exec(m == Mode::Exclusive ? "SELECT pg_try_advisory_lock(hashtextextended($1, 0))"
                                                       : "SELECT pg_try_advisory_lock_shared(hashtextextended($1, 0))",
                                  {pg::Param::text(names.station)});
    if (!r.ok())
      ok = pg::failFrom(own, r, name);
    else if (!r.integer(0, 0))
      ok = fail(err::AccessDenied, "File In Use: " + name);
  }
  if (!ok) {
    const SavedError failure;
    own.finish();
    return false;
  }
  mode = m;
  order = 0;
  anchor = Anchor::Start;
  last = 0;
  countKnown = false;
  clearError();
  return true;
}

void PgBackend::closeConnection() {
  own.finish();  // the station lock goes with the session
  tallies.clear();
  markClosed();
  dropAhead();
}

// A transaction a failed statement left failed cannot be committed: it is rolled back. One
// committed takes with it the count its writes left.
bool PgBackend::commitLeftOpen(bool ok) {
  const bool failed = own.inFailedTransaction();
  bool wrote = true;
  if (own.inTransaction() && !failed) {
    std::optional<SavedError> earlier;  // an earlier failure outlives this one
    if (!ok) earlier.emplace();
    wrote = writeTallies();
  }
  tallies.clear();
  if (!own.inTransaction()) return ok;
  if (!wrote) {
    const SavedError failure;
    pg::Result undo = own.exec("ROLLBACK");
    return false;
  }
  const pg::Result r = own.exec(failed ? "ROLLBACK" : "COMMIT");
  return r.ok() ? ok : ok && dbFail(r);
}

void PgBackend::create() {
  checkInvariants();
  close();
  if (restoreUnfinished()) return;
  if (!connectOwn() || !pgschema::create(own, names, layout)) {
    const SavedError failure;
    own.finish();
    return;
  }
  openConnection(Mode::Exclusive, true);
}

void PgBackend::buildKeys() {
  checkInvariants();
  close();
  if (!openConnection(Mode::Exclusive, false)) return;
  bool ok = run("BEGIN") && pgschema::rebuildKeys(own, names, layout) && run("COMMIT");
  if (!ok) {
    const SavedError failure;
    pg::Result undo = own.exec("ROLLBACK");
    return;
  }
  countKnown = false;
  clearError();
}

// --- Inspection -------------------------------------------------------------------------------

bool PgBackend::inspect(DataFile::Inspection& out, const DataFile::RecordVisit& visit, bool fillBuffers) {
  checkInvariants();
  out = {};
  const std::string name = layout.fileName;
  if (isOpen()) return fail(err::AccessDenied, "File Open: " + name + ": inspected only while closed");
  auto verdict = [&](int code, const std::string& text) {
    out.code = code;
    out.reason = text;
    clearError();
    return true;
  };
  pg::Connection c;
  if (!c.connect(place.conninfo, name)) return false;
  const pgschema::Names n = pgschema::namesOf(c, place.schema, layout);
  // One snapshot for everything below, and nothing written.
  if (!c.run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", name)) return false;
  if (!pgschema::check(c, n, layout, true)) {
    if (errorCode() != err::RebuildKeys) return verdict(errorCode(), errorText());
    out.code = errorCode();
    out.reason = errorText();
  }
  const pg::Result kept = c.exec("SELECT records FROM " + n.tally + " WHERE file = $1", {pg::Param::text(n.file)});
  const pg::Result counted = c.exec("SELECT count(*) FROM " + n.table);
  if (!kept.ok()) return pg::failFrom(c, kept, name);
  if (!counted.ok()) return pg::failFrom(c, counted, name);
  out.countKept = kept.rows() == 1;
  if (out.countKept) out.keptCount = kept.integer(0, 0);
  out.counted = counted.integer(0, 0);
  if (visit) {
    const bool fill = fillBuffers && !encrypted();
    const pg::Result rows =
        c.exec("SELECT " + (fill ? selectList() : std::string("rec")) + " FROM " + n.table + " ORDER BY rec");
    if (!rows.ok()) return pg::failFrom(c, rows, name);
    sql::Row row;
    for (int r = 0; r < rows.rows(); ++r) {
      rows.row(r, row);
      if (fill) codec.loadFields(row);
      visit(static_cast<int32_t>(row.columnInt(0)));
    }
    codec.dropImage();
  }
  clearError();
  return true;
}

// --- SQL text ---------------------------------------------------------------------------------

std::string PgBackend::selectList() const {
  if (encrypted()) return "rec, sealed";
  std::string out = "rec";
  for (const FieldDesc& f : layout.fields) out += ", " + schema::column(f);
  if (layout.memoSize > 0) out += ", " + sql::quoted(layout.memoName);
  return out;
}

std::string PgBackend::where(int key, const std::string& cond) const {
  const std::string opt = key > 0 ? pgschema::optionalCondition(layout, key) : "";
  if (cond.empty()) return opt.empty() ? "" : " WHERE " + opt;
  return " WHERE " + cond + (opt.empty() ? "" : " AND " + opt);
}

std::string PgBackend::orderBy(int key, bool forward) const {
  const char* dir = forward ? "" : " DESC";
  std::string out = " ORDER BY ";
  if (key > 0) {
    const KeyDesc& k = layout.keys[static_cast<size_t>(key - 1)];
    for (int c = 0; c < k.componentCount; ++c) out += pgschema::sortExpr(layout, k.components[c]) + dir + ", ";
  }
  return out + "rec" + dir;
}

std::string PgBackend::keyEquals(int key, int firstParam) const {
  const KeyDesc& k = layout.keys[static_cast<size_t>(key - 1)];
  std::string out;
  for (int c = 0; c < k.componentCount; ++c)
    out += (c ? " AND " : "") + pgschema::sortExpr(layout, k.components[c]) + " = $" + std::to_string(firstParam + c);
  return out;
}

void PgBackend::bindKey(pg::Params& p, int key, const std::vector<sql::Value>& v) const {
  const KeyDesc& k = layout.keys[static_cast<size_t>(key - 1)];
  for (size_t c = 0; c < v.size(); ++c) p.push_back(pg::Param::of(v[c], schema::noCaseText(layout, k.components[c])));
}

// --- Records ----------------------------------------------------------------------------------

bool PgBackend::loadRow(const sql::Row& s) {
  const int64_t rec = s.columnInt(0);
  if (encrypted()) {
    if (!ensureKey()) return false;
    std::vector<uint8_t> plain(layout.recordSize);
    if (!secret.open(rec, s.columnBlob(1), plain.data(), plain.size()))
      return fail(err::InvalidFile, "Damaged Record " + std::to_string(rec) + ": " + layout.fileName);
    std::memcpy(record, plain.data(), plain.size());
    volatile uint8_t* wipe = plain.data();
    for (size_t i = 0; i < plain.size(); ++i) wipe[i] = 0;
    return true;
  }
  codec.loadFields(s);
  codec.keepImage(static_cast<int32_t>(rec));
  return true;
}

void PgBackend::bindRecord(pg::Params& p, int64_t rec) {
  if (encrypted()) {
    p.push_back(pg::Param::bytes(secret.seal(rec, record, layout.recordSize)));
    return;
  }
  for (const FieldDesc& f : layout.fields) p.push_back(pg::Param::of(codec.fieldValue(f, false)));
  if (layout.memoSize > 0) p.push_back(pg::Param::text(memo ? textOfField(memo, layout.memoSize) : std::string()));
}

bool PgBackend::takeGot(const pg::Result& r, bool locking) {
  if (!r.ok()) return dbFail(r);
  if (r.rows() == 0) return fail(err::RecordNotFound, "Record Not Found");
  sql::Row row;
  r.row(0, row);
  if (!loadRow(row)) return false;
  last = static_cast<int32_t>(row.columnInt(0));
  noteRead(locking);
  ++recordsReadCount;
  dropAhead();
  positionOn(row, false);
  clearError();
  return true;
}

void PgBackend::getByKey(int key) {
  const std::vector<sql::Value> v = codec.keyFromBuffer(key, false);
  if (codec.outOfKey(key, v)) {
    fail(err::RecordNotFound, "Record Not Found");
    return;
  }
  if (!groupCommitIfDue()) return;
  pg::Params p;
  bindKey(p, key, v);
  // Not locked: the lowest number of the key's value whose row another station's write has not
  // would be another record.
  takeGot(exec("SELECT " + selectList() + " FROM " + names.table + where(key, keyEquals(key, 1)) + orderBy(key, true) +
                   " LIMIT 1",
               p),
          false);
}

void PgBackend::getByNumber(int32_t recordNumber) {
  if (!enter()) return;
  if (recordNumber == 0) {
    last = 0;
    clearError();
    return;
  }
  if (!groupCommitIfDue()) return;
  bool locking = false;
  pg::Result r = readNumbered(recordNumber, locking);
  takeGot(r, locking);
}

int32_t PgBackend::records() {
  if (!enter()) return 0;
  // Inside a write transaction that took the tally row, the row's copy is the count.
  if (const Tally* t = tx().tallyOf(names)) {
    clearError();
    return clampTo<int32_t>(t->records);
  }
  // The kept count is one row; it is read again unless no other station can have changed it
  // since (exclusive use, or inside this file's own write transaction, where the count follows
  // its own writes).
  const bool stable = mode == Mode::Exclusive && !tx().txn;
  if (!stable || !countKnown) {
    const pg::Result r = exec("SELECT records FROM " + names.tally + " WHERE file = $1", {pg::Param::text(names.file)});
    if (!r.ok() || r.rows() != 1) {
      if (r.ok())
        fail(err::InvalidFile, std::string("No Header: ") + layout.fileName);
      else
        dbFail(r);
      return 0;
    }
    count = clampTo<int32_t>(r.integer(0, 0));
    countKnown = stable;
  }
  clearError();
  return count;
}

// --- Writing ----------------------------------------------------------------------------------

bool PgBackend::rewriteRecord(const std::vector<size_t>& changed) {
  pg::Params p;
  std::string sets;
  if (encrypted()) {
    sets = "sealed = $1";
    p.push_back(pg::Param::bytes(secret.seal(last, record, layout.recordSize)));
  } else {
    for (size_t f : changed) {
      sets += (p.empty() ? "" : ", ") +
              (f < layout.fields.size() ? schema::column(layout.fields[f]) : sql::quoted(layout.memoName)) + " = $" +
              std::to_string(p.size() + 1);
      if (f < layout.fields.size())
        p.push_back(pg::Param::of(codec.fieldValue(layout.fields[f], false)));
      else
        p.push_back(pg::Param::text(textOfField(memo, layout.memoSize)));
    }
    if (changed.empty()) sets = "rec = rec";  // only whether the record is there
  }
  p.push_back(pg::Param::of(last));
  const std::string text = "UPDATE " + names.table + " SET " + sets + " WHERE rec = $" + std::to_string(p.size());
  // The record is there (read, and not deleted since by a write still unanswered) and no other
  // station can lock or delete it: only whether it is, which an unchanged record asks, waits.
  const Tally* tally = tx().tallyOf(names);
  if (stepped && !encrypted() && !changed.empty() && !touchesUniqueKey(changed) && unrefusable() &&
      !(tally && tally->gone.contains(last))) {
    queueWrite(text, p);
    return true;
  }
  const pg::Result r = exec(text, p);
  if (!r.ok()) return dbFail(r);
  if (r.affected() == 0) return fail(err::RecordNotFound, "Record Not Found");
  return true;
}

bool PgBackend::removeRecord() {
  // The record, its count, and (in a file that reuses them) its number kept for the next add,
  // in one statement; inside a write transaction the count goes down in the tally row's copy.
  const bool reuse = schema::reusesNumbers(layout);
  const size_t before = tx().tallies.size();
  Tally* tally = nullptr;
  if (stepped && !takeTally(tally)) return false;
  pg::Params p{pg::Param::of(last)};
  if (!tally) p.push_back(pg::Param::text(names.file));
  const std::string text =
      "WITH gone AS (DELETE FROM " + names.table + " WHERE rec = $1 RETURNING rec)" +
      (tally ? std::string()
             : ", counted AS (UPDATE " + names.tally +
                   " SET records = records - (SELECT count(*) FROM gone) WHERE file = $2)") +
      (reuse ? ", freed AS (INSERT INTO " + names.freed + " (rec) SELECT rec FROM gone ON CONFLICT DO NOTHING)"
             : std::string()) +
      " SELECT count(*) FROM gone";
  int64_t removed = 1;
  if (tally && unrefusable() && !tally->gone.contains(last)) {
    queueWrite(text, p);
  } else {
    const pg::Result r = exec(text, p);
    const bool gone = r.ok() && r.integer(0, 0) > 0;
    if (!gone) dropTallyTakenSince(before);
    if (!r.ok()) return dbFail(r);
    if (!gone) return fail(err::RecordNotFound, "Record Not Found");
    removed = r.integer(0, 0);
  }
  if (tally) {
    tally->records -= removed;
    tally->changed = true;
    tally->gone.insert(last);
    if (reuse && tally->freedKnown) tally->freed.insert(last);
  }
  return true;
}

bool PgBackend::duplicate(int key) {
  clearError();
  if (layout.keys[static_cast<size_t>(key - 1)].attributes & keyattr::Duplicates) return false;
  const std::vector<sql::Value> v = codec.keyFromBuffer(key, false);
  if (codec.outOfKey(key, v)) return false;
  pg::Params p;
  bindKey(p, key, v);
  p.push_back(pg::Param::of(last));
  const pg::Result r =
      exec("SELECT 1 FROM " + names.table +
               where(key, keyEquals(key, 1) + " AND rec <> $" + std::to_string(v.size() + 1)) + " LIMIT 1",
           p);
  if (!r.ok()) {
    dbFail(r);
    return false;
  }
  return r.rows() > 0;
}

// The server keeps its own cache: a hint without work here.
void PgBackend::bufferKey(int, double) { clearError(); }
void PgBackend::unbufferKey(int) { clearError(); }

}  // namespace rt::storage
