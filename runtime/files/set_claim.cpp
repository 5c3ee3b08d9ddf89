#include "runtime/files/set_claim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "runtime/base/errors.h"
#include "runtime/files/internal/station_lock.h"

namespace rt {

namespace {

namespace fs = std::filesystem;

// The mark that the staged set is whole: it holds the name of the directory the old files go
// to. Written last of the staging; from then on an interrupted replacement is finished,
// before it, undone.
constexpr const char* ReadyMark = "READY";

std::string in(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }

bool failed(const std::string& what) { return fail(err::DiskError, what + ": " + std::strerror(errno)); }

bool syncPath(const std::string& path, bool directory) {
  const int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

void call(const std::function<void()>& f) {
  if (f) f();
}

bool renameSynced(const std::string& from, const std::string& to, const std::string& dir,
                  const std::function<void()>& beforeStep) {
  call(beforeStep);
  if (::rename(from.c_str(), to.c_str()) != 0) return failed("cannot move " + from + " to " + to);
  return syncPath(dir, true) || failed("cannot sync " + dir);
}

// Moves the file `name` of `dir` (and a journal a station left beside it) into `old`.
bool moveOut(const std::string& dir, const std::string& old, const std::string& name,
             const std::function<void()>& beforeStep) {
  for (const std::string& n : {name + "-journal", name}) {
    struct stat st;
    if (::lstat(in(dir, n).c_str(), &st) != 0) continue;
    if (!renameSynced(in(dir, n), in(old, n), dir, beforeStep)) return false;
    if (!syncPath(old, true)) return failed("cannot sync " + old);
  }
  return true;
}

}  // namespace

SetClaim::SetClaim() = default;
SetClaim::~SetClaim() { drop(); }

bool SetClaim::take(const std::vector<std::string>& paths) {
  drop();
  for (const std::string& p : paths) {
    const size_t slash = p.rfind('/');
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    locks_.push_back(std::make_unique<storage::StationLock>());
    int osError = 0;
    switch (locks_.back()->take(p, true, osError)) {
      case storage::StationLock::Result::Taken: names_.push_back(name); continue;
      case storage::StationLock::Result::InUse: drop(); return fail(err::AccessDenied, "File In Use: " + name);
      case storage::StationLock::Result::Failed:
        drop();
        return fail(err::DiskError, "Lock Failed: " + name + ": " + std::strerror(osError));
    }
  }
  if (!paths.empty()) {
    const size_t slash = paths.front().rfind('/');
    dir_ = slash == std::string::npos ? "." : paths.front().substr(0, slash);
  }
  clearError();
  return true;
}

void SetClaim::drop() {
  locks_.clear();
  names_.clear();
  dir_.clear();
}

bool SetClaim::markStagedReady(const std::string& oldName, const std::function<void()>& beforeStep) {
  const std::string staged = in(dir_, StagedSetDirectory);
  const std::string tmp = in(staged, std::string(ReadyMark) + ".tmp");
  // The staged files' names are on the disk before the mark that says they are whole.
  if (!syncPath(staged, true)) return failed("cannot sync " + staged);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = fd >= 0 && ::write(fd, oldName.data(), oldName.size()) == static_cast<ssize_t>(oldName.size()) &&
            ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (ok) {
    call(beforeStep);
    ok = ::rename(tmp.c_str(), in(staged, ReadyMark).c_str()) == 0 && syncPath(staged, true);
  }
  return ok || failed("cannot mark the staged set ready in " + staged);
}

// File by file, the old one out, the new one in. Repeatable after an interruption at any
// point: a file still staged has not been moved in, so what the directory holds under its
// name is the old one.
bool SetClaim::moveStagedIn(const std::string& oldName, const std::function<void()>& beforeStep) {
  const std::string staged = in(dir_, StagedSetDirectory), old = in(dir_, oldName);
  std::error_code ec;
  fs::create_directory(old, ec);
  if (ec) return fail(err::DiskError, "cannot make " + old + ": " + ec.message());
  for (const std::string& name : names_) {
    struct stat st;
    if (::lstat(in(staged, name).c_str(), &st) != 0) continue;
    if (!moveOut(dir_, old, name, beforeStep)) return false;
    if (!renameSynced(in(staged, name), in(dir_, name), dir_, beforeStep)) return false;
  }
  call(beforeStep);
  if (::unlink(in(staged, ReadyMark).c_str()) != 0 || !syncPath(staged, true))
    return failed("cannot remove " + in(staged, ReadyMark));
  call(beforeStep);
  fs::remove_all(old, ec);
  if (!ec) fs::remove_all(staged, ec);
  if (ec) return fail(err::DiskError, "the files are in place, but cleaning up failed: " + ec.message());
  syncPath(dir_, true);
  clearError();
  return true;
}

bool SetClaim::settleStaged(Settled& done, const std::function<void()>& beforeStep) {
  done = Settled::Nothing;
  const std::string staged = in(dir_, StagedSetDirectory);
  std::error_code ec;
  if (!fs::exists(staged, ec)) return true;
  std::FILE* mark = std::fopen(in(staged, ReadyMark).c_str(), "rb");
  if (!mark) {
    // Not ready: nothing of the old set has moved yet, or the replacement was done and only
    // its cleaning up was cut short; either way the old files are not needed.
    for (const fs::directory_entry& e : fs::directory_iterator(dir_, ec))
      if (e.path().filename().string().starts_with(OldSetPrefix)) fs::remove_all(e.path(), ec);
    if (!ec) fs::remove_all(staged, ec);
    if (ec) return fail(err::DiskError, "cannot remove the unfinished staging " + staged + ": " + ec.message());
    syncPath(dir_, true);
    done = Settled::Undone;
    clearError();
    return true;
  }
  char name[256] = {};
  const size_t n = std::fread(name, 1, sizeof name - 1, mark);
  std::fclose(mark);
  const std::string oldName(name, n);
  if (!oldName.starts_with(OldSetPrefix) || oldName.find('/') != std::string::npos)
    return fail(err::DiskError, in(staged, ReadyMark) + " is damaged: settle the restore by hand");
  if (!moveStagedIn(oldName, beforeStep)) return false;
  done = Settled::Finished;
  return true;
}

}  // namespace rt
