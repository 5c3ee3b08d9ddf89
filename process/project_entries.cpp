/*
 * Walks one project's log entries in key order: position once, then each read goes on from the
 * last.
 */
#include "process/project_entries.h"

#include "data/files.h"
#include "runtime/base/errors.h"
#include "runtime/base/values.h"

namespace process {

bool positionAtProject(std::string_view code) {
  data::LOG_FILE.clear();
  data::LOG.PROJECT.set(code);
  data::LOG_FILE.setKeyAtBuffer(data::LOG_PROJEXT_KEY);
  return rt::errorCode() == 0;
}

bool nextOfProject(std::string_view code) {
  const std::string wanted = rt::clip(code);
  const std::string wantedFolded = rt::upper(wanted);
  for (;;) {
    data::LOG_FILE.next();
    if (rt::errorCode() == rt::err::RecordNotAvailable) {
      // Callers test the error after their loop, so the log's end must not look like a failed
      // read.
      rt::clearError();
      return false;
    }
    if (rt::errorCode() != 0) return false;
    const std::string_view got = data::LOG.PROJECT.view();
    // With "Ab1" wanted, "AB1" fails here but passes the folded test below, so the loop reads on.
    if (got == wanted) return true;
    // Past the key's range of this code: no later entry can match.
    if (rt::upper(got) != wantedFolded) return false;
  }
}

}  // namespace process
