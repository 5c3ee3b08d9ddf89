#include "tools/check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "data/files.h"
#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/base/saved_error.h"
#include "tools/data_place.h"
#include "tools/progress.h"

namespace hwdata {

namespace {

using Inspection = rt::DataFile::Inspection;

// Tags named in a finding; the rest are counted.
constexpr size_t ShownTags = 10;

struct FileState {
  const data::FileEntry* entry = nullptr;
  Inspection found;
  std::string failure;  // the check could not be finished: why
};

struct DataSet {
  std::vector<FileState> files;   // the twelve, in the order of data::allFiles()
  std::vector<int32_t> deadTags;  // log entries that tags name and the log lacks, ascending
};

const char* nameOf(const FileState& f) { return f.entry->file->layout().fileName; }

// The data layer's texts end with the file's name, which the finding names already.
std::string withoutName(const std::string& text, const char* name) {
  const std::string tail = std::string(": ") + name;
  if (text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
    return text.substr(0, text.size() - tail.size());
  return text;
}

// Whether the file could be read as a file of its layout (its keys may want a rebuild).
bool readable(const FileState& f) {
  return f.failure.empty() && (f.found.code == rt::err::None || f.found.code == rt::err::RebuildKeys);
}

bool countWrong(const Inspection& found) { return !found.countKept || found.keptCount != found.counted; }

// The keys' rebuild makes every index anew from the records and counts them anew: it cures
// keys that start-up would rebuild, keys that disagree with the records, and a kept count
// that is missing or wrong, but nothing on the records' own pages.
bool rebuildCures(const FileState& f) {
  if (!readable(f)) return false;
  for (const std::string& line : f.found.damage)
    if (line.find(" index ") == std::string::npos) return false;
  return f.found.code == rt::err::RebuildKeys || !f.found.damage.empty() || countWrong(f.found);
}

FileState* stateOf(DataSet& set, const rt::DataFile& file) {
  for (FileState& f : set.files)
    if (f.entry->file == &file) return &f;
  return nullptr;
}

// Inspects every file, collecting the tags of log entries and the log's record numbers on
// the way. The tag file is read before the log, so that an entry added and tagged meanwhile
// by a station is never taken for a dead one.
DataSet inspectAll(const std::string& dir) {
  DataSet set;
  // A file at a time: the integrity check of one file is a single statement.
  Progress progress = Progress::onTerminal(1);
  std::vector<int32_t> tagged, entries;
  const auto all = data::allFiles();
  set.files.resize(all.size());
  std::vector<size_t> order;
  for (size_t k = 0; k < all.size(); ++k)
    if (all[k].file == &data::TF_FILE)
      order.insert(order.begin(), k);
    else
      order.push_back(k);
  progress.start("checking", "files", static_cast<int64_t>(order.size()));
  for (size_t k : order) {
    FileState& f = set.files[k];
    f.entry = &all[k];
    rt::DataFile& file = *f.entry->file;
    file.setDirectory(dir);
    rt::DataFile::RecordVisit visit;
    if (&file == &data::TF_FILE)
      visit = [&](int32_t) {
        if (data::TF.TBL.get() == data::LogEntryTagTable) tagged.push_back(data::TF.PTR.get());
      };
    else if (&file == &data::LOG_FILE)
      visit = [&](int32_t n) { entries.push_back(n); };
    if (!file.inspect(f.found, visit, &file == &data::TF_FILE)) f.failure = rt::errorText();
    progress.step();
  }
  progress.finish();
  const FileState* log = stateOf(set, data::LOG_FILE);
  const FileState* tags = stateOf(set, data::TF_FILE);
  if (!readable(*tags) || !tags->found.damage.empty() || !readable(*log) || !log->found.damage.empty()) return set;
  std::sort(tagged.begin(), tagged.end());
  tagged.erase(std::unique(tagged.begin(), tagged.end()), tagged.end());
  for (int32_t n : tagged)
    if (!std::binary_search(entries.begin(), entries.end(), n)) set.deadTags.push_back(n);
  return set;
}

// One line a finding, each naming the file.
std::vector<std::string> findings(const DataSet& set) {
  std::vector<std::string> out;
  for (const FileState& f : set.files) {
    const std::string name = nameOf(f);
    const Inspection& i = f.found;
    const std::string reason = withoutName(i.reason, name.c_str());
    switch (i.code) {
      case rt::err::None: break;
      case rt::err::FileNotFound: out.push_back(name + ": missing"); break;
      case rt::err::RebuildKeys: out.push_back(name + ": its keys must be rebuilt (start-up rebuilds them)"); break;
      case rt::err::InvalidFile: out.push_back(name + ": refused as a data file of its layout: " + reason); break;
      default: out.push_back(name + ": cannot be read: " + reason); break;
    }
    for (const std::string& line : i.damage) out.push_back(name + ": damaged: " + line);
    if (readable(f) && i.damage.empty()) {
      if (!i.countKept)
        out.push_back(name + ": keeps no record count (its first open counts the records)");
      else if (i.keptCount != i.counted)
        out.push_back(name + ": the record count kept is " + std::to_string(i.keptCount) + ", but it holds " +
                      std::to_string(i.counted) + " records");
    }
    if (!f.failure.empty()) out.push_back(name + ": the check could not be finished: " + f.failure);
  }
  if (!set.deadTags.empty()) {
    std::string list;
    for (size_t k = 0; k < set.deadTags.size() && k < ShownTags; ++k)
      list += (k == 0 ? "" : ", ") + std::to_string(set.deadTags[k]);
    if (set.deadTags.size() > ShownTags) list += ", ...";
    const size_t n = set.deadTags.size();
    out.push_back(std::string(data::TF_LAYOUT.fileName) + ": " + std::to_string(n) + (n == 1 ? " tag" : " tags") +
                  " of log entries that no longer exist (" + list + ")");
  }
  return out;
}

void report(const std::string& line) { std::fprintf(stderr, "hwdata: %s\n", line.c_str()); }

// Closes the files it was given on every way out of the repair.
class Closer {
 public:
  Closer() = default;
  Closer(const Closer&) = delete;
  Closer& operator=(const Closer&) = delete;
  ~Closer() {
    for (rt::DataFile* f : files_) f->close();
  }
  void add(rt::DataFile& f) { files_.push_back(&f); }

 private:
  std::vector<rt::DataFile*> files_;
};

// Drops the tags of log entries that are gone, in one commit. Both files are open
// exclusively, so the log cannot change meanwhile; each tag is asked of the log again.
bool dropDeadTags(long& dropped) {
  rt::DataFile& tags = data::TF_FILE;
  rt::DataFile& log = data::LOG_FILE;
  tags.stream();
  if (rt::errorCode() != rt::err::None) return false;
  tags.setPhysical();
  for (tags.next(); rt::errorCode() == rt::err::None; tags.next()) {
    if (data::TF.TBL.get() != data::LogEntryTagTable) continue;
    log.get(data::TF.PTR.get());
    if (rt::errorCode() == rt::err::None) continue;
    if (rt::errorCode() != rt::err::RecordNotFound) break;
    tags.remove();
    if (rt::errorCode() != rt::err::None) break;
    ++dropped;
  }
  if (rt::errorCode() != rt::err::RecordNotAvailable) {
    const rt::SavedError failure;
    tags.discard();
    dropped = 0;
    return false;
  }
  tags.flush();
  if (rt::errorCode() != rt::err::None) dropped = 0;
  return rt::errorCode() == rt::err::None;
}

// The repairs of start-up on what `set` found. Every file to change is opened exclusively
// first, so that a station working on one refuses the whole repair before anything changes.
// Prints one line a repair; false when the repair was refused or failed (said why).
bool repair(const DataSet& set) {
  std::vector<rt::DataFile*> rebuild;
  for (const FileState& f : set.files)
    if (rebuildCures(f)) rebuild.push_back(f.entry->file);
  const bool tagsToDrop = !set.deadTags.empty();
  std::vector<rt::DataFile*> needed = rebuild;
  for (rt::DataFile* f : {&data::TF_FILE, &data::LOG_FILE})
    if (tagsToDrop && std::find(needed.begin(), needed.end(), f) == needed.end()) needed.push_back(f);
  if (needed.empty()) return true;

  Closer closer;
  for (rt::DataFile* f : needed) {
    closer.add(*f);
    f->open();
    // A file whose keys must be rebuilt is refused by open() with 46, but only after its
    // station lock was taken: no station has it open.
    if (rt::errorCode() == rt::err::None || rt::errorCode() == rt::err::RebuildKeys) continue;
    if (rt::errorCode() == rt::err::AccessDenied)
      report(std::string(f->layout().fileName) + " is open at another station (" + rt::errorText() +
             "); --repair needs the data files alone: nothing was repaired");
    else
      report(std::string(f->layout().fileName) + ": cannot open it: " + rt::errorText() + ": nothing was repaired");
    return false;
  }
  bool ok = true;
  for (rt::DataFile* f : rebuild) {
    f->buildKeys();
    if (rt::errorCode() != rt::err::None) {
      report(std::string(f->layout().fileName) + ": rebuilding its keys failed: " + rt::errorText());
      ok = false;
      continue;
    }
    std::printf("%s: repaired: keys rebuilt and records counted\n", f->layout().fileName);
  }
  if (tagsToDrop && data::TF_FILE.isOpen() && data::LOG_FILE.isOpen()) {
    long dropped = 0;
    if (dropDeadTags(dropped)) {
      std::printf("%s: repaired: %ld %s of log entries that no longer exist dropped\n", data::TF_LAYOUT.fileName,
                  dropped, dropped == 1 ? "tag" : "tags");
    } else {
      report(std::string(data::TF_LAYOUT.fileName) + ": dropping the dead tags failed: " + rt::errorText());
      ok = false;
    }
  }
  for (rt::DataFile* f : needed) {
    f->close();
    if (rt::errorCode() != rt::err::None) {
      report(std::string(f->layout().fileName) + ": closing it failed: " + rt::errorText());
      ok = false;
    }
  }
  return ok;
}

}  // namespace

int runCheck(const std::string& dir, bool repairing) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    report("the directory " + dir + " does not exist");
    return 2;
  }
  if (!keepDataSetOf(dir)) return 1;
  const DataSet set = inspectAll(dir);
  const std::vector<std::string> lines = findings(set);
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  if (!repairing || lines.empty()) return lines.empty() ? 0 : 1;

  if (std::none_of(set.files.begin(), set.files.end(), rebuildCures) && set.deadTags.empty()) {
    report("nothing found is what start-up repairs: nothing was repaired");
    return 1;
  }
  std::fflush(stdout);
  const bool repaired = repair(set);
  std::fflush(stdout);
  const std::vector<std::string> left = findings(inspectAll(dir));
  if (!left.empty()) {
    std::fflush(stdout);
    report("left after the repair:");
    for (const std::string& line : left) std::printf("%s\n", line.c_str());
  }
  return repaired && left.empty() ? 0 : 1;
}

}  // namespace hwdata
