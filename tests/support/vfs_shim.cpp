/*
 * Registers a copy of SQLite's default file system table as the new default, with opening and
 * deleting rerouted. Each open puts a small header before the real file's memory and gives SQLite
 * a method table whose calls ask the live shim's hook, where they have one, and then go on to the
 * real file. These tables and the pointer to the live shim are shared by the whole process, so one
 * shim owns them at a time. The convenience methods work only by filling in hooks.
 */
#include "tests/support/vfs_shim.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <utility>

namespace support {
namespace {

// The shim of the moment (one at a time), the real default file system beneath it, and the
// tables SQLite calls through.
VfsShim* g_active = nullptr;
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

// What SQLite allocates for each file (szOsFile bytes): our part, then the real file's.
struct ShimFile {
  // Must stay first: SQLite's pointer to this member is cast to the whole ShimFile.
  sqlite3_file base;
  VfsShim::File file;
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ShimFile* shimOf(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f); }
sqlite3_file* realOf(sqlite3_file* f) { return shimOf(f)->real(); }

// What the shim's hook says of a call (SQLITE_OK: go through). Files opened through a shim
// that has gone pass straight through.
template <typename Hook, typename... Args>
int ask(Hook VfsShim::*hook, Args&&... args) {
  if (g_active == nullptr || !(g_active->*hook)) return SQLITE_OK;
  return (g_active->*hook)(std::forward<Args>(args)...);
}

int shimClose(sqlite3_file* f) {
  // The hook runs while the File's memory is still there, so a watch on its address ends before
  // another file can reuse it.
  if (g_active && g_active->onClose) g_active->onClose(shimOf(f)->file);
  return realOf(f)->pMethods->xClose(realOf(f));
}
int shimRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
  if (const int rc = ask(&VfsShim::onRead, shimOf(f)->file); rc != SQLITE_OK) return rc;
  return realOf(f)->pMethods->xRead(realOf(f), b, n, o);
}
int shimWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  if (const int rc = ask(&VfsShim::onWrite, shimOf(f)->file); rc != SQLITE_OK) return rc;
  return realOf(f)->pMethods->xWrite(realOf(f), b, n, o);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size) {
  if (const int rc = ask(&VfsShim::onTruncate, shimOf(f)->file); rc != SQLITE_OK) return rc;
  return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int shimSync(sqlite3_file* f, int flags) {
  if (const int rc = ask(&VfsShim::onSync, shimOf(f)->file); rc != SQLITE_OK) return rc;
  return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int shimLock(sqlite3_file* f, int level) {
  if (const int rc = ask(&VfsShim::onLock, shimOf(f)->file, level); rc != SQLITE_OK) return rc;
  return realOf(f)->pMethods->xLock(realOf(f), level);
}
int shimUnlock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); }
int shimCheckReserved(sqlite3_file* f, int* r) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), r); }
int shimFileControl(sqlite3_file* f, int op, void* arg) {
  return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int shimSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int shimDevice(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }

int shimOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  ShimFile* s = shimOf(f);
  // SQLite closes a file after a failed open if its methods are set, so they stay null until the
  // real open has succeeded.
  s->base.pMethods = nullptr;
  s->file = {name, flags, false};
  if (name != nullptr && (flags & SQLITE_OPEN_CREATE) != 0) {
    int there = 0;
    // Asked before the open, which would itself create the file. If the question fails, `created`
    // stays false.
    if (g_real->xAccess(g_real, name, SQLITE_ACCESS_EXISTS, &there) == SQLITE_OK) s->file.created = there == 0;
  }
  const int rc = g_real->xOpen(g_real, name, s->real(), flags, outFlags);
  if (rc != SQLITE_OK) return rc;
  s->base.pMethods = &g_methods;
  if (g_active && g_active->onOpen) g_active->onOpen(s->file);
  return rc;
}

