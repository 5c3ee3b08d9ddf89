#include "tools/restore.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "data/files.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "runtime/files/set_claim.h"
#include "runtime/files/snapshot.h"
#include "tools/data_place.h"
#include "tools/progress.h"

namespace hwdata {

namespace {

namespace fs = std::filesystem;

// The mark that the staged set is whole: it holds the name of the directory the old files go
// to. Written last of the staging; from then on an interrupted restore is finished, before
// it, undone.
constexpr const char* ReadyMark = "READY";

void report(const std::string& line) { std::fprintf(stderr, "hwdata: %s\n", line.c_str()); }

std::string in(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }

std::vector<std::string> dataNames() {
  std::vector<std::string> names;
  for (const data::FileEntry& e : data::allFiles()) names.emplace_back(e.file->layout().fileName);
  return names;
}

// The crash tests stop the restore between two of its steps (SUNDRY_KILL_AT_STEP=n: killed
// just before the n-th), as a power cut would.
void step() {
  static const long killAt = [] {
    const char* v = std::getenv("SUNDRY_KILL_AT_STEP");
    return v ? std::strtol(v, nullptr, 10) : 0L;
  }();
  static long done = 0;
  if (killAt > 0 && ++done == killAt) ::raise(SIGKILL);
}

bool syncPath(const std::string& path, bool directory) {
  const int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool renameSynced(const std::string& from, const std::string& to, const std::string& dir) {
  step();
  if (::rename(from.c_str(), to.c_str()) != 0) {
    report("cannot move " + from + " to " + to + ": " + std::strerror(errno));
    return false;
  }
  return syncPath(dir, true) || (report("cannot sync " + dir), false);
}

// Moves the file `name` of `dir` (and a journal a station left beside it) into `old`.
bool moveOut(const std::string& dir, const std::string& old, const std::string& name) {
  for (const std::string& n : {name + "-journal", name}) {
    struct stat st;
    if (::lstat(in(dir, n).c_str(), &st) != 0) continue;
    if (!renameSynced(in(dir, n), in(old, n), dir) || !syncPath(old, true)) return false;
  }
  return true;
}

// Puts the staged set in place of `dir`'s: file by file, the old one out, the new one in.
// Repeatable after an interruption at any point: a file still staged has not been moved in, so
// what `dir` holds under its name is the old one.
bool moveIn(const std::string& dir, const std::string& old) {
  const std::string staged = in(dir, rt::StagedSetDirectory);
  std::error_code ec;
  fs::create_directory(old, ec);
  if (ec) return report("cannot make " + old + ": " + ec.message()), false;
  for (const std::string& name : dataNames()) {
    struct stat st;
    if (::lstat(in(staged, name).c_str(), &st) != 0) continue;
    if (!moveOut(dir, old, name)) return false;
    if (!renameSynced(in(staged, name), in(dir, name), dir)) return false;
  }
  step();
  if (::unlink(in(staged, ReadyMark).c_str()) != 0 || !syncPath(staged, true))
    return report("cannot remove " + in(staged, ReadyMark) + ": " + std::strerror(errno)), false;
  step();
  fs::remove_all(old, ec);
  if (!ec) fs::remove_all(staged, ec);
  if (ec) return report("the restore is done, but cleaning up failed: " + ec.message()), false;
  syncPath(dir, true);
  return true;
}

// Finishes or undoes a restore into `dir` that was interrupted; true when there was none or
// it is settled.
bool settle(const std::string& dir) {
  const std::string staged = in(dir, rt::StagedSetDirectory);
  std::error_code ec;
  if (!fs::exists(staged, ec)) return true;
  std::FILE* mark = std::fopen(in(staged, ReadyMark).c_str(), "rb");
  if (!mark) {
    // Not ready: nothing of the old set has moved yet, or the restore was done and only its
    // cleaning up was cut short; either way the old files are not needed.
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
      if (e.path().filename().string().starts_with(".restore-old-")) fs::remove_all(e.path(), ec);
    if (!ec) fs::remove_all(staged, ec);
    if (ec) return report("cannot remove the unfinished staging " + staged + ": " + ec.message()), false;
    syncPath(dir, true);
    std::printf("%s: an unfinished restore was settled\n", dir.c_str());
    return true;
  }
  char name[256] = {};
  const size_t n = std::fread(name, 1, sizeof name - 1, mark);
  std::fclose(mark);
  const std::string oldName(name, n);
  if (oldName.empty() || oldName.find('/') != std::string::npos)
    return report(in(staged, ReadyMark) + " is damaged: settle the restore by hand"), false;
  if (!moveIn(dir, in(dir, oldName))) return false;
  std::printf("%s: an unfinished restore was finished: the files are the backup's\n", dir.c_str());
  return true;
}

// Whether `backup` holds all twelve files, each a data file of its layout (keys to rebuild
// aside, which start-up rebuilds). Says what is wrong.
bool soundBackup(const std::string& backup) {
  bool ok = true;
  for (const data::FileEntry& e : data::allFiles()) {
    rt::DataFile& file = *e.file;
    file.setDirectory(backup);
    rt::DataFile::Inspection found;
    if (!file.inspect(found)) {
      report(in(backup, file.layout().fileName) + ": cannot be read: " + rt::errorText());
      ok = false;
    } else if (found.code == rt::err::FileNotFound) {
      report(in(backup, file.layout().fileName) + ": missing");
      ok = false;
    } else if (found.code != rt::err::None && found.code != rt::err::RebuildKeys) {
      report(in(backup, file.layout().fileName) + ": not a data file of its layout: " + found.reason);
      ok = false;
    } else if (!found.damage.empty()) {
      report(in(backup, file.layout().fileName) + ": damaged: " + found.damage.front());
      ok = false;
    }
    file.setDirectory("");
  }
  return ok;
}

std::string oldDirectoryName() {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  return std::string(".restore-old-") + stamp;
}

bool writeReady(const std::string& staged, const std::string& oldName) {
  const std::string tmp = in(staged, std::string(ReadyMark) + ".tmp");
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = fd >= 0 && ::write(fd, oldName.data(), oldName.size()) == static_cast<ssize_t>(oldName.size()) &&
            ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (ok) {
    step();
    ok = ::rename(tmp.c_str(), in(staged, ReadyMark).c_str()) == 0 && syncPath(staged, true);
  }
  if (!ok) report("cannot mark the staged set ready in " + staged + ": " + std::strerror(errno));
  return ok;
}

}  // namespace

int runRestore(const std::string& backup, const std::string& dir) {
  struct stat st;
  for (const std::string& d : {backup, dir})
    if (::stat(d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      report("the directory " + d + " does not exist");
      return 2;
    }
  if (refusedOnDatabase(dir, "restore")) return 1;
  std::vector<std::string> paths;
  for (const std::string& name : dataNames()) paths.push_back(in(dir, name));
  rt::SetClaim claim;
  if (!claim.take(paths)) {
    report(rt::errorText() + " at another station; restore needs the data files alone: nothing was restored");
    return 1;
  }
  if (!settle(dir)) return 1;
  if (!soundBackup(backup)) {
    report(backup + " is no whole backup: nothing was restored");
    return 1;
  }

  const std::string staged = in(dir, rt::StagedSetDirectory);
  step();
  if (::mkdir(staged.c_str(), 0777) != 0) {
    report("cannot make " + staged + ": " + std::strerror(errno));
    return 1;
  }
  std::vector<std::string> sources, copies;
  for (const std::string& name : dataNames()) {
    sources.push_back(in(backup, name));
    copies.push_back(in(staged, name));
  }
  step();
  const std::string oldName = oldDirectoryName();
  Progress progress = Progress::onTerminal(1);
  progress.start("staging", "files", static_cast<int64_t>(sources.size()));
  const bool copied = rt::copyAtOneInstant(sources, copies, 30, [&progress] { progress.step(); });
  if (copied)
    progress.finish();
  else
    progress.clear();
  if (!copied || !syncPath(staged, true) || !writeReady(staged, oldName)) {
    if (rt::errorCode() != rt::err::None) report("staging the backup failed: " + rt::errorText());
    std::error_code ec;
    fs::remove_all(staged, ec);
    report("nothing was restored");
    return 1;
  }
  if (!moveIn(dir, in(dir, oldName))) {
    report("the restore stopped; the next hwdata restore into " + dir + " finishes it");
    return 1;
  }
  std::printf("%s: the data files restored from %s\n", dir.c_str(), backup.c_str());
  return 0;
}

}  // namespace hwdata
