// A file system shim for SQLite in tests: the default file system, passed through call for
// call, with hooks where a test steps in before a call reaches the disk (to fail it, to kill
// the process at that instant, or to let another station work first). While a VfsShim lives it
// is SQLite's default file system, so every connection opened meanwhile goes through it
// (connections opened before keep theirs); its destructor unregisters it. One may live at a
// time; a crash test makes its own in the child it kills. Rollback journals only (no shared
// memory, so no WAL). Hooks run on the calling thread, inside SQLite: they may use other
// connections, never the one being called.
#pragma once
#include <sqlite3.h>

#include <functional>
#include <memory>

namespace support {

class VfsShim {
 public:
  // A file opened through the shim: SQLite's name for it and its open flags. The object stays
  // the same while the file is open, so its address tells files apart.
  struct File {
    const char* path;  // as SQLite gave it (may be null for a temporary file)
    int flags;         // SQLITE_OPEN_* flags
    bool created;      // the open made the file (it was not there before)
    bool mainDb() const { return (flags & SQLITE_OPEN_MAIN_DB) != 0; }
  };

  VfsShim();
  ~VfsShim();
  VfsShim(const VfsShim&) = delete;
  VfsShim& operator=(const VfsShim&) = delete;

  // The hooks, each called just before its call goes through. A hook that returns SQLITE_OK
  // lets the call through; any other code is what the call returns instead (it never reaches
  // the disk). An empty hook lets every call through.
  std::function<void(const File&)> onOpen;   // after a successful open
  std::function<void(const File&)> onClose;  // before the file closes
  std::function<int(const File&)> onRead;    // SQLITE_IOERR_READ: a disk that fails reading
  std::function<int(const File&)> onWrite;
  std::function<int(const File&)> onTruncate;
  std::function<int(const File&)> onSync;
  std::function<int(const File&, int level)> onLock;  // level: SQLITE_LOCK_SHARED ...
  std::function<int(const char* path)> onDelete;      // deleting the journal commits it
  // After a delete went through; `syncDir`: SQLite asked for the directory to be synced too.
  std::function<void(const char* path, bool syncDir)> onDeleted;

  // Conveniences over the hooks above (each replaces the hooks it names).
  // onWrite: with `on`, every write fails with `code` (a disk error; SQLITE_FULL a full disk).
  void failWrites(bool on, int code = SQLITE_IOERR_WRITE);
  // onWrite, onTruncate, onSync, onDelete: the process kills itself (SIGKILL) at the n-th of
  // these calls from now (1-based), in whatever file: a crash at that point of a run.
  void killAtChange(long n);
  // onOpen, onClose, onLock: the next main database opened is watched; at the n-th shared (read) lock
  // taken on it after atReadLock() (1-based), `action` runs just before the lock is taken.
  void watchNextMainDb();
  void atReadLock(int n, std::function<void()> action);
  // onOpen, onClose, onSync, onDelete, onDeleted: a power cut at the n-th sync point from now (1-based),
  // just before it; what the disk holds then is what a power cut leaves (power_cut.h).
  void cutPowerAtSync(long n);
  // After cutPowerAtSync, when no sync point was cut: the power goes now, at the run's end
  // (the process goes on; it is to do nothing more with its files).
  void cutPowerNow();

 private:
  const File* watched_ = nullptr;
  bool watchNext_ = false;
  int lockCountdown_ = 0;
  std::function<void()> atLock_;
  std::shared_ptr<class PowerModel> power_;
};

}  // namespace support
