/*
 * Holds a claim through one of two helpers, a station lock beside the data file or a claim on the
 * database server. take() asks databaseOf() about the file's directory to pick the helper, and
 * drops the other one first so that no claim lingers there.
 */
#include "runtime/files/work_claim.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/base/errors.h"
#include "runtime/files/data_set.h"
#include "runtime/files/internal/pg_claim.h"
#include "runtime/files/internal/station_lock.h"

namespace rt {

WorkClaim::WorkClaim()
    : lock_(std::make_unique<storage::StationLock>()), server_(std::make_unique<storage::ServerClaim>()) {}
// Defined here because the header only declares the two helper types, and unique_ptr needs them
// complete to delete them.
WorkClaim::~WorkClaim() = default;

void WorkClaim::drop() {
  lock_->drop();
  server_->drop();
}

bool WorkClaim::take(const DataFile& file, std::string_view name, std::string_view text) {
  const std::string suffix = "-" + std::string(name) + "-lock";
  const std::string fileName = file.layout().fileName;
  // The file's directory: its path without the name.
  const std::string path = file.path();
  // For "data/TagFile_.DAT" the sizes are 17 and 12, so 17 - 12 - 1 = 4 characters remain: "data".
  // A bare file name gives "".
  const std::string directory = path.size() > fileName.size() ? path.substr(0, path.size() - fileName.size() - 1) : "";
  if (const auto place = databaseOf(directory)) {
    lock_->drop();
    switch (server_->take(*place, file.layout(), name)) {
      case storage::ServerClaim::Result::Taken: clearError(); return true;
      case storage::ServerClaim::Result::InUse: return fail(err::AccessDenied, std::string(text) + ": " + fileName);
      // No error is set here; the caller sees whatever state the server claim left.
      case storage::ServerClaim::Result::Failed: return false;
    }
    return false;
  }
  server_->drop();
  int osError = 0;
  switch (lock_->take(file.path(), true, osError, suffix.c_str())) {
    case storage::StationLock::Result::Taken: clearError(); return true;
    case storage::StationLock::Result::InUse: return fail(err::AccessDenied, std::string(text) + ": " + fileName);
    case storage::StationLock::Result::Failed:
      return osError == EACCES || osError == EPERM
                 ? fail(err::AccessDenied, "Access Denied: " + fileName)
                 : fail(err::DiskError, "Lock Failed: " + fileName + ": " + std::strerror(osError));
  }
  return false;
}

}  // namespace rt
