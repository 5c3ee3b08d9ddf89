#include "reports/report_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <system_error>

#include "runtime/base/values.h"
#include "runtime/files/tempfile.h"
#include "runtime/ui/help.h"
#include "shell/error_report.h"
#include "shell/settings.h"

namespace reports {
namespace {

namespace fs = std::filesystem;

// Companions SQLite, the station lock and the work claims keep beside a data file
// ("LOG.DAT-journal", "TagFile_.DAT-tags-lock").
bool isDataCompanion(const std::string& upperName) {
  for (std::string_view suffix : {"-JOURNAL", "-WAL", "-SHM", "-LOCK", "-TAGS-LOCK"}) {
    if (upperName.ends_with(suffix) &&
        std::string_view(upperName).substr(0, upperName.size() - suffix.size()).ends_with(".DAT"))
      return true;
  }
  return false;
}

// Files of the data directory that belong to the system, compared without letter case as
// the other programs of the system name them.
bool isSystemFile(const std::string& fileName) {
  const std::string name = rt::upper(fileName);
  if (name.ends_with(".DAT") || isDataCompanion(name) || rt::TempFile::isTempName(name)) return true;
  const std::string help = rt::upper(rt::helpFile().empty() ? std::string("LOG.HLP") : rt::helpFile());
  const std::array<std::string, 6> own = {shell::ErrorLogName, shell::SettingsFileName, help, "LOG.HLP", "RCVBL.EXE",
                                          "TALLYUP.EXE"};
  for (const std::string& o : own)
    if (name == rt::upper(o)) return true;
  return false;
}

// The program itself, wherever it was started from.
bool isThisProgram(const fs::path& full) {
  std::error_code ec;
  const fs::path self = fs::canonical("/proc/self/exe", ec);
  return !ec && self == full;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A name refused as typed, whatever directory it is in: every data file ends so.
bool refusedAsTyped(const std::string& name) { return rt::upper(name).ends_with(".DAT"); }

bool creatable(const fs::path& full) {
  std::error_code ec;
  const fs::file_status st = fs::status(full, ec);
  if (fs::exists(st)) {
    if (!fs::is_regular_file(st) && !fs::is_character_file(st)) return false;
    return ::access(full.c_str(), W_OK) == 0;
  }
  const fs::path parent = full.parent_path();
  if (full.filename().empty() || !fs::is_directory(parent, ec)) return false;
  return ::access(parent.c_str(), W_OK | X_OK) == 0;
}

// The file a name finally writes to: links followed to their end, even to a target that is
// not there yet (writing through such a link would make that file).
fs::path resolved(const fs::path& path, std::error_code& ec) {
  fs::path p = fs::absolute(path, ec);
  for (int hops = 0; !ec && hops < 40; ++hops) {
    const fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
    if (ec) break;
    p = parent / p.filename();
    if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) {
      ec.clear();
      return fs::weakly_canonical(p, ec);
    }
    const fs::path target = fs::read_symlink(p, ec);
    p = target.is_absolute() ? target : parent / target;
  }
  if (!ec) ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return p;
}

}  // namespace

bool isSystemFileIdentity(const struct stat& file) {
  // By stat() on the paths alone: opening a data file and closing it again would drop the
  // locks SQLite holds on it for this process.
  struct stat st {};
  if (::stat("/proc/self/exe", &st) == 0 && sameFile(st, file)) return true;
  const std::string help = rt::findHelpFile();
  if (!help.empty() && ::stat(help.c_str(), &st) == 0 && sameFile(st, file)) return true;
  std::error_code ec;
  for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!isSystemFile(name)) continue;
    if (::stat(it->path().c_str(), &st) == 0 && sameFile(st, file)) return true;
  }
  return false;
}

bool isPdfName(std::string_view entered) { return rt::upper(rt::clip(entered)).ends_with(".PDF"); }

std::string refusedReportName(std::string_view entered) {
  const std::string name = rt::clip(entered);
  if (refusedAsTyped(name)) return "Cannot be end with \".DAT\"";
  if (name.find_first_not_of(' ') == std::string::npos) return "Enter a file name";
  std::error_code ec;
  // Resolved through links and "..", so that no spelling of a name reaches a file of the
  // system.
  const fs::path full = resolved(fs::path(name), ec);
  if (ec) return "File cannot be created";
  const fs::path dataDir = fs::weakly_canonical(fs::current_path(ec), ec);
  if (fs::is_directory(full, ec)) return "Name is a directory";
  if ((full.parent_path() == dataDir && isSystemFile(full.filename().string())) || isThisProgram(full) ||
      refusedAsTyped(full.filename().string())) {
    return "Name is a file of the system";
  }
  // Another name of a file of the system (a hard link, a link into another directory that
  // holds one) leads to that file all the same.
  struct stat st {};
  if (::stat(full.c_str(), &st) == 0 && isSystemFileIdentity(st)) return "Name is a file of the system";
  if (name.back() == '/' || !creatable(full)) return "File cannot be created";
  return "";
}

}  // namespace reports
