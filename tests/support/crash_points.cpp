/*
 * Forks one child per kill point, waits for it, sorts its end into completed, killed or failed,
 * and hands the files to the test's check.
 */
#include "tests/support/crash_points.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/vfs_shim.h"

namespace support {

CrashResult killAtEveryChange(const CrashRun& test) {
  CrashResult result;
  // When lastPoint is passed before a run completes, the loop ends with completed still false; the
  // caller has to look at it.
  for (long killAt = 1; killAt <= test.lastPoint && !result.completed; killAt = test.nextPoint(killAt)) {
    SCOPED_TRACE("killed at change " + std::to_string(killAt));
    std::error_code ec;
    std::filesystem::remove_all(test.runDir, ec);
    std::filesystem::copy(test.templateDir, test.runDir, std::filesystem::copy_options::recursive, ec);
    if (ec) {
      ADD_FAILURE() << "cannot copy " << test.templateDir << ": " << ec.message();
      return result;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
      ADD_FAILURE() << "fork failed";
      return result;
    }
    if (pid == 0) {
      // Made in the child only, so the parent's copying and checking are not counted as changes.
      VfsShim shim;
      shim.killAtChange(killAt);
      // _exit skips the exit handlers and the stdio buffers inherited from the test process, which
      // would otherwise be flushed twice.
      _exit(test.run(test.runDir));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "the run failed without a crash";
      if (WEXITSTATUS(status) != 0) return result;
      result.completed = true;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended otherwise";
      if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) return result;
      ++result.crashes;
    }
    test.check(test.runDir, result.completed);
    if (::testing::Test::HasFailure()) return result;
  }
  return result;
}

}  // namespace support