int shimDelete(sqlite3_vfs*, const char* name, int syncDir) {
  if (const int rc = ask(&VfsShim::onDelete, name); rc != SQLITE_OK) return rc;
  const int rc = g_real->xDelete(g_real, name, syncDir);
  if (rc == SQLITE_OK && g_active && g_active->onDeleted) g_active->onDeleted(name, syncDir != 0);
  return rc;
}

}  // namespace

VfsShim::VfsShim() {
  if (g_active != nullptr) {
    ADD_FAILURE() << "a second VfsShim while one lives";
    return;
  }
  g_active = this;
  // Looked up before registering, or it would find g_vfs itself and every call would forward to
  // itself.
  g_real = sqlite3_vfs_find(nullptr);
  // Everything but opening and deleting is the real file system's own (its pAppData too,
  // which those calls may read).
  g_vfs = *g_real;
  g_vfs.zName = "sundry-test-shim";
  g_vfs.pNext = nullptr;
  // Room for both parts in one allocation: with a 24-byte ShimFile and a real size of 120, SQLite
  // allocates 144 bytes and real() points at offset 24.
  g_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real->szOsFile;
  g_vfs.xOpen = shimOpen;
  g_vfs.xDelete = shimDelete;
  g_methods = {};
  g_methods.iVersion = 1;  // rollback journals need no shared memory
  g_methods.xClose = shimClose;
  g_methods.xRead = shimRead;
  g_methods.xWrite = shimWrite;
  g_methods.xTruncate = shimTruncate;
  g_methods.xSync = shimSync;
  g_methods.xFileSize = shimFileSize;
  g_methods.xLock = shimLock;
  g_methods.xUnlock = shimUnlock;
  g_methods.xCheckReservedLock = shimCheckReserved;
  g_methods.xFileControl = shimFileControl;
  g_methods.xSectorSize = shimSectorSize;
  g_methods.xDeviceCharacteristics = shimDevice;
  sqlite3_vfs_register(&g_vfs, 1);
}

VfsShim::~VfsShim() {
  // A second shim, turned away by the constructor, must not unregister the first one's table.
  if (g_active != this) return;
  sqlite3_vfs_unregister(&g_vfs);
  g_active = nullptr;
}

void VfsShim::failWrites(bool on, int code) {
  if (!on) {
    onWrite = nullptr;
    return;
  }
  onWrite = [code](const File&) { return code; };
}

void VfsShim::killAtChange(long n) {
  // The four hooks share one count through the pointer. With n = 3, a write and a sync go through
  // and a delete after them kills the process before it reaches the disk.
  auto countdown = std::make_shared<long>(n);
  auto tick = [countdown] {
    if (--*countdown == 0) ::raise(SIGKILL);
    return SQLITE_OK;
  };
  onWrite = [tick](const File&) { return tick(); };
  onTruncate = [tick](const File&) { return tick(); };
  onSync = [tick](const File&) { return tick(); };
  onDelete = [tick](const char*) { return tick(); };
}

void VfsShim::watchNextMainDb() {
  watchNext_ = true;
  onOpen = [this](const File& f) {
    if (watchNext_ && f.mainDb()) {
      watched_ = &f;
      watchNext_ = false;
    }
  };
  onClose = [this](const File& f) {
    if (&f == watched_) watched_ = nullptr;
  };
  onLock = [this](const File& f, int level) {
    // Only shared locks on the watched file count down. With n = 2 the first makes it 1 and the
    // second 0, which runs the action; at 0 the count rests until armed again.
    if (&f == watched_ && level == SQLITE_LOCK_SHARED && lockCountdown_ > 0 && --lockCountdown_ == 0) {
      // Moved out before it runs, so the action can call atReadLock() itself without replacing the
      // function being executed.
      auto action = std::move(atLock_);
      atLock_ = nullptr;
      action();
    }
    return SQLITE_OK;
  };
}

void VfsShim::atReadLock(int n, std::function<void()> action) {
  atLock_ = std::move(action);
  lockCountdown_ = n;
}

}  // namespace support
