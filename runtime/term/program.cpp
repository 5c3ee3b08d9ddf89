#include "runtime/term/program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/base/unique_fd.h"
#include "runtime/term/terminal.h"

extern char** environ;

namespace rt {
namespace {

std::function<void()>& exitHook() {
  static std::function<void()> hook;
  return hook;
}

bool isBareFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// While the child runs, Ctrl-C and Ctrl-\ at the terminal are meant for it, not for us.
class IgnoreInterrupts {
 public:
  IgnoreInterrupts() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt_);
    sigaction(SIGQUIT, &ignore, &oldQuit_);
  }
  ~IgnoreInterrupts() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGQUIT, &oldQuit_, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

 private:
  struct sigaction oldInt_ {
  }, oldQuit_{};
};

// The terminal belongs to the child between construction and destruction.
class TerminalLent {
 public:
  TerminalLent() { terminal().suspend(); }
  ~TerminalLent() { terminal().resume(); }
  TerminalLent(const TerminalLent&) = delete;
  TerminalLent& operator=(const TerminalLent&) = delete;
};

// The child starts with default signal dispositions and an empty signal mask, whatever
// this program has ignored or blocked.
bool initChildAttributes(posix_spawnattr_t& attr) {
  if (posix_spawnattr_init(&attr) != 0) return false;
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGHUP, SIGTERM}) { sigaddset(&defaults, sig); }
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  return true;
}

int waitForChild(pid_t pid) {
  int status = 0;
  pid_t done;
  do done = waitpid(pid, &status, 0);
  while (done < 0 && errno == EINTR);
  if (done != pid) return -1;
  // A program killed by a signal reports 128 + the signal, as a shell would.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Both ends of a pipe, closed on every way out.
struct Pipe {
  UniqueFd readEnd, writeEnd;
  bool open() {
    int fd[2];
    if (::pipe2(fd, O_CLOEXEC) != 0) return false;
    readEnd.reset(fd[0]);
    writeEnd.reset(fd[1]);
    return true;
  }
};

}  // namespace

int runProgram(const std::string& name) {
  if (!isBareFileName(name)) return -1;
  // By its absolute path in the data directory: the program knows where it was started from
  // whatever directory it moves to, and no search path is ever consulted.
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) return -1;
  const std::string directory = here;
  const std::string path = (directory == "/" ? directory : directory + "/") + name;
  // Checked first so that a missing program does not make the screen flash.
  if (access(path.c_str(), X_OK) != 0) return -1;

  posix_spawnattr_t attr;
  if (!initChildAttributes(attr)) return -1;

  int result = -1;
  {
    // Ctrl-C is a key of this program: the terminal turns it into SIGINT only while it is
    // lent in its normal modes, so the interrupts are ignored before it is lent and heeded
    // again only once raw mode is back (the two end in the reverse order of their making).
    IgnoreInterrupts quiet;
    TerminalLent lent;
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, environ) == 0) result = waitForChild(pid);
  }
  posix_spawnattr_destroy(&attr);
  return result;
}

int runCommand(const std::vector<std::string>& argv, std::string& output) {
  constexpr size_t Kept = 4096;
  output.clear();
  if (argv.empty() || argv.front().empty()) {
    output = "no program named";
    return -1;
  }
  Pipe out;
  if (!out.open()) {
    output = std::strerror(errno);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    output = "cannot prepare the program";
    return -1;
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.writeEnd.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, out.writeEnd.get(), 2);
  posix_spawnattr_t attr;
  if (!initChildAttributes(attr)) {
    posix_spawn_file_actions_destroy(&actions);
    output = "cannot prepare the program";
    return -1;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) {
    output = argv.front() + ": " + std::strerror(spawned);
    return -1;
  }
  out.writeEnd.reset();
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(out.readEnd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output.size() < Kept) output.append(buffer, std::min(static_cast<size_t>(n), Kept - output.size()));
  }
  return waitForChild(pid);
}

std::string programDirectory() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return {};
  const std::string file(path, static_cast<size_t>(n));
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

void setExitHook(std::function<void()> hook) { exitHook() = std::move(hook); }

void exitProgram(int code) { exitProgram(code, {}); }

void exitProgram(int code, std::string_view message) {
  // Taken out first so that a hook which itself ends the program cannot run twice.
  std::function<void()> hook = std::exchange(exitHook(), nullptr);
  if (hook) hook();
  // Written after the restore: on the screen of the program it would be wiped with it.
  if (!message.empty()) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  std::exit(code);
}

}  // namespace rt
