// The SQLite side of runtime/files/snapshot.h, which is why it lives among the internals.
#include "runtime/files/snapshot.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// A descriptor of the source's own, for asking about the locks of other programs. Closed only
// after the connection has let go: closing any descriptor of a file drops every POSIX lock the
// process holds on it, SQLite's read lock among them.
struct LockProbe {
  int fd = -1;
  LockProbe() = default;
  LockProbe(const LockProbe&) = delete;
  LockProbe& operator=(const LockProbe&) = delete;
  ~LockProbe() {
    if (fd >= 0) ::close(fd);
  }
};

// One source: its station lock and a connection that holds a read transaction while the copy
// is made.
struct Source {
  LockProbe probe;  // first, so that it is closed last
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
  s.probe.fd = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (s.probe.fd < 0) return fail(err::DiskError, "Cannot Open: " + s.name + ": " + std::strerror(errno));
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

// Whether another program waits to commit to the source: a writer holds SQLite's pending lock
// (a write lock on the byte at 1 GiB) from when it asks for its exclusive lock until it has
// it, which it cannot while this copy reads. A reader takes that byte only for reading, and
// only for a moment.
bool writerWaiting(const Source& s) {
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0x40000000;
  probe.l_len = 1;
  return ::fcntl(s.probe.fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// Every source's read lock at the same time: taken in order, and all dropped again when one
// must wait, then tried anew after a pause that grows to a few milliseconds.
bool readAll(std::vector<std::unique_ptr<Source>>& sources, std::chrono::steady_clock::time_point until) {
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

// A copy being made: its connection, open until the copy is on the disk.
struct Copy {
  std::string name;
  sqlite3* db = nullptr;

  Copy() = default;
  Copy(const Copy&) = delete;
  Copy& operator=(const Copy&) = delete;
  ~Copy() { sqlite3_close_v2(db); }
};

// Copies the source's pages into a new database at `to`, inside the read transaction the source
// holds. The copy is written without waiting for the disk to take it (syncCopy does, once the
// read locks are gone): a writer waiting on the source waits for the reading only.
// SQLITE_DONE, or SQLITE_INTERRUPT when `giveWay` said to stop, or the error.
int copyOne(Source& s, const std::string& to, Copy& c, const std::function<bool()>& giveWay) {
  c.name = baseName(to);
  int rc = sql::openDatabase(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &c.db);
  if (rc != SQLITE_OK) return sql::failFrom(c.db, rc, c.name), rc;
  sqlite3_extended_result_codes(c.db, 1);
  if ((rc = sql::exec(c.db, "PRAGMA synchronous = OFF")) != SQLITE_OK) return sql::failFrom(c.db, rc, c.name), rc;
  sqlite3_backup* b = sqlite3_backup_init(c.db, "main", s.db, "main");
  if (!b) return sql::failFrom(c.db, sqlite3_errcode(c.db), c.name), SQLITE_ERROR;
  // In steps, between which a writer's wait is looked at.
  while ((rc = sqlite3_backup_step(b, 256)) == SQLITE_OK)
    if (giveWay()) {
      sqlite3_backup_finish(b);
      return SQLITE_INTERRUPT;
    }
  const int finished = sqlite3_backup_finish(b);
  if (rc == SQLITE_DONE && finished != SQLITE_OK) rc = finished;
  if (rc != SQLITE_DONE) sql::failFrom(c.db, rc, c.name);
  return rc;
}

// Puts the copy on the disk through its own file, as its commit would have with a full sync,
// and closes it.
bool syncCopy(Copy& c) {
  sqlite3_file* file = nullptr;
  int rc = sqlite3_file_control(c.db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
  if (rc == SQLITE_OK && (file == nullptr || file->pMethods == nullptr)) rc = SQLITE_IOERR_FSYNC;
  if (rc == SQLITE_OK) rc = file->pMethods->xSync(file, SQLITE_SYNC_FULL);
  if (rc != SQLITE_OK) return sql::failFrom(c.db, rc, c.name);
  rc = sqlite3_close_v2(c.db);
  c.db = nullptr;
  return rc == SQLITE_OK || sql::failFrom(nullptr, rc, c.name);
}

}  // namespace

bool copyAtOneInstant(const std::vector<std::string>& sources, const std::vector<std::string>& copies, int seconds,
                      const std::function<void(size_t)>& copied, int giveWayAfterMs) {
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
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (!readAll(open, until)) return false;
    const Clock::time_point held = Clock::now();
    const auto giveWay = [&] {
      return Clock::now() - held > std::chrono::milliseconds(giveWayAfterMs) &&
             std::any_of(open.begin(), open.end(), [](const auto& s) { return writerWaiting(*s); });
    };
    std::vector<Copy> made(open.size());
    size_t begun = 0;
    int rc = SQLITE_DONE;
    for (; begun < open.size() && rc == SQLITE_DONE; ++begun) {
      rc = copyOne(*open[begun], copies[begun], made[begun], giveWay);
      if (rc == SQLITE_DONE && copied) copied(begun + 1);
    }
    for (auto& s : open) s->endRead();
    bool ok = rc == SQLITE_DONE;
    for (size_t k = 0; k < begun && ok; ++k) ok = syncCopy(made[k]);
    if (ok) {
      clearError();
      return true;
    }
    if (rc == SQLITE_INTERRUPT) clearError();
    const SavedError failure;
    made.clear();  // closed before they are removed
    for (size_t k = 0; k < begun; ++k) {
      ::unlink(copies[k].c_str());
      ::unlink((copies[k] + "-journal").c_str());
    }
    if (rc != SQLITE_INTERRUPT) return false;
    // Given way to a writer: begun again once it has committed, while there is time.
    if (Clock::now() >= until)
      return fail(err::FileLocked, "Copy Gave Way: the stations' writes left no " + std::to_string(giveWayAfterMs) +
                                       " ms to copy the files in");
    ::usleep(50000);
  }
}

}  // namespace rt
