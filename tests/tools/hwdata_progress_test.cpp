// The progress line of load, dump --out and check, run as the built program: nothing of it
// where standard error is a file (as for scripts and pipes), and its last line, ended by a
// newline before the command's own messages, where standard error is a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

extern char** environ;

namespace {

using tooltest::runTool;
using tooltest::TempDir;

constexpr const char* Erase = "\r\x1b[K";
constexpr const char* LogHeader = "PROJECT,CLIENT,DATE,HOURS,JOB,STATUS,RATE,TOTAL,POSTED\n";
constexpr const char* GoodRow = "ALD101,ALDER,03/04/2025,1.25,Site survey,Y,65.00,81.25,N\n";

// Runs the tool in `dir` with standard error on a pseudo-terminal (raw, so that what the
// tool writes arrives as written), standard input from `input` and standard output to a
// file. Gives the exit status, standard output and what the terminal received.
tooltest::RunResult runOnTerminal(const std::string& dir, const std::vector<std::string>& args,
                                  const std::string& input = "") {
  tooltest::RunResult result;
  const std::string outPath = dir + "/.hwdata.out", inPath = dir + "/.hwdata.in";
  tooltest::writeFileBytes(inPath, input);
  termios raw{};
  cfmakeraw(&raw);
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, slave, 2);
  posix_spawn_file_actions_addclose(&actions, master);
  posix_spawn_file_actions_addclose(&actions, slave);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::string tool = tooltest::toolPath();
  std::vector<std::string> copies(args);
  std::vector<char*> argv{tool.data()};
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, tool.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(slave);
  if (rc != 0) {
    ::close(master);
    ADD_FAILURE() << "could not start " << tool;
    return result;
  }
  // Read until the tool has closed the terminal (EIO on Linux once no one holds the other
  // side), so that nothing it wrote is lost.
  char buffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) break;
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0)
      result.err.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR)
      break;
  }
  ::close(master);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = tooltest::readFileBytes(outPath);
  std::remove(outPath.c_str());
  std::remove(inPath.c_str());
  return result;
}

// A directory with a demo data set, a backup of it in kept/ and a CSV of two log entries.
struct Scene {
  TempDir dir;
  Scene() {
    EXPECT_EQ(runTool(dir.path(), {"demo", "."}).status, 0);
    EXPECT_EQ(runTool(dir.path(), {"backup", ".", "kept"}).status, 0);
    tooltest::writeFileBytes(dir.file("two.csv"), std::string(LogHeader) + GoodRow + GoodRow);
    tooltest::writeFileBytes(dir.file("bad.csv"), std::string(LogHeader) + GoodRow + "ALD101,ALDER,02/30/2025\n");
  }
};

struct Case {
  const char* id;
  std::vector<std::string> args;
  std::string input;
  int status;
  std::string err;       // standard error as a file receives it
  std::string terminal;  // what the terminal receives before what the file does
};

std::vector<Case> cases() {
  const std::string e = Erase;
  return {
      {"load from a file", {"load", "LOG.DAT", "two.csv"}, "", 0, "", e + "LOG.DAT: loading 2 of 2 rows, "},
      {"load from standard input",
       {"load", "LOG.DAT", "-"},
       std::string(LogHeader) + GoodRow,
       0,
       "",
       e + "LOG.DAT: loading 1 of 1 rows, "},
      {"dump to a file", {"dump", "TERMS.DAT", "--out", "terms.csv"}, "", 0, "TERMS.DAT: ", e + "TERMS.DAT: dumping "},
      {"check", {"check", "."}, "", 0, "", e + "checking 12 of 12 files, "},
      {"backup", {"backup", ".", "copy"}, "", 0, "", e + "copying 12 of 12 files, "},
      {"restore", {"restore", "kept", "."}, "", 0, "", e + "staging 12 of 12 files, "},
      // The failure's lines are the same with a terminal: no line of progress is left on them.
      {"a load that fails", {"load", "LOG.DAT", "bad.csv"}, "", 1, "bad.csv:3: 3 fields, the header has 9\n", ""},
  };
}

TEST(HwdataProgress, NothingExtraWhenStandardErrorIsNoTerminal) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.id);
    Scene scene;
    auto result = runTool(scene.dir.path(), c.args, c.input);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.err.find('\r'), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << result.err;
    if (c.err.empty()) { EXPECT_EQ(result.err, ""); }
  }
}

TEST(HwdataProgress, ALineOnATerminalEndedBeforeTheCommandsOwnMessages) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.id);
    Scene scene;
    auto plain = runTool(scene.dir.path(), c.args, c.input);
    Scene again;
    auto result = runOnTerminal(again.dir.path(), c.args, c.input);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.out, plain.out);
    if (c.terminal.empty()) {
      EXPECT_EQ(result.err, plain.err);
      continue;
    }
    // Lines of progress (as many as the run's length gave time for, each drawn over the one
    // before), the last ended by a newline, then what a file would have received.
    const size_t end = result.err.find('\n');
    ASSERT_NE(end, std::string::npos) << result.err;
    EXPECT_EQ(result.err.rfind(Erase, 0), 0u) << result.err;
    const size_t last = result.err.rfind(Erase, end);
    ASSERT_NE(last, std::string::npos) << result.err;
    EXPECT_EQ(result.err.substr(last, c.terminal.size()), c.terminal) << result.err;
    EXPECT_NE(result.err.substr(last, end - last).find(", done in 0:0"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.substr(end + 1), plain.err);
  }
}

}  // namespace
