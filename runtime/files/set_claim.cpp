#include "runtime/files/set_claim.h"

#include <cstring>

#include "runtime/base/errors.h"
#include "runtime/files/internal/station_lock.h"

namespace rt {

SetClaim::SetClaim() = default;
SetClaim::~SetClaim() { drop(); }

bool SetClaim::take(const std::vector<std::string>& paths) {
  drop();
  for (const std::string& p : paths) {
    const size_t slash = p.rfind('/');
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    locks_.push_back(std::make_unique<storage::StationLock>());
    int osError = 0;
    switch (locks_.back()->take(p, true, osError)) {
      case storage::StationLock::Result::Taken: continue;
      case storage::StationLock::Result::InUse: drop(); return fail(err::AccessDenied, "File In Use: " + name);
      case storage::StationLock::Result::Failed:
        drop();
        return fail(err::DiskError, "Lock Failed: " + name + ": " + std::strerror(osError));
    }
  }
  clearError();
  return true;
}

void SetClaim::drop() { locks_.clear(); }

}  // namespace rt
