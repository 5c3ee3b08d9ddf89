// The file-system shim for a program of its own (the data tool), loaded into it with
// LD_PRELOAD: with SUNDRY_KILL_AT_CHANGE=n in its environment, the program kills itself
// (SIGKILL) at its n-th change of a file, as a run in a child of the tests does under
// VfsShim::killAtChange; with SUNDRY_CUT_POWER_AT_SYNC=n, the power goes at its n-th sync
// point (VfsShim::cutPowerAtSync). Not part of the test program: a library of its own
// (tests/CMakeLists.txt), so that the real program runs as it is built.
#include <cstdlib>

#include "tests/support/vfs_shim.h"

namespace {

// Before the program's main: SQLite's default file system is then the shim's for every file
// the program opens. It lives until the process ends, whatever it still has open then.
const bool installed = [] {
  const char* at = std::getenv("SUNDRY_KILL_AT_CHANGE");
  const char* cut = std::getenv("SUNDRY_CUT_POWER_AT_SYNC");
  const bool kill = at != nullptr && *at != '\0', power = cut != nullptr && *cut != '\0';
  if (!kill && !power) return false;
  static support::VfsShim* shim = new support::VfsShim;
  if (power) {
    shim->cutPowerAtSync(std::atol(cut));
    std::atexit([] { shim->cutPowerNow(); });  // a program that went to its end, as in the tests
  } else {
    shim->killAtChange(std::atol(at));
  }
  return true;
}();

}  // namespace
