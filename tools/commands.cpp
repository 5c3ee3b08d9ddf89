/*
 * Runs the dump, load and demo commands. Dump and load find the data file the command line names,
 * settle where its data set is kept, open it, unlock it if it is owned and then pass records
 * between it and a CSV; demo makes sure no data is in the way and has a whole data set made. The
 * file objects come from the common catalogue, so each is given its directory before it is opened.
 * The outcome of a data-file call is read from rt::errorCode() straight after it, and reasons go
 * to standard error.
 */
#include "tools/commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/errors.h"
#include "runtime/files/file_system.h"
#include "tools/catalogue.h"
#include "tools/data_place.h"
#include "tools/demo_data.h"
#include "tools/dump_load.h"
#include "tools/owner_access.h"
#include "tools/progress.h"

namespace hwdata {

namespace {

void report(const std::string& line) { std::fprintf(stderr, "hwdata: %s\n", line.c_str()); }

void reportAll(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
}

std::string lastOsError() { return std::strerror(errno); }

// Closes the file on every way out of a command.
class FileCloser {
 public:
  explicit FileCloser(rt::DataFile& file) : file_(file) {}
  ~FileCloser() { file_.close(); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  rt::DataFile& file_;
};

struct Target {
  std::string dir;  // empty: the current directory
  const data::FileEntry* entry = nullptr;
};

bool findTarget(const std::string& path, Target& target) {
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // "/data/LOG.DAT" gives "/data" and "/LOG.DAT" gives "/", as cutting at slash 0 would leave the
  // empty string, which means the current directory.
  if (slash != std::string::npos) target.dir = slash == 0 ? "/" : path.substr(0, slash);
  target.entry = findFile(name);
  if (target.entry == nullptr) {
    report("\"" + name + "\" is not a data file; the data files are " + fileNameList());
    return false;
  }
  return true;
}

// The data file's path as the data-file layer names it.
std::string pathOf(const Target& target) {
  const std::string name = target.entry->file->layout().fileName;
  return target.dir.empty() ? name : target.dir + "/" + name;
}

// Only ENOENT counts as missing. Another stat failure, such as a refused permission, returns false
// and is left for the open to report.
bool directoryMissing(const Target& target) {
  struct stat st;
  return !target.dir.empty() && ::stat(target.dir.c_str(), &st) != 0 && errno == ENOENT;
}

// A data file this command created and could not fill is taken away again, so a failed
// load leaves the directory as it found it. The file is closed first (the station lock goes
// with it); its journal, if SQLite left one, goes too.
void removeCreated(rt::DataFile& file, const std::string& path) {
  file.close();
  for (const char* suffix : {"", "-journal"}) {
    const std::string p = path + suffix;
    if (std::remove(p.c_str()) != 0 && errno != ENOENT) report("cannot remove " + p + ": " + lastOsError());
  }
}

// Reads the error state of the last data-file call, so it has to be called before another call
// changes that state.
std::string fileError(const rt::FileLayout& layout, const std::string& doing) {
  return std::string(layout.fileName) + ": " + doing + ": " + rt::errorText() + " (error " +
         std::to_string(rt::errorCode()) + ")";
}

// Looks at the name alone, whatever the directory, so a dump is kept from overwriting a data file
// of another data set too.
bool isDataFileName(const std::string& path) {
  size_t slash = path.rfind('/');
  return isDataFileNamed(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

int runDump(const Options& options) {
  Target target;
  if (!findTarget(options.file, target)) return 2;
  if (!options.out.empty() && isDataFileName(options.out)) {
    report("will not write a CSV over the data file " + options.out);
    return 1;
  }
  const std::string& outPath = options.out;
  // A missing directory skips its settings and goes on, so that the open below can report the
  // missing file with exit code 2.
  if (!directoryMissing(target) && !keepDataSetOf(target.dir)) return 1;
  rt::DataFile& file = *target.entry->file;
  file.setDirectory(target.dir);
  const rt::FileLayout& layout = file.layout();
  // Shared, as the stations open it, so it is refused where they are (a database shares
  // through its server).
  if (const rt::FileSystemKind kind = rt::directoryFileSystem(target.dir);
      kind.locking == rt::Locking::Unsound && !onDatabase(target.dir)) {
    report(rt::sharedModeRefusal(kind, false));
    return 1;
  }
  file.share();
  if (rt::errorCode() == rt::err::FileNotFound) {
    // The command line names a file that is not there.
    report(pathOf(target) + " does not exist");
    return 2;
  }
  if (rt::errorCode() != rt::err::None) {
    report(fileError(layout, "cannot open it"));
    return 1;
  }
  // Made only after the open has succeeded; from here on each return closes the file.
  FileCloser closer(file);
  std::string error;
  if (!unlockOwnedFile(file, options.passwordFd, false, error)) {
    report(std::string(layout.fileName) + ": " + error);
    return 1;
  }
  // Opened for writing only now, because "wb" empties an existing CSV: a data file that cannot be
  // opened or unlocked leaves the old CSV as it was.
  std::FILE* out = outPath.empty() ? stdout : std::fopen(outPath.c_str(), "wb");
  if (out == nullptr) {
    report("cannot write " + options.out + ": " + lastOsError());
    return 1;
  }
  long written = 0;
  std::vector<std::string> errors;
  // A CSV on standard output may be on the same terminal: no progress line through it.
  Progress progress = out != stdout ? Progress::onTerminal() : Progress();
  bool ok = dumpFile(file, dateFields(layout), out, written, errors, &progress);
  progress.clear();
  if (out != stdout) {
    // Buffered text is written out by fclose, so a full disk may show only here. With ok already
    // false the earlier errors stand and this one is not added.
    if (std::fclose(out) != 0 && ok) {
      errors.push_back("writing " + options.out + " failed: " + lastOsError());
      ok = false;
    }
    // A CSV cut short could pass for a whole one, so it is removed; what went to standard output
    // cannot be taken back.
    if (!ok) std::remove(outPath.c_str());
  }
  if (!ok) {
    reportAll(errors);
    return 1;
  }
  if (out != stdout)
    std::fprintf(stderr, "%s: %ld %s written to %s\n", layout.fileName, written, written == 1 ? "record" : "records",
                 options.out.c_str());
  return 0;
}

int runLoad(const Options& options) {
  Target target;
  if (!findTarget(options.file, target)) return 2;
  if (directoryMissing(target)) {
    report("the directory " + target.dir + " does not exist");
    return 2;
  }
  if (!keepDataSetOf(target.dir)) return 1;
  const bool fromStdin = options.csv == "-";
  // The CSV is opened before the data file, so a wrong CSV name does not leave a new, empty data
  // file behind.
  std::FILE* in = fromStdin ? stdin : std::fopen(options.csv.c_str(), "rb");
  if (in == nullptr) {
    // Kept at once, because report() may change errno before the exit code is chosen from it.
    const int e = errno;
    report("cannot read " + options.csv + ": " + std::strerror(e));
    return e == ENOENT ? 2 : 1;
  }
  struct InputCloser {
    std::FILE* f;
    ~InputCloser() {
      if (f != stdin) std::fclose(f);
    }
  } inputCloser{in};

  rt::DataFile& file = *target.entry->file;
  file.setDirectory(target.dir);
  const rt::FileLayout& layout = file.layout();
  const std::string path = pathOf(target);
  bool created = false;
  // open() takes the file for this command alone, where dump uses share(); the load is refused
  // while a station has it open.
  file.open();
  if (rt::errorCode() == rt::err::FileNotFound) {
    file.create();
    // Stays false when create() fails, so only a file this run made is ever removed; the check
    // below reports the failure.
    created = rt::errorCode() == rt::err::None;
  }
  if (rt::errorCode() != rt::err::None) {
    report(fileError(layout, "cannot open it"));
    return 1;
  }
  FileCloser closer(file);
  std::string error;
  if (!unlockOwnedFile(file, options.passwordFd, true, error)) {
    report(std::string(layout.fileName) + ": " + error);
    if (created) removeCreated(file, path);
    return 1;
  }
  long added = 0;
  std::vector<std::string> errors;
  const std::string source = fromStdin ? "standard input" : options.csv;
  Progress progress = Progress::onTerminal();
  const bool loaded = loadFile(file, dateFields(layout), in, source, added, errors, &progress);
  progress.clear();
  if (!loaded) {
    reportAll(errors);
    if (created) removeCreated(file, path);
    std::fprintf(stderr, "hwdata: nothing was loaded into %s\n", layout.fileName);
    return 1;
  }
  // Closed here and not left to closer, because a destructor could not turn a failing close into
  // exit code 1.
  file.close();
  if (rt::errorCode() != rt::err::None) {
    report(fileError(layout, "closing it failed"));
    return 1;
  }
  std::printf("%s: %ld %s loaded from %s\n", layout.fileName, added, added == 1 ? "record" : "records", source.c_str());
  return 0;
}

int runDemo(const Options& options) {
  // An existing directory is fine. Only the last part of the path is made, so its parent must
  // exist.
  if (::mkdir(options.dir.c_str(), 0777) != 0 && errno != EEXIST) {
    report("cannot make the directory " + options.dir + ": " + lastOsError());
    return 1;
  }
  if (!keepDataSetOf(options.dir)) return 1;
  if (onDatabase(options.dir)) {
    // No file to remove there: a data set already on the server is emptied with the server's
    // own tools, never by the demo.
    std::vector<std::string> holding;
    if (!filesWithRecords(options.dir, holding)) return 1;
    if (!holding.empty()) {
      std::string list;
      for (const std::string& name : holding) list += (list.empty() ? "" : ", ") + name;
      report(options.dir + "'s database already holds data (" + list +
             "); the demo data set goes into an empty schema");
      return 1;
    }
  }
  std::vector<std::string> present;
  for (const data::FileEntry& entry : data::allFiles()) {
    // Done for every file, present or not: makeDemoData is given no directory and creates the
    // files where this points them.
    entry.file->setDirectory(options.dir);
    struct stat st;
    const std::string path = options.dir + "/" + entry.file->layout().fileName;
    if (::stat(path.c_str(), &st) == 0) present.emplace_back(entry.file->layout().fileName);
  }
  if (!present.empty() && !options.force) {
    std::string list;
    for (const std::string& name : present) list += (list.empty() ? "" : ", ") + name;
    report(options.dir + " already holds data files (" + list + "); --force replaces them with the demo data set");
    return 1;
  }
  // Replacing: the old files go, with any journal SQLite left beside them.
  for (const std::string& name : present) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
      const std::string path = options.dir + "/" + name + suffix;
      if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
        report("cannot remove " + path + ": " + lastOsError());
        return 1;
      }
    }
  }
  std::vector<std::string> summary;
  std::vector<std::string> errors;
  if (!makeDemoData(options.passwordFd, summary, errors)) {
    reportAll(errors);
    report("the demo data set in " + options.dir + " is incomplete");
    return 1;
  }
  for (const std::string& line : summary) std::printf("%s\n", line.c_str());
  return 0;
}

}  // namespace hwdata
