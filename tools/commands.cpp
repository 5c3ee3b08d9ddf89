#include "tools/commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/errors.h"
#include "tools/catalogue.h"
#include "tools/demo_data.h"
#include "tools/dump_load.h"
#include "tools/owner_access.h"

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
  if (slash != std::string::npos) target.dir = slash == 0 ? "/" : path.substr(0, slash);
  target.entry = findFile(name);
  if (target.entry == nullptr) {
    report("\"" + name + "\" is not a data file; the data files are " + fileNameList());
    return false;
  }
  return true;
}

bool readWhole(const std::string& path, std::string& text) {
  std::FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    report("cannot read " + path + ": " + lastOsError());
    return false;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
  bool ok = !std::ferror(in);
  if (!ok) report("reading " + path + " failed: " + lastOsError());
  if (in != stdin) std::fclose(in);
  return ok;
}

std::string fileError(const rt::FileLayout& layout, const std::string& doing) {
  return std::string(layout.fileName) + ": " + doing + ": " + rt::errorText() + " (error " +
         std::to_string(rt::errorCode()) + ")";
}

bool isDataFileName(const std::string& path) {
  size_t slash = path.rfind('/');
  return isDataFileNamed(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

int runDump(const Options& options) {
  Target target;
  if (!findTarget(options.file, target)) return 1;
  if (!options.out.empty() && isDataFileName(options.out)) {
    report("will not write a CSV over the data file " + options.out);
    return 1;
  }
  const std::string& outPath = options.out;
  rt::DataFile& file = *target.entry->file;
  file.setDirectory(target.dir);
  const rt::FileLayout& layout = file.layout();
  file.share();
  if (rt::errorCode() != rt::err::None) {
    report(fileError(layout, "cannot open it"));
    return 1;
  }
  FileCloser closer(file);
  std::string error;
  if (!unlockOwnedFile(file, options.passwordFd, false, error)) {
    report(std::string(layout.fileName) + ": " + error);
    return 1;
  }
  std::FILE* out = outPath.empty() ? stdout : std::fopen(outPath.c_str(), "wb");
  if (out == nullptr) {
    report("cannot write " + options.out + ": " + lastOsError());
    return 1;
  }
  long written = 0;
  std::vector<std::string> errors;
  bool ok = dumpFile(file, dateFields(layout), out, written, errors);
  if (out != stdout) {
    if (std::fclose(out) != 0 && ok) {
      errors.push_back("writing " + options.out + " failed: " + lastOsError());
      ok = false;
    }
    if (!ok) std::remove(outPath.c_str());
  }
  if (!ok) {
    reportAll(errors);
    return 1;
  }
  if (out != stdout)
    std::fprintf(stderr, "%s: %ld %s written to %s\n", layout.fileName, written,
                 written == 1 ? "record" : "records", options.out.c_str());
  return 0;
}

int runLoad(const Options& options) {
  Target target;
  if (!findTarget(options.file, target)) return 1;
  std::string csv;
  if (!readWhole(options.csv, csv)) return 1;
  rt::DataFile& file = *target.entry->file;
  file.setDirectory(target.dir);
  const rt::FileLayout& layout = file.layout();
  file.open();
  if (rt::errorCode() == rt::err::FileNotFound) file.create();
  if (rt::errorCode() != rt::err::None) {
    report(fileError(layout, "cannot open it"));
    return 1;
  }
  FileCloser closer(file);
  std::string error;
  if (!unlockOwnedFile(file, options.passwordFd, true, error)) {
    report(std::string(layout.fileName) + ": " + error);
    return 1;
  }
  long added = 0;
  std::vector<std::string> errors;
  const std::string source = options.csv == "-" ? "standard input" : options.csv;
  if (!loadFile(file, dateFields(layout), csv, source, added, errors)) {
    reportAll(errors);
    if (added > 0)
      std::fprintf(stderr, "hwdata: %s may still hold %ld of the records\n", layout.fileName, added);
    else
      std::fprintf(stderr, "hwdata: nothing was loaded into %s\n", layout.fileName);
    return 1;
  }
  std::printf("%s: %ld %s loaded from %s\n", layout.fileName, added, added == 1 ? "record" : "records",
              source.c_str());
  return 0;
}

int runDemo(const Options& options) {
  if (::mkdir(options.dir.c_str(), 0777) != 0 && errno != EEXIST) {
    report("cannot make the directory " + options.dir + ": " + lastOsError());
    return 1;
  }
  std::vector<std::string> present;
  for (const data::FileEntry& entry : data::allFiles()) {
    entry.file->setDirectory(options.dir);
    struct stat st;
    const std::string path = options.dir + "/" + entry.file->layout().fileName;
    if (::stat(path.c_str(), &st) == 0) present.emplace_back(entry.file->layout().fileName);
  }
  if (!present.empty() && !options.force) {
    std::string list;
    for (const std::string& name : present) list += (list.empty() ? "" : ", ") + name;
    report(options.dir + " already holds data files (" + list +
           "); --force replaces them with the demo data set");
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
