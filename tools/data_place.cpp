/*
 * Settles where a directory keeps its data set and tells the commands what it holds. keepDataSetOf
 * has to run first for a directory, because onDatabase answers from what it kept and
 * filesWithRecords opens the files where it placed them.
 */
#include "tools/data_place.h"

#include <cstdio>

#include "data/files.h"
#include "runtime/base/errors.h"
#include "runtime/files/data_set.h"

namespace hwdata {

bool keepDataSetOf(const std::string& dir) {
  std::string error;
  if (rt::keepDataSetAsSet(dir, error)) return true;
  std::fprintf(stderr, "hwdata: %s\n", error.c_str());
  return false;
}

bool onDatabase(const std::string& dir) { return rt::databaseOf(dir).has_value(); }

bool refusedOnDatabase(const std::string& dir, const std::string& command) {
  if (!keepDataSetOf(dir)) return true;
  if (!onDatabase(dir)) return false;
  std::fprintf(stderr,
               "hwdata: %s keeps its data set in a database (Database in its SUNDRY.INI): %s works on data files "
               "only; the server's own backups (pg_dump of the schema) serve there\n",
               dir.c_str(), command.c_str());
  return true;
}

bool filesWithRecords(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  for (const data::FileEntry& entry : data::allFiles()) {
    rt::DataFile& file = *entry.file;
    file.setDirectory(dir);
    file.share();
    if (rt::errorCode() == rt::err::FileNotFound) continue;
    int32_t records = 0;
    if (rt::errorCode() == rt::err::None) records = file.records();
    const bool failed = rt::errorCode() != rt::err::None;
    // Text and outcome are taken before close(), which may change the error state. The file is
    // closed whether or not the count failed.
    const std::string why = failed ? rt::errorText() : std::string();
    file.close();
    if (failed) {
      std::fprintf(stderr, "hwdata: %s: cannot open it: %s\n", file.layout().fileName, why.c_str());
      return false;
    }
    if (records > 0) names.emplace_back(file.layout().fileName);
  }
  // A missing file leaves FileNotFound set; it is cleared so that it does not pass for a failure
  // later.
  rt::clearError();
  return true;
}

}  // namespace hwdata
