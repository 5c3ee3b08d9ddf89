#include "tools/backup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "data/files.h"
#include "runtime/base/errors.h"
#include "runtime/files/snapshot.h"
#include "tools/data_place.h"
#include "tools/progress.h"

namespace hwdata {

namespace {

namespace fs = std::filesystem;

// The files beside the data files that a data directory is opened with; copied when present.
constexpr const char* CompanionFiles[] = {"SUNDRY.INI", "LOG.HLP"};

void report(const std::string& line) { std::fprintf(stderr, "hwdata: %s\n", line.c_str()); }

std::string inDir(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }

// Copies the plain files `dir` has of CompanionFiles; false with a report on failure.
bool copyCompanions(const std::string& dir, const std::string& dest) {
  for (const char* name : CompanionFiles) {
    std::error_code ec;
    const fs::path from = inDir(dir, name);
    if (!fs::is_regular_file(from, ec)) continue;
    fs::copy_file(from, inDir(dest, name), fs::copy_options::none, ec);
    if (ec) {
      report(std::string(name) + ": cannot copy it: " + ec.message());
      return false;
    }
  }
  return true;
}

}  // namespace

int runBackup(const std::string& dir, const std::string& dest) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    report("the directory " + dir + " does not exist");
    return 2;
  }
  if (refusedOnDatabase(dir, "backup")) return 1;
  // A new directory of its own: never one that holds data files, never the data set itself.
  if (::mkdir(dest.c_str(), 0777) != 0) {
    if (errno == EEXIST)
      report(dest + " exists: a backup goes into a new directory; nothing was copied");
    else
      report("cannot make the directory " + dest + ": " + std::strerror(errno));
    return 1;
  }
  std::vector<std::string> sources, copies;
  for (const data::FileEntry& e : data::allFiles()) {
    sources.push_back(inDir(dir, e.file->layout().fileName));
    copies.push_back(inDir(dest, e.file->layout().fileName));
  }
  Progress progress = Progress::onTerminal(1);
  progress.start("copying", "files", static_cast<int64_t>(sources.size()));
  bool ok = rt::copyAtOneInstant(sources, copies, 30, [&progress](size_t n) { progress.set(static_cast<int64_t>(n)); });
  if (ok)
    progress.finish();
  else
    progress.clear();
  if (!ok) report("the backup failed: " + rt::errorText() + "; nothing was copied");
  if (ok) ok = copyCompanions(dir, dest);
  if (!ok) {
    std::error_code ec;
    fs::remove_all(dest, ec);
    return 1;
  }
  std::printf("%s: the data set of %s as of one instant\n", dest.c_str(), dir.c_str());
  return 0;
}

}  // namespace hwdata
