#include "tools/copy.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "data/files.h"
#include "runtime/base/errors.h"
#include "runtime/base/values.h"
#include "runtime/files/data_set.h"
#include "tools/data_place.h"
#include "tools/owner_access.h"
#include "tools/progress.h"

namespace hwdata {

namespace {

namespace fs = std::filesystem;

void report(const std::string& line) { std::fprintf(stderr, "hwdata: %s\n", line.c_str()); }

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string joined(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list;
}

// A record that only holds its number's place while the copy fills the numbers below the next
// record: every key that refuses repeats gets a value of its own that no record of the system
// has (text starting with a control character, a negative number), so that several can stand
// side by side until they are removed at the end.
void markPlaceholder(const rt::FileLayout& layout, void* record, int32_t number) {
  for (const rt::KeyDesc& key : layout.keys) {
    if ((key.attributes & rt::keyattr::Duplicates) != 0) continue;
    const rt::FieldDesc& f = layout.fields[key.components[0]];
    rt::VarRef ref{f.type, static_cast<uint8_t*>(record) + f.offset, f.size, f.digits, f.decimals};
    if (f.type == rt::VarType::String)
      ref.setText("\x7F" + std::to_string(number));
    else
      ref.setScaled(-static_cast<int64_t>(number), 0);
  }
}

bool failed(const rt::FileLayout& layout, const std::string& doing, std::string& error) {
  if (rt::errorCode() == rt::err::None) return false;
  error = std::string(layout.fileName) + ": " + doing + ": " + rt::errorText() + " (error " +
          std::to_string(rt::errorCode()) + ")";
  return true;
}

// Every record of `source` into the empty, open `copy` under the same number, in buffered
// writing: the numbers below each record that the source lacks are held by placeholders,
// removed at the end, so that the copy gives out the numbers the source gives out.
bool copyRecords(rt::DataFile& source, rt::DataFile& copy, Progress& progress, std::string& error) {
  const rt::FileLayout& layout = source.layout();
  const int32_t total = source.records();
  if (failed(layout, "counting its records", error)) return false;
  progress.start(std::string("copying ") + layout.fileName, "records", total);
  std::vector<int32_t> placeholders;
  int32_t next = 1;
  copy.stream();
  source.setPhysical();
  for (;;) {
    source.next();
    if (rt::errorCode() == rt::err::RecordNotAvailable) break;
    if (failed(layout, "reading it", error)) return false;
    const int32_t number = source.pointer();
    while (next < number) {
      copy.clear(rt::Fill::Blank);
      markPlaceholder(layout, copy.record(), next);
      copy.add();
      if (failed(layout, "keeping the record numbers", error)) return false;
      placeholders.push_back(copy.pointer());
      ++next;
    }
    std::memcpy(copy.record(), source.record(), layout.recordSize);
    if (layout.memoSize > 0) std::memcpy(copy.memo(), source.memo(), layout.memoSize);
    copy.add();
    if (failed(layout, "writing the copy", error)) return false;
    if (copy.pointer() != number) {
      error = std::string(layout.fileName) + ": record " + std::to_string(number) + " cannot keep its number";
      return false;
    }
    next = number + 1;
    progress.step();
  }
  rt::clearError();
  for (const int32_t number : placeholders) {
    copy.get(number);
    if (!failed(layout, "keeping the record numbers", error)) copy.remove();
    if (failed(layout, "keeping the record numbers", error)) return false;
  }
  copy.flush();
  if (failed(layout, "writing the copy", error)) return false;
  progress.finish();
  return true;
}

// One file's copy: its own buffers beside the source's, made in `stagingDir`.
bool copyFile(const data::FileEntry& entry, const std::string& stagingDir, int passwordFd, std::string& error) {
  rt::DataFile& source = *entry.file;
  const rt::FileLayout& layout = source.layout();
  std::vector<char> record(layout.recordSize), memo(layout.memoSize + 1);
  rt::DataFile copy(layout, record.data(), layout.memoSize > 0 ? memo.data() : nullptr);
  copy.setDirectory(stagingDir);
  copy.create();
  if (failed(layout, "making the copy", error)) return false;
  bool ok = true;
  if (source.isOpen()) {
    ok = unlockOwnedCopy(source, copy, passwordFd, error);
    if (!ok) error = std::string(layout.fileName) + ": " + error;
    Progress progress = Progress::onTerminal();
    ok = ok && copyRecords(source, copy, progress, error);
    if (!ok) progress.clear();
  }
  copy.close();
  if (ok && failed(layout, "closing the copy", error)) ok = false;
  return ok;
}

bool syncPath(const std::string& path, bool directory) {
  const int fd = ::open(path.c_str(), (directory ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// What a copy into files checks about `dest`: missing, or an empty directory, which the
// staged set can take the place of in one rename.
bool destFilesRefused(const std::string& dest) {
  if (!fs::exists(dest)) return false;
  std::vector<std::string> dataFiles;
  bool empty = true;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dest, ec)) {
    empty = false;
    const std::string name = e.path().filename().string();
    for (const data::FileEntry& entry : data::allFiles())
      if (name == entry.file->layout().fileName) dataFiles.push_back(name);
  }
  if (ec) {
    report("cannot read the directory " + dest + ": " + ec.message());
    return true;
  }
  if (!dataFiles.empty()) {
    report(dest + " already holds data files (" + joined(dataFiles) + "); nothing was copied");
    return true;
  }
  if (!empty) {
    report(dest + " is not empty: a copy into data files goes into a new or empty directory; nothing was copied");
    return true;
  }
  return false;
}

// Opens every file of the source exclusively, so that the copy is of one instant and no
// station changes the set meanwhile; a file the source lacks is copied as an empty one.
bool claimSource(const std::string& src) {
  for (const data::FileEntry& entry : data::allFiles()) {
    rt::DataFile& file = *entry.file;
    file.setDirectory(src);
    file.open();
    if (rt::errorCode() == rt::err::FileNotFound) continue;
    if (rt::errorCode() == rt::err::AccessDenied) {
      report(std::string(file.layout().fileName) + " of " + src + ": " + rt::errorText() +
             "; copy needs the data files alone: nothing was copied");
      return false;
    }
    if (rt::errorCode() != rt::err::None) {
      report(std::string(file.layout().fileName) + " of " + src + ": cannot open it: " + rt::errorText());
      return false;
    }
  }
  rt::clearError();
  return true;
}

void closeSource() {
  for (const data::FileEntry& entry : data::allFiles()) entry.file->close();
  rt::clearError();
}

// A copy into files killed before its rename leaves its staging beside the destination; the
// next copy there takes it away.
void removeStaleStagings(const fs::path& parent, const std::string& prefix) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(parent, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix) && e.is_directory(ec))
      fs::remove_all(e.path(), ec);
  }
}

}  // namespace

