// The SQLite back end: the basics, opening and closing, inspection, and the record
// operations (get, count, add, put, delete). Reading ahead, transactions, record numbers and
// the owner key are in files of their own (sqlite_backend.h).
#include "runtime/files/internal/sqlite_backend.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>

#include "runtime/base/errors.h"
#include "runtime/base/saved_error.h"
#include "runtime/files/internal/sqlite_schema.h"
#include "runtime/files/set_claim.h"

namespace rt::storage {
namespace {

void wipe(std::vector<uint8_t>& v) {
  volatile uint8_t* p = v.data();
  for (size_t i = 0; i < v.size(); ++i) p[i] = 0;
}

}  // namespace

std::unique_ptr<Backend> makeSqliteBackend(const FileLayout& layout, void* record, char* memo) {
  return std::make_unique<SqliteBackend>(layout, record, memo);
}

SqliteBackend::~SqliteBackend() { close(); }

// --- Basics --------------------------------------------------------------------------------

void SqliteBackend::checkInvariants() {
  assert((mode == Mode::Closed) == (own == nullptr));
  assert(!host || db == tx().db);
  // Grouped rewrites live inside buffered writing only: its commit or undoing ends them.
  assert(grouped.records.empty() || tx().streaming);
  checkStates();
}

bool SqliteBackend::sqlFail(int rc) { return sql::failFrom(db, rc, layout.fileName); }

// Sets the page cache of the file's schema; on its own connection only when it changes.
void SqliteBackend::setCacheKib(int64_t kib) {
  const bool ownConnection = sqlText.schema == "main";
  if (ownConnection && kib == cacheKib) return;
  sql::exec(db, ("PRAGMA " + sql::quoted(sqlText.schema) + ".cache_size = -" + std::to_string(kib)).c_str());
  cacheKib = ownConnection ? kib : 0;
}

// The cached statement for `text` on the connection in use; nullptr (error recorded) when
// it cannot be prepared.
sql::Statement* SqliteBackend::stmt(const std::string& text) {
  auto it = cache.find(text);
  if (it != cache.end()) return it->second.get();
  auto s = std::make_unique<sql::Statement>();
  const int rc = s->prepare(db, text);
  if (rc != SQLITE_OK) {
    sqlFail(rc);
    return nullptr;
  }
  return cache.emplace(text, std::move(s)).first->second.get();
}

sql::Statement*& SqliteBackend::keySlot(std::vector<sql::Statement*>& slotsOfKeys, int key) {
  if (slotsOfKeys.size() < layout.keys.size()) slotsOfKeys.resize(layout.keys.size(), nullptr);
  return slotsOfKeys[static_cast<size_t>(key - 1)];
}

sql::Statement* SqliteBackend::byNumberStmt() {
  return cached(slots.byNumber, [&] { return sqlText.byNumber(); });
}

// Fills the buffers from a row made by selectList().
bool SqliteBackend::loadRow(const sql::Row& s) {
  const int64_t rec = s.columnInt(0);
  if (encrypted()) {
    if (!ensureKey()) return false;
    std::vector<uint8_t> plain(layout.recordSize);
    if (!secret.open(rec, s.columnBlob(1), plain.data(), plain.size()))
      return fail(err::InvalidFile, "Damaged Record " + std::to_string(rec) + ": " + layout.fileName);
    std::memcpy(record, plain.data(), plain.size());
    wipe(plain);
    return true;
  }
  codec.loadFields(s);
  codec.keepImage(static_cast<int32_t>(rec));
  return true;
}

// Binds the record (and memo) as the columns of selectList() after rec, from `first` on.
// Returns the next free parameter index.
int SqliteBackend::bindRecord(sql::Statement& s, int first, int64_t rec) {
  if (encrypted()) {
    s.bindBlob(first, secret.seal(rec, record, layout.recordSize));
    return first + 1;
  }
  return codec.bindFields(s, first);
}

// Reads the row a get statement finds into the buffers and repositions on it.
bool SqliteBackend::takeGot(sql::Statement& s) {
  dropAhead();
  sql::ResetOnExit done(s);
  flushBeforeRead();
  if (!groupCommitIfDue()) return false;
  const int rc = s.step();
  if (rc == SQLITE_DONE) return fail(err::RecordNotFound, "Record Not Found");
  if (rc != SQLITE_ROW) return sqlFail(rc);
  const sql::Row row = sql::Row::of(s);
  if (!loadRow(row)) return false;
  last = static_cast<int32_t>(row.columnInt(0));
  ++recordsReadCount;
  positionOn(row);
  tookInHand();
  clearError();
  return true;
}

// --- Opening -------------------------------------------------------------------------------
void SqliteBackend::dropCache() {
  dropAhead();
  countKnown = false;
  seekSlots.clear();
  putSlots.clear();
  grouped.records.clear();
  groupSlots.clear();
  slots = {};
  cache.clear();
}

// A replacement of the directory's files left unfinished may have left a mixture of two
// sets, or a file missing: nothing opens or makes them until the tool has settled it.
bool SqliteBackend::restoreUnfinished() const {
  const std::string staged = (directory.empty() ? std::string(".") : directory) + "/" + StagedSetDirectory;
  struct stat st {};
  if (::stat(staged.c_str(), &st) != 0) return false;
  return !fail(err::AccessDenied, std::string("Restore Unfinished: ") + layout.fileName);
}

bool SqliteBackend::openConnection(Mode m, bool checkKeys) {
  const std::string p = path(), name = layout.fileName;
  if (restoreUnfinished()) return false;
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) {
    if (errno == ENOENT) return fail(err::FileNotFound, "File Not Found: " + name);
    if (errno == EACCES || errno == EPERM) return fail(err::AccessDenied, "Access Denied: " + name);
    return fail(err::DiskError, "Cannot Open: " + name + ": " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) return fail(err::InvalidFile, "Not A File: " + name);
  // The station lock first: a file that another station holds in a way that excludes this
  // open is refused before SQLite touches it.
  int osError = 0;
  switch (station.take(p, m == Mode::Exclusive, osError)) {
    case StationLock::Result::Taken: break;
    case StationLock::Result::InUse: return fail(err::AccessDenied, "File In Use: " + name);
    case StationLock::Result::Failed:
      return osError == EACCES || osError == EPERM
                 ? fail(err::AccessDenied, "Access Denied: " + name)
                 : fail(err::DiskError, "Lock Failed: " + name + ": " + std::strerror(osError));
  }
  sqlite3* c = nullptr;
  // One thread uses a connection: no per-call mutex.
  int rc = sql::openDatabase(p, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, &c);
  if (rc != SQLITE_OK) {
    sql::failFrom(c, rc, name);
    sqlite3_close_v2(c);
    station.drop();
    return false;
  }
  sqlite3_extended_result_codes(c, 1);
  own = db = c;
  sqlText.schema = "main";
  mode = m;
  // Check before taking the exclusive lock: a write transaction on an empty file would
  // write a database header into it.
  busyWait = BusyWait{.ms = kSharedBusyMs, .stamps = {&station, nullptr}};
  if (m == Mode::Exclusive)
    sqlite3_busy_timeout(c, 0);
  else
    sqlite3_busy_handler(c, &SqliteBackend::waitBusy, &busyWait);
  if (m == Mode::Exclusive) sql::exec(c, "PRAGMA locking_mode = EXCLUSIVE");
  bool ok = schema::check(c, layout, checkKeys);
  if (ok && m == Mode::Exclusive) {
    // The lock is taken on first write access: take it now, so a second program is
    // refused at once rather than at its first write. In exclusive locking mode the lock
    // outlasts the transaction, which is undone rather than committed: a write transaction
    // may bring a stale page count in the header up to date, and a file this open goes on
    // to refuse must be left as it was.
    rc = sql::exec(c, "BEGIN EXCLUSIVE");
    if (rc == SQLITE_OK) rc = sql::exec(c, "ROLLBACK");
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
      ok = fail(err::AccessDenied, "File In Use: " + name);
    else if (rc != SQLITE_OK)
      ok = sql::failFrom(c, rc, name);
  }
  if (ok) ok = useRollbackJournal();
  if (ok && checkKeys) ok = findKeptCount();
  if (!ok) {
    const SavedError failure;
    closeConnection();
    return false;
  }
  order = 0;
  anchor = Anchor::Start;
  last = 0;
  clearError();
  return true;
}

// A file made before it kept its record count gets the count now, once: it is counted in a
// write transaction of its own. A file that cannot be written is counted whenever asked.
bool SqliteBackend::findKeptCount() {
  countKnown = false;
  bool kept = false;
  if (!schema::countKept(own, layout, kept)) return false;
  countInFile = kept;
  if (kept) return true;
  int rc = sql::exec(own, "BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) rc = schema::keepCount(own);
  if (rc == SQLITE_OK) rc = sql::exec(own, "COMMIT");
  if (rc == SQLITE_OK) {
    countInFile = true;
    return true;
  }
  sql::exec(own, "ROLLBACK");
  const int base = rc & 0xFF;
  if (base == SQLITE_READONLY || base == SQLITE_PERM || base == SQLITE_CANTOPEN || base == SQLITE_AUTH) return true;
  return sqlFail(rc);
}

// Rollback-journal mode: the only mode in which a transaction over two files (the archive
// run) is atomic across a crash. A file switched to WAL by another tool is switched back.
bool SqliteBackend::useRollbackJournal() {
  sql::Statement s;
  int rc = s.prepare(own, "PRAGMA journal_mode");
  if (rc == SQLITE_OK) rc = s.step();
  if (rc != SQLITE_ROW) return sqlFail(rc);
  const bool wal = s.columnText(0) == "wal";
  s.reset();
  if (wal && (rc = sql::exec(own, "PRAGMA journal_mode = DELETE")) != SQLITE_OK) return sqlFail(rc);
  // A page cache of up to 16 MiB (taken only as pages are used) keeps a batch run's pages
  // in memory between its group commits.
  sql::exec(own, "PRAGMA cache_size = -16384");
  cacheKib = 16384;
  // Statement journals in memory: every add, put and delete inside a long transaction
  // (buffered writing) is a savepoint, and its journal of the few pages it touches would
  // otherwise be a temporary file written page by page, about ten writes a record.
  sql::exec(own, "PRAGMA temp_store = MEMORY");
  // EXTRA, not FULL: a commit's journal is deleted, and only EXTRA syncs the directory after,
  // so that a power cut cannot bring the journal back and roll back a commit that returned.
  rc = sql::exec(own, "PRAGMA synchronous = EXTRA");
  return rc == SQLITE_OK || sqlFail(rc);
}

void SqliteBackend::closeConnection() {
  dropCache();
  if (own) sqlite3_close_v2(own);
  station.drop();  // after SQLite has let go of the file
  own = db = nullptr;
  sqlText.schema = "main";
  markClosed();
}

bool SqliteBackend::commitLeftOpen(bool ok) {
  if (sqlite3_get_autocommit(db) != 0) return ok;
  const int rc = sql::exec(db, "COMMIT");
  return rc == SQLITE_OK ? ok : ok && sqlFail(rc);
}

void SqliteBackend::create() {
  checkInvariants();
  close();
  if (restoreUnfinished()) return;
  const std::string p = path(), name = layout.fileName;
  struct stat st {};
  if (::stat(p.c_str(), &st) == 0) {
    fail(err::AccessDenied, "File Exists: " + name);
    return;
  }
  // Built under a temporary name and linked into place, so a crash never leaves a half-made
  // file under the real name and an existing file is never replaced.
  const std::string tmp = p + ".new-" + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  sqlite3* c = nullptr;
  int rc = sql::openDatabase(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &c);
  if (rc == SQLITE_OK) rc = sql::exec(c, "BEGIN");
  if (rc == SQLITE_OK) rc = schema::createAll(c, layout);
  if (rc == SQLITE_OK && schema::encrypted(layout)) {
    uint8_t salt[OwnerSecret::kSaltSize];
    makeOwnerSalt(salt);
    sql::Statement s;
    rc = s.prepare(c, "INSERT INTO header(kind, data) VALUES ('salt', ?1)");
    if (rc == SQLITE_OK) {
      s.bindBlob(1, std::string_view(reinterpret_cast<const char*>(salt), sizeof salt));
      rc = s.step();
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
  }
  if (rc == SQLITE_OK) rc = sql::exec(c, "COMMIT");
  if (rc != SQLITE_OK) {
    sql::failFrom(c, rc, name);
    sqlite3_close_v2(c);
    ::unlink(tmp.c_str());
    return;
  }
  sqlite3_close_v2(c);
  if (::link(tmp.c_str(), p.c_str()) != 0) {
    const int e = errno;
    if (e == EEXIST || ::rename(tmp.c_str(), p.c_str()) != 0) {
      ::unlink(tmp.c_str());
      if (e == EEXIST)
        fail(err::AccessDenied, "File Exists: " + name);
      else if (e == EACCES || e == EPERM)
        fail(err::AccessDenied, "Access Denied: " + name);
      else if (e == ENOSPC)
        fail(err::DiskError, "Disk full: " + name);
      else
        fail(err::DiskError, "Cannot Create: " + name + ": " + std::strerror(e));
      return;
    }
  }
  ::unlink(tmp.c_str());
  openConnection(Mode::Exclusive, true);
}

void SqliteBackend::buildKeys() {
  checkInvariants();
  close();
  if (!openConnection(Mode::Exclusive, false)) return;
  int rc = sql::exec(db, "BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) rc = schema::rebuildKeys(db, layout);
  if (rc == SQLITE_OK) rc = sql::exec(db, "COMMIT");
  if (rc != SQLITE_OK) {
    // Two records of one value under a key without duplicates: the file cannot take the key.
    if (rc == SQLITE_CONSTRAINT_UNIQUE)
      fail(err::DuplicateKey, std::string("Duplicate Key: ") + layout.fileName);
    else
      sqlFail(rc);
    const SavedError failure;
    sql::exec(db, "ROLLBACK");
    return;
  }
  countInFile = true;  // counted anew with the keys
  countKnown = false;
  clearError();
}

// --- Inspection -------------------------------------------------------------------------------

namespace {

// The inspection's own connection: its read transaction ends and the connection closes on
// every way out.
struct InspectionConnection {
  sqlite3* db = nullptr;
  bool reading = false;
  InspectionConnection() = default;
  InspectionConnection(const InspectionConnection&) = delete;
  InspectionConnection& operator=(const InspectionConnection&) = delete;
  ~InspectionConnection() {
    if (reading) sql::exec(db, "COMMIT");
    sqlite3_close_v2(db);
  }
};

// A damaged page can make any read fail: that is a finding of the check, other errors end it.
bool damaged(int rc) { return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB; }

}  // namespace

bool SqliteBackend::inspect(DataFile::Inspection& out, const DataFile::RecordVisit& visit, bool fillBuffers) {
  checkInvariants();
  out = {};
  const std::string p = path(), name = layout.fileName;
  if (isOpen()) return fail(err::AccessDenied, "File Open: " + name + ": inspected only while closed");
  auto verdict = [&](int code, const std::string& text) {
    out.code = code;
    out.reason = text;
    clearError();
    return true;
  };
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) {
    if (errno == ENOENT) return verdict(err::FileNotFound, "File Not Found: " + name);
    return verdict(err::AccessDenied, "Cannot Open: " + name + ": " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) return verdict(err::InvalidFile, "Not A File: " + name);

  InspectionConnection c;
  int rc = sql::openDatabase(p, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, &c.db);
  if (rc != SQLITE_OK) {
    sql::failFrom(c.db, rc, name);
    return verdict(errorCode(), errorText());
  }
  sqlite3_extended_result_codes(c.db, 1);
  sqlite3_busy_timeout(c.db, kSharedBusyMs);
  // Deferred: the first read takes the shared lock, and it is kept to the end, so every
  // count and check below sees the same commit.
  rc = sql::exec(c.db, "BEGIN");
  if (rc != SQLITE_OK) return sql::failFrom(c.db, rc, name);
  c.reading = true;
  if (!schema::check(c.db, layout, true)) {
    if (errorCode() != err::RebuildKeys) return verdict(errorCode(), errorText());
    out.code = errorCode();
    out.reason = errorText();
  }

  // Runs `text`, handing each row to `row`; a damaged page ends it as a finding (false).
  bool failed = false;
  auto each = [&](const std::string& text, const std::function<void(sql::Statement&)>& row) {
    sql::Statement s;
    int r = s.prepare(c.db, text);
    while (r == SQLITE_OK && (r = s.step()) == SQLITE_ROW) {
      row(s);
      r = SQLITE_OK;
    }
    if (r == SQLITE_DONE) return true;
    // The same damage stops every read that comes to it: said once.
    if (damaged(r)) {
      const std::string message = sqlite3_errmsg(c.db);
      if (std::find(out.damage.begin(), out.damage.end(), message) == out.damage.end()) out.damage.push_back(message);
    } else
      failed = !sql::failFrom(c.db, r, name);
    return false;
  };

  // A row may hold several problems, a line each, under a heading that names the database.
  each("PRAGMA integrity_check", [&](sql::Statement& s) {
    std::string_view text = s.columnText(0);
    while (!text.empty()) {
      const size_t end = std::min(text.find('\n'), text.size());
      const std::string_view line = text.substr(0, end);
      if (line != "ok" && !line.starts_with("*** in database")) out.damage.emplace_back(line);
      text.remove_prefix(std::min(end + 1, text.size()));
    }
  });
  if (failed) return false;
  if (!schema::countKept(c.db, layout, out.countKept)) return false;
  if (out.countKept) each("SELECT records FROM tally", [&](sql::Statement& s) { out.keptCount = s.columnInt(0); });
  if (!failed) each("SELECT count(*) FROM records", [&](sql::Statement& s) { out.counted = s.columnInt(0); });
  if (failed) return false;
  if (visit) {
    const bool fill = fillBuffers && !encrypted();
    each("SELECT " + (fill ? sqlText.selectList() : std::string("rec")) + " FROM records ORDER BY rec",
         [&](sql::Statement& s) {
           if (fill) (void)loadRow(sql::Row::of(s));
           visit(static_cast<int32_t>(s.columnInt(0)));
         });
    // The image of the last record visited is no record this DataFile read.
    codec.dropImage();
    if (failed) return false;
  }
  clearError();
  return true;
}

// --- Positioning and reading ---------------------------------------------------------------

void SqliteBackend::getByKey(int key) {
  const std::vector<sql::Value> v = codec.keyFromBuffer(key, false);
  if (codec.outOfKey(key, v)) {
    fail(err::RecordNotFound, "Record Not Found");
    return;
  }
  sql::Statement* s = cached(keySlot(slots.getByKey, key), [&] { return sqlText.getByKey(key); });
  if (!s) return;
  for (size_t c = 0; c < v.size(); ++c) s->bind(static_cast<int>(c) + 1, v[c]);
  // The order stays the one last set; the position in it moves to the record read.
  takeGot(*s);
}

void SqliteBackend::getByNumber(int32_t recordNumber) {
  if (!enter()) return;
  if (recordNumber == 0) {  // no record is current
    last = 0;
    clearError();
    return;
  }
  sql::Statement* s = byNumberStmt();
  if (!s) return;
  s->bindInt(1, recordNumber);
  takeGot(*s);
}

int32_t SqliteBackend::records() {
  if (!enter()) return 0;
  // The file keeps its count (one row, whatever the size of the file); a browse table asks at
  // every pass, so the count read is kept until this file writes or the change counter shows
  // another connection's commit. A file without a kept count is counted instead.
  uint32_t now = 0;
  const bool versioned = mode == Mode::Exclusive || changeCounter(now);
  // A count taken inside a transaction that SQLite has undone since counted its adds.
  if (!versioned || !countKnown || tx().txnLost() || !unchangedSince(countVersion)) {
    sql::Statement* s = stmt(countInFile ? "SELECT records FROM " + sql::quoted(sqlText.schema) + ".tally"
                                         : "SELECT count(*) FROM " + sqlText.table());
    if (!s) return 0;
    sql::ResetOnExit done(*s);
    const int rc = s->step();
    if (rc != SQLITE_ROW) {
      sqlFail(rc);
      return 0;
    }
    count = clampTo<int32_t>(s->columnInt(0));
    countVersion = now;
    countKnown = versioned;
  }
  clearError();
  return count;
}

// --- Writing -------------------------------------------------------------------------------

bool SqliteBackend::rewriteRecord(const std::vector<size_t>& changed) {
  if (groupable(changed)) return groupPut(changed);
  if (!flushPuts()) return false;
  const int recParam = encrypted() ? 2 : static_cast<int>(changed.size()) + 1;
  assert(layout.fields.size() < 64);
  uint64_t mask = 0;  // which columns the statement sets: its slot among the put statements
  for (size_t f : changed) mask |= uint64_t{1} << f;
  sql::Statement*& slot = putSlots[mask];
  // The statement for this set of columns, made once.
  if (!slot) slot = stmt(sqlText.update(changed, encrypted(), recParam));
  sql::Statement* s = slot;
  if (!s) return false;
  sql::ResetOnExit done(*s);
  if (encrypted()) {
    bindRecord(*s, 1, last);
  } else {
    int i = 1;
    for (size_t f : changed) codec.bindField(*s, i++, f);
  }
  s->bindInt(recParam, last);
  const int rc = s->step();
  if (rc != SQLITE_DONE) return sqlFail(rc);
  if (sqlite3_changes(db) == 0) return fail(err::RecordNotFound, "Record Not Found");
  return true;
}

bool SqliteBackend::removeRecord() {
  sql::Statement* del = cached(slots.erase, [&] { return sqlText.erase(); });
  if (!del) return false;
  {
    sql::ResetOnExit done(*del);
    del->bindInt(1, last);
    const int rc = del->step();
    if (rc != SQLITE_DONE) return sqlFail(rc);
    if (sqlite3_changes(db) == 0) return fail(err::RecordNotFound, "Record Not Found");
  }
  handTx = 0;  // gone: a put of it must find that out
  return giveBackNumber(last);
}

bool SqliteBackend::duplicate(int key) {
  clearError();
  if (sqlText.keyDesc(key).attributes & keyattr::Duplicates) return false;
  const std::vector<sql::Value> v = codec.keyFromBuffer(key, false);
  if (codec.outOfKey(key, v)) return false;
  const int n = static_cast<int>(v.size());
  sql::Statement* s = cached(keySlot(slots.duplicate, key), [&] { return sqlText.duplicateOf(key); });
  if (!s) return false;
  sql::ResetOnExit done(*s);
  for (int c = 0; c < n; ++c) s->bind(c + 1, v[static_cast<size_t>(c)]);
  s->bindInt(n + 1, last);
  const int rc = s->step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    sqlFail(rc);
    return false;
  }
  return rc == SQLITE_ROW;
}

void SqliteBackend::bufferKey(int, double factor) {
  // A larger page cache keeps more of the key's pages in memory: `factor` of the file's size,
  // within 16 and 64 MiB.
  sql::Statement* s = stmt("SELECT page_count * page_size FROM pragma_page_count(" + sql::quoted(sqlText.schema) +
                           "), pragma_page_size(" + sql::quoted(sqlText.schema) + ")");
  int64_t bytes = 0;
  if (s) {
    sql::ResetOnExit done(*s);
    if (s->step() == SQLITE_ROW) bytes = s->columnInt(0);
  }
  int64_t kib = static_cast<int64_t>(static_cast<double>(bytes) * (factor > 0 ? factor : 0) / 1024.0);
  kib = kib < 16384 ? 16384 : kib > 65536 ? 65536 : kib;
  setCacheKib(kib);
  clearError();
}

void SqliteBackend::unbufferKey(int) {
  setCacheKib(16384);
  clearError();
}

}  // namespace rt::storage
