/*
 * Replaces the data files of one directory by those of a backup, through a staging directory
 * inside the target. runRestore claims the target's files, settles an interrupted earlier restore,
 * checks the backup, copies it into staging, then has the claim mark the copy ready and move it
 * in. The ready mark divides the failures: up to it the staging directory is removed again, after
 * it everything stays for the next run to finish.
 */
#include "tools/restore.h"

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
  // Read once, at the first call; an unset variable or text that is no number gives 0, which turns
  // the kill off.
  static const long killAt = [] {
    const char* v = std::getenv("SUNDRY_KILL_AT_STEP");
    return v ? std::strtol(v, nullptr, 10) : 0L;
  }();
  // One count for the whole process: the steps the claim makes through this function as a callback
  // add to those runRestore calls itself.
  static long done = 0;
  if (killAt > 0 && ++done == killAt) ::raise(SIGKILL);
}

// Finishes or undoes a restore into the claimed directory that was interrupted, saying which;
// true when there was none or it is settled.
bool settle(rt::SetClaim& claim, const std::string& dir) {
  rt::Settled done = rt::Settled::Nothing;
  if (!claim.settleStaged(done, step)) return report(rt::errorText()), false;
  if (done == rt::Settled::Undone) std::printf("%s: an unfinished restore was settled\n", dir.c_str());
  if (done == rt::Settled::Finished)
    std::printf("%s: an unfinished restore was finished: the files are the backup's\n", dir.c_str());
  return true;
}

// Whether `backup` holds all twelve files, each a data file of its layout (keys to rebuild
// aside, which start-up rebuilds). Says what is wrong.
bool soundBackup(const std::string& backup) {
  bool ok = true;
  for (const data::FileEntry& e : data::allFiles()) {
    rt::DataFile& file = *e.file;
    // The entry holds a pointer, so this turns the table's own file object to the backup, not a
    // copy. No branch below leaves the loop early, so the setDirectory at the end of the round is
    // reached whatever was found, and one run reports on every file.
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
  return std::string(rt::OldSetPrefix) + stamp;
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
  // Has to come before the mkdir below, which fails while a staging directory from an earlier run
  // still exists.
  if (!settle(claim, dir)) return 1;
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
  // Filled in one loop, so that the same index in both names the same file.
  std::vector<std::string> sources, copies;
  for (const std::string& name : dataNames()) {
    sources.push_back(in(backup, name));
    copies.push_back(in(staged, name));
  }
  step();
  // Made once and kept, since the name changes with the second: marking ready and moving in must
  // be given the same one.
  const std::string oldName = oldDirectoryName();
  // A stride of 1 lets each set call look at the clock; the default of 256 would let 255 calls
  // pass first, more than there are files.
  Progress progress = Progress::onTerminal(1);
  progress.start("staging", "files", static_cast<int64_t>(sources.size()));
  const bool copied =
      rt::copyAtOneInstant(sources, copies, 30, [&progress](size_t n) { progress.set(static_cast<int64_t>(n)); });
  if (copied)
    progress.finish();
  else
    progress.clear();
  // Nothing is marked ready unless the copy succeeded, as the || stops at the first failure.
  if (!copied || !claim.markStagedReady(oldName, step)) {
    report("staging the backup failed: " + rt::errorText());
    std::error_code ec;
    fs::remove_all(staged, ec);
    report("nothing was restored");
    return 1;
  }
  // No cleanup on this failure: some files may have been moved already, and the next run needs
  // what is left in staging.
  if (!claim.moveStagedIn(oldName, step)) {
    report(rt::errorText() + ": the restore stopped; the next hwdata restore into " + dir + " finishes it");
    return 1;
  }
  std::printf("%s: the data files restored from %s\n", dir.c_str(), backup.c_str());
  return 0;
}

}  // namespace hwdata