int runCopy(const std::string& src, const std::string& dest, int passwordFd) {
  if (!isDirectory(src)) {
    report("the directory " + src + " does not exist");
    return 2;
  }
  if (!keepDataSetOf(src)) return 1;
  const bool destExists = fs::exists(dest);
  if (destExists && !isDirectory(dest)) {
    report(dest + " is not a directory; nothing was copied");
    return 1;
  }
  if (destExists && !keepDataSetOf(dest)) return 1;
  const std::optional<rt::DatabasePlace> from = rt::databaseOf(src);
  const std::optional<rt::DatabasePlace> into = destExists ? rt::databaseOf(dest) : std::nullopt;
  std::error_code ec;
  if ((from && into && *from == *into) || (!from && !into && destExists && fs::equivalent(src, dest, ec))) {
    report(src + " and " + dest + " are the same data set; nothing was copied");
    return 1;
  }
  if (into) {
    std::vector<std::string> holding;
    if (!filesWithRecords(dest, holding)) return 1;
    if (!holding.empty()) {
      report(dest + " already holds data (" + joined(holding) + " in the schema " + into->schema +
             "); nothing was copied");
      return 1;
    }
  } else if (destFilesRefused(dest)) {
    return 1;
  }
  if (!claimSource(src)) {
    closeSource();
    return 1;
  }

  // The staging place: a directory beside dest for files; for a database, a schema of its
  // own, whose files are told by a scratch directory inside dest.
  fs::path destPath = fs::absolute(dest, ec).lexically_normal();
  if (destPath.filename().empty()) destPath = destPath.parent_path();  // "dest/"
  const fs::path parent = into ? destPath : destPath.parent_path();
  const std::string stagingPrefix = "." + destPath.filename().string() + ".copy-";
  if (!into) removeStaleStagings(parent, stagingPrefix);
  std::string pattern = (parent / (stagingPrefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    report("cannot make a staging directory in " + parent.string() + ": " + std::strerror(errno));
    closeSource();
    return 1;
  }
  const std::string staging = pattern;
  rt::DatabasePlace stagingPlace;
  std::string error;
  bool ok = true;
  if (into) {
    ok = rt::beginStagedDataSet(*into, stagingPlace, error);
    if (ok) rt::keepDataSetIn(staging, stagingPlace);
  }
  for (const data::FileEntry& entry : data::allFiles()) ok = ok && copyFile(entry, staging, passwordFd, error);
  closeSource();
  if (ok && !into) {
    for (const data::FileEntry& entry : data::allFiles())
      ok = ok && syncPath(staging + "/" + entry.file->layout().fileName, false);
    ok = ok && syncPath(staging, true);
    // An empty directory is taken the place of as a missing one, in one step.
    if (ok && ::rename(staging.c_str(), destPath.c_str()) != 0) {
      error = "cannot move the copy into " + dest + ": " + std::strerror(errno);
      ok = false;
    }
    if (ok) syncPath(parent.string(), true);
    if (!ok && error.empty()) error = "cannot write the copy to the disk: " + std::string(std::strerror(errno));
  }
  if (ok && into) ok = rt::commitStagedDataSet(stagingPlace, *into, error);
  if (into) {
    rt::keepDataSetInFiles(staging);
    if (!ok) rt::dropStagedDataSet(stagingPlace);
    fs::remove_all(staging, ec);
  } else if (!ok) {
    fs::remove_all(staging, ec);
  }
  if (!ok) {
    report(error);
    report("nothing was copied");
    return 1;
  }
  std::printf("%s: the data set of %s\n", dest.c_str(), src.c_str());
  return 0;
}

}  // namespace hwdata
