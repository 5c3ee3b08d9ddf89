/*
 * Starts a built program as a child process with its standard streams tied to files in the working
 * directory, waits for it and hands back its exit code and output. The other half reads and
 * removes records through the data-file layer, so that tests can compare what a program left
 * behind. Those functions share the layer's error code, which each call on a file sets and which
 * must be looked at before the next call. Runs in one directory must follow one another, because
 * the stream files have fixed names.
 */
#include "tests/tools/tool_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/files.h"
#include "runtime/base/errors.h"
#include "runtime/files/data_set.h"

// POSIX leaves this declaration to the program; the child is given this process's environment
// unchanged.
extern char** environ;

namespace tooltest {

std::string toolPath() { return std::string(SUNDRY_BINARY_DIR) + "/hwdata"; }

// A file that cannot be opened reads as an empty string.
std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

RunResult runTool(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
                  const std::optional<std::string>& password, long fileSizeLimit) {
  return runBuilt(toolPath(), dir, args, input, password, fileSizeLimit);
}

RunResult runBuilt(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                   const std::string& input, const std::optional<std::string>& password, long fileSizeLimit) {
  RunResult result;
  // Files instead of pipes: the child can write any amount without waiting for a reader, and its
  // input ends by itself.
  const std::string outPath = dir + "/.hwdata.out", errPath = dir + "/.hwdata.err", inPath = dir + "/.hwdata.in";
  writeFileBytes(inPath, input);
  int pw[2] = {-1, -1};
  // The status is still -1 here, so a failed pipe looks like a program that did not exit normally.
  if (password && pipe(pw) != 0) return result;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order added, so the paths opened below are resolved
  // after the change of directory: `dir` has to be absolute.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (password) {
    posix_spawn_file_actions_adddup2(&actions, pw[0], 3);
    // If the child kept its own copy of the writing end, a read on fd 3 up to end of file would
    // never finish.
    posix_spawn_file_actions_addclose(&actions, pw[1]);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own: no controlling terminal, as in CI.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

  std::vector<char*> argv;
  std::string tool = program;
  argv.push_back(tool.data());
  // posix_spawn wants writable char pointers. They point into these copies, which must stay
  // unchanged until the call is over.
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The limit and the ignored signal (so a write past it fails instead of killing) are
  // inherited by the tool; this process gets its own back at once.
  rlimit savedLimit{};
  struct sigaction savedXfsz {};
  if (fileSizeLimit > 0) {
    getrlimit(RLIMIT_FSIZE, &savedLimit);
    rlimit limit = savedLimit;
    // Only the soft limit is lowered; an unprivileged process could not raise a lowered hard limit
    // again.
    limit.rlim_cur = static_cast<rlim_t>(fileSizeLimit);
    setrlimit(RLIMIT_FSIZE, &limit);
    struct sigaction ignore {};
    // An ignored signal stays ignored across exec, whereas a handler would be reset to the
    // default.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &savedXfsz);
  }
  pid_t pid;
  int rc = posix_spawn(&pid, tool.c_str(), &actions, &attr, argv.data(), environ);
  if (fileSizeLimit > 0) {
    setrlimit(RLIMIT_FSIZE, &savedLimit);
    sigaction(SIGXFSZ, &savedXfsz, nullptr);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (password) {
    ::close(pw[0]);
    // Without a child the pipe has no reader left, and writing would raise SIGPIPE.
    if (rc == 0) {
      std::string line = *password + "\n";
      ssize_t written = ::write(pw[1], line.data(), line.size());
      (void)written;
    }
    ::close(pw[1]);
  }
  // posix_spawn returns its error number instead of setting errno.
  if (rc != 0) {
    result.err = "could not start " + tool;
    return result;
  }
  int status = 0;
  // A signal may interrupt the wait, which is then taken up again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read only after the child has ended, when its output is complete.
  result.out = readFileBytes(outPath);
  result.err = readFileBytes(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  std::remove(inPath.c_str());
  return result;
}

std::vector<StoredRecord> readRecords(const std::string& dir, const rt::FileLayout& layout) {
  std::vector<StoredRecord> records;
  InDirectory in(dir);
  // The file object fills these buffers in place, so they must keep their size and outlive it;
  // each record found is copied out of them.
  std::string record(layout.recordSize, '\0');
  std::string memo(layout.memoSize, '\0');
  rt::DataFile file(layout, record.data(), layout.memoSize > 0 ? memo.data() : nullptr);
  file.share();
  if (rt::errorCode() != rt::err::None) {
    ADD_FAILURE() << layout.fileName << ": " << rt::errorText();
    return records;
  }
  file.setPhysical();
  for (;;) {
    file.next();
    // The end of the file also arrives as an error; the check after the loop tells it from a real
    // failure.
    if (rt::errorCode() != rt::err::None) break;
    records.push_back({file.pointer(), record, memo});
  }
  EXPECT_EQ(rt::errorCode(), rt::err::RecordNotAvailable) << rt::errorText();
  file.close();
  return records;
}

DataSetRecords dataSetRecords(const std::string& dir) {
  std::string error;
  EXPECT_TRUE(rt::keepDataSetAsSet(dir, error)) << error;
  DataSetRecords all;
  for (const data::FileEntry& e : data::allFiles()) {
    const rt::FileLayout& layout = e.file->layout();
    // Made before the file is opened, so a file the data set lacks still has an entry, with no
    // records.
    auto& records = all[layout.fileName];
    std::string record(layout.recordSize, '\0'), memo(layout.memoSize, '\0');
    rt::DataFile file(layout, record.data(), layout.memoSize > 0 ? memo.data() : nullptr);
    file.setDirectory(dir);
    file.share();
    if (rt::errorCode() == rt::err::FileNotFound) continue;
    EXPECT_EQ(rt::errorCode(), rt::err::None) << layout.fileName << ": " << rt::errorText();
    file.setPhysical();
    for (file.next(); rt::errorCode() == rt::err::None; file.next())
      records.emplace_back(file.pointer(), record + memo);
    // Any other code means that the reading stopped early and the list is incomplete.
    EXPECT_EQ(rt::errorCode(), rt::err::RecordNotAvailable) << layout.fileName << ": " << rt::errorText();
    file.close();
  }
  // Comes after the loop, when every file read has been closed, and replaces the setting made by
  // keepDataSetAsSet above.
  rt::keepDataSetInFiles(dir);
  return all;
}

void removeRecords(const std::string& dir, const rt::FileLayout& layout, const std::vector<int32_t>& numbers) {
  std::string record(layout.recordSize, '\0'), memo(layout.memoSize, '\0');
  rt::DataFile file(layout, record.data(), layout.memoSize > 0 ? memo.data() : nullptr);
  file.setDirectory(dir);
  file.open();
  EXPECT_EQ(rt::errorCode(), rt::err::None) << layout.fileName << ": " << rt::errorText();
  // After a first error nothing more is removed, and the numbers still to come fail as well, since
  // the code stays set. A number given twice fails the second time, its record being gone.
  for (const int32_t n : numbers) {
    if (rt::errorCode() == rt::err::None) file.get(n);
    if (rt::errorCode() == rt::err::None) file.remove();
    EXPECT_EQ(rt::errorCode(), rt::err::None) << layout.fileName << " " << n << ": " << rt::errorText();
  }
  file.close();
}

}  // namespace tooltest
