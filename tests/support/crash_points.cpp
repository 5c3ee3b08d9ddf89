/*
 * Runs one workload again and again, each time in a fresh directory and a new child process, with
 * the kill or power cut set one point further on, until a run ends by itself. The child is either
 * a fork that calls back into the test, or a separate program that gets the same order through its
 * environment. The parent reads the outcome from the wait status alone, then hands the directory
 * to the test's check. A failure ends the loop early, so the directory stays as the failing run
 * left it.
 */
#include "tests/support/crash_points.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/support/vfs_shim.h"

extern char** environ;

namespace support {
namespace {

// Where a program's standard error goes: beside the run's copy, so that `check` sees only the
// files of the run.
std::filesystem::path errorsOf(const CrashRun& test) {
  std::filesystem::path p = test.runDir;
  // Appends to the last name instead of adding a component: a run directory /tmp/a/run gives
  // /tmp/a/run.stderr, its sibling.
  p += ".stderr";
  return p;
}

// Starts test.program to be killed at change `killAt`; its pid, or -1.
pid_t spawnProgram(const CrashRun& test, long killAt) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    // Inherited values of these four are dropped because fresh ones are added below, and only one
    // of the two kill variables may reach the child.
    if (!v.starts_with("LD_PRELOAD=") && !v.starts_with("SUNDRY_KILL_AT_CHANGE=") &&
        !v.starts_with("SUNDRY_CUT_POWER_AT_SYNC=") && !v.starts_with("ASAN_OPTIONS="))
      env.emplace_back(v);
  }
  env.push_back(std::string("LD_PRELOAD=") + SUNDRY_SHIM_PRELOAD);
  env.push_back((test.powerCut ? "SUNDRY_CUT_POWER_AT_SYNC=" : "SUNDRY_KILL_AT_CHANGE=") + std::to_string(killAt));
  // A sanitized program would refuse a library loaded ahead of the sanitizer's runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options already set are kept in front: detect_leaks=0 becomes
  // detect_leaks=0:verify_asan_link_order=0.
  env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
                "verify_asan_link_order=0");
  std::vector<char*> envp, argv;
  // The pointers lead into the strings of env, so env must not grow or change from here until the
  // spawn.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args(test.program);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string errors = errorsOf(test).string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child before the program is loaded, so a relative argv[0] is looked up
  // from runDir; PATH is not searched.
  posix_spawn_file_actions_addchdir_np(&actions, test.runDir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

std::string programErrors(const CrashRun& test) {
  if (test.program.empty()) return "";
  std::ifstream in(errorsOf(test));
  std::ostringstream s;
  s << in.rdbuf();
  return "\n" + s.str();
}

}  // namespace

CrashResult killAtEveryChange(const CrashRun& test) {
  CrashResult result;
  // With the default step, a run that makes three changes is killed at 1, 2 and 3 and completes at
  // 4, giving crashes = 3. Reaching lastPoint first leaves completed false.
  for (long killAt = 1; killAt <= test.lastPoint && !result.completed; killAt = test.nextPoint(killAt)) {
    SCOPED_TRACE((test.powerCut ? "power cut at sync " : "killed at change ") + std::to_string(killAt));
    std::error_code ec;
    std::filesystem::remove_all(test.runDir, ec);
    if (test.prepare) {
      std::filesystem::create_directories(test.runDir, ec);
      if (!ec) test.prepare(test.runDir);
      // HasFailure covers the whole current test, so a failure recorded before this call also
      // stops here.
      if (::testing::Test::HasFailure()) return result;
    } else {
      std::filesystem::copy(test.templateDir, test.runDir, std::filesystem::copy_options::recursive, ec);
    }
    if (ec) {
      ADD_FAILURE() << "cannot copy " << test.templateDir << ": " << ec.message();
      return result;
    }
    // Only fork can return 0 here; a spawned program never enters the child branch below.
    const pid_t pid = test.program.empty() ? ::fork() : spawnProgram(test, killAt);
    if (pid < 0) {
      ADD_FAILURE() << "the run could not be started";
      return result;
    }
    if (pid == 0) {
      if (test.armKill) {
        test.armKill(killAt);
        // _exit skips the exit handlers and the stdio buffers that the child inherited from the
        // test program.
        _exit(test.run(test.runDir));
      }
      VfsShim shim;
      if (test.powerCut)
        shim.cutPowerAtSync(killAt);
      else
        shim.killAtChange(killAt);
      const int status = test.run(test.runDir);
      // A run that went to its end loses, to a power cut then, what it never synced.
      if (test.powerCut) shim.cutPowerNow();
      _exit(status);
    }
    int status = 0;
    // A signal may interrupt the wait, which is then taken up again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "the run failed without a crash" << programErrors(test);
      if (WEXITSTATUS(status) != 0) return result;
      result.completed = true;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
          << "the run ended otherwise" << programErrors(test);
      if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) return result;
      ++result.crashes;
    }
    // Reached only after a clean exit or the planned SIGKILL.
    test.check(test.runDir, result.completed);
    if (::testing::Test::HasFailure()) return result;
  }
  return result;
}

}  // namespace support
