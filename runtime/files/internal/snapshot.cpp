// The SQLite side of runtime/files/snapshot.h, which is why it lives among the internals.
#include "runtime/files/snapshot.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "runtime/base/errors.h"
#include "runtime/base/saved_error.h"
#include "runtime/files/internal/sqlite_db.h"
#include "runtime/files/internal/station_lock.h"

namespace rt {
namespace {

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One source: its station lock and a connection that holds a read transaction while the copy
// is made.
struct Source {
  std::string path, name;
  storage::StationLock station;
  sqlite3* db = nullptr;
  bool reading = false;

  Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ~Source() {
    endRead();
    sqlite3_close_v2(db);
  }
  void endRead() {
    if (reading) sql::exec(db, "COMMIT");
    reading = false;
  }
};

bool openSource(Source& s) {
  struct stat st {};
  if (::stat(s.path.c_str(), &st) != 0) {
    if (errno == ENOENT) return fail(err::FileNotFound, "File Not Found: " + s.name);
    return fail(err::DiskError, "Cannot Open: " + s.name + ": " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) return fail(err::InvalidFile, "Not A File: " + s.name);
  int osError = 0;
  switch (s.station.take(s.path, false, osError)) {
    case storage::StationLock::Result::Taken: break;
    case storage::StationLock::Result::InUse: return fail(err::AccessDenied, "File In Use: " + s.name);
    case storage::StationLock::Result::Failed:
      return fail(err::DiskError, "Lock Failed: " + s.name + ": " + std::strerror(osError));
  }
  // Read-write, as a station opens it: a file left with the journal of a station that died in
  // a commit is rolled back by its next reader, which a read-only connection cannot do.
  int rc = sql::openDatabase(s.path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, &s.db);
  if (rc != SQLITE_OK) return sql::failFrom(s.db, rc, s.name);
  sqlite3_extended_result_codes(s.db, 1);
  // No busy wait inside SQLite: a lock that must wait is the signal to let go of all of them.
  sqlite3_busy_timeout(s.db, 0);
  return true;
}

// Starts a read transaction and takes its read lock at once (a deferred BEGIN takes it at the
// first read). SQLITE_OK, SQLITE_BUSY or another error.
int beginRead(Source& s) {
  int rc = sql::exec(s.db, "BEGIN");
  if (rc != SQLITE_OK) return rc;
  s.reading = true;
  rc = sql::exec(s.db, "SELECT count(*) FROM sqlite_master");
  if (rc != SQLITE_OK) s.endRead();
  return rc;
}

bool isBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

// Every source's read lock at the same time: taken in order, and all dropped again when one
// must wait, then tried anew after a pause that grows to a few milliseconds.
bool readAll(std::vector<std::unique_ptr<Source>>& sources, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  useconds_t pause = 200;
  for (;;) {
    size_t taken = 0;
    int rc = SQLITE_OK;
    for (; taken < sources.size(); ++taken)
      if ((rc = beginRead(*sources[taken])) != SQLITE_OK) break;
    if (taken == sources.size()) return true;
    for (size_t k = 0; k < taken; ++k) sources[k]->endRead();
    if (!isBusy(rc)) return sql::failFrom(sources[taken]->db, rc, sources[taken]->name);
    if (std::chrono::steady_clock::now() >= until)
      return fail(err::FileLocked, "File Is Locked: " + sources[taken]->name);
    ::usleep(pause);
    if (pause < 5000) pause *= 2;
  }
}

// Copies the source's pages into a new database at `to`, inside the read transaction the
// source holds.
bool copyOne(Source& s, const std::string& to) {
  sqlite3* dest = nullptr;
  const std::string name = baseName(to);
  int rc = sql::openDatabase(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &dest);
  if (rc != SQLITE_OK) {
    sql::failFrom(dest, rc, name);
    sqlite3_close_v2(dest);
    return false;
  }
  sqlite3_extended_result_codes(dest, 1);
  sqlite3_backup* b = sqlite3_backup_init(dest, "main", s.db, "main");
  if (!b) {
    sql::failFrom(dest, sqlite3_errcode(dest), name);
    sqlite3_close_v2(dest);
    return false;
  }
  rc = sqlite3_backup_step(b, -1);
  const int finished = sqlite3_backup_finish(b);
  if (rc == SQLITE_DONE) rc = finished;
  bool ok = rc == SQLITE_OK;
  if (!ok) sql::failFrom(dest, rc, name);
  rc = sqlite3_close_v2(dest);
  if (ok && rc != SQLITE_OK) ok = sql::failFrom(nullptr, rc, name);
  return ok;
}

}  // namespace

bool copyAtOneInstant(const std::vector<std::string>& sources, const std::vector<std::string>& copies, int seconds,
                      const std::function<void()>& copied) {
  if (sources.size() != copies.size()) return fail(err::DiskError, "Copy Failed: sources and copies differ in number");
  for (const std::string& to : copies) {
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return fail(err::AccessDenied, "File Exists: " + baseName(to));
  }
  std::vector<std::unique_ptr<Source>> open;
  for (const std::string& p : sources) {
    open.push_back(std::make_unique<Source>());
    open.back()->path = p;
    open.back()->name = baseName(p);
    if (!openSource(*open.back())) return false;
  }
  if (!readAll(open, seconds)) return false;
  size_t made = 0;
  bool ok = true;
  for (; made < open.size() && ok; ++made) {
    ok = copyOne(*open[made], copies[made]);
    if (ok && copied) copied();
  }
  for (auto& s : open) s->endRead();
  if (ok) {
    clearError();
    return true;
  }
  const SavedError failure;
  for (size_t k = 0; k < made; ++k) {
    ::unlink(copies[k].c_str());
    ::unlink((copies[k] + "-journal").c_str());
  }
  return false;
}

}  // namespace rt
