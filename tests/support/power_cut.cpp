#include "tests/support/power_cut.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "tests/support/vfs_shim.h"

namespace support {

namespace {

// One file's data on the disk: what it held at its last sync. Names come and go over it.
struct Inode {
  std::string synced;
};

// A name of the run: the file it names now (none when deleted) and the one it named when its
// directory was last synced (none: the name was not there).
struct Name {
  std::shared_ptr<Inode> live, durable;
};

std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool isJournal(int flags) {
  return (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL)) != 0;
}

}  // namespace

// What the disk keeps of the run's files (power_cut.h), for one run.
class PowerModel {
 public:
  explicit PowerModel(long cutAt) : countdown_(cutAt), dirSyncs_(sqlite3_compileoption_used("DISABLE_DIRSYNC") == 0) {}

  void opened(const VfsShim::File& f) {
    if (f.path == nullptr) return;  // a temporary file: nothing of it outlives the power
    auto [it, isNew] = names_.try_emplace(f.path);
    Name& n = it->second;
    if (f.created || !n.live) {
      // Made now, its data is nothing until a sync; a file found there is as the run found it.
      n.live = std::make_shared<Inode>(Inode{f.created ? std::string() : contentsOf(f.path)});
      if (isNew && !f.created) n.durable = n.live;
    }
    if (f.created && isJournal(f.flags) && dirSyncs_) syncsItsDirectory_.insert(&f);
  }

  void closed(const VfsShim::File& f) { syncsItsDirectory_.erase(&f); }

  void synced(const VfsShim::File& f) {
    if (f.path == nullptr) return;
    syncPoint();
    auto it = names_.find(f.path);
    if (it == names_.end() || !it->second.live) return;
    it->second.live->synced = contentsOf(f.path);
    if (syncsItsDirectory_.erase(&f) > 0) syncDirectory(f.path);
  }

  // Before a delete: a file the run never opened was there from the start.
  void deleting(const char* path) {
    if (names_.count(path) > 0 || !std::filesystem::exists(path)) return;
    Name& n = names_[path];
    n.live = n.durable = std::make_shared<Inode>(Inode{contentsOf(path)});
  }

  void deleted(const char* path, bool syncDir) {
    if (auto it = names_.find(path); it != names_.end()) it->second.live = nullptr;
    if (!syncDir || !dirSyncs_) return;
    syncPoint();
    syncDirectory(path);
  }

  // The disk as the power leaves it, written past SQLite (whose process is to do nothing more).
  void cut() {
    for (const auto& [name, n] : names_) {
      if (!n.durable) {
        ::unlink(name.c_str());
        continue;
      }
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) continue;
      const std::string& data = n.durable->synced;
      for (size_t done = 0; done < data.size();) {
        const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w <= 0) break;
        done += static_cast<size_t>(w);
      }
      ::close(fd);
    }
  }

 private:
  void syncPoint() {
    if (--countdown_ != 0) return;
    cut();
    ::raise(SIGKILL);
  }

  void syncDirectory(const std::string& path) {
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    for (auto& [name, n] : names_)
      if (std::filesystem::path(name).parent_path() == dir) n.durable = n.live;
  }

  long countdown_;
  const bool dirSyncs_;
  std::map<std::string, Name> names_;
  std::set<const VfsShim::File*> syncsItsDirectory_;
};

void VfsShim::cutPowerAtSync(long n) {
  auto model = std::make_shared<PowerModel>(n);
  power_ = model;
  onOpen = [model](const File& f) { model->opened(f); };
  onClose = [model](const File& f) { model->closed(f); };
  onSync = [model](const File& f) {
    model->synced(f);
    return SQLITE_OK;
  };
  onDelete = [model](const char* path) {
    model->deleting(path);
    return SQLITE_OK;
  };
  onDeleted = [model](const char* path, bool syncDir) { model->deleted(path, syncDir); };
}

void VfsShim::cutPowerNow() {
  if (power_) power_->cut();
}

std::string integrityCheck(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    out = std::string("cannot open: ") + sqlite3_errmsg(db);
  } else {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) {
      out = sqlite3_errmsg(db);
    } else {
      while (sqlite3_step(st) == SQLITE_ROW) {
        if (!out.empty()) out += "; ";
        out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      }
      sqlite3_finalize(st);
    }
  }
  sqlite3_close(db);
  return out;
}

}  // namespace support
