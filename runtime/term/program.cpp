#include "runtime/term/program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "runtime/term/terminal.h"

extern char** environ;

namespace rt {
namespace {

std::function<void()>& exitHook() {
  static std::function<void()> hook;
  return hook;
}

bool isBareFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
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
  struct sigaction oldInt_ {}, oldQuit_ {};
};

// The terminal belongs to the child between construction and destruction.
class TerminalLent {
 public:
  TerminalLent() { terminal().suspend(); }
  ~TerminalLent() { terminal().resume(); }
  TerminalLent(const TerminalLent&) = delete;
  TerminalLent& operator=(const TerminalLent&) = delete;
};

}  // namespace

int runProgram(const std::string& name) {
  if (!isBareFileName(name)) return -1;
  const std::string path = "./" + name;
  // Checked first so that a missing program does not make the screen flash.
  if (access(path.c_str(), X_OK) != 0) return -1;

  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return -1;
  // The child starts with default signal dispositions and an empty signal mask, whatever
  // this program has ignored or blocked.
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGHUP, SIGTERM}) {
    sigaddset(&defaults, sig);
  }
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  int result = -1;
  {
    // Ctrl-C is a key of this program: the terminal turns it into SIGINT only while it is
    // lent in its normal modes, so the interrupts are ignored before it is lent and heeded
    // again only once raw mode is back (the two end in the reverse order of their making).
    IgnoreInterrupts quiet;
    TerminalLent lent;
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, environ) == 0) {
      int status = 0;
      pid_t done;
      do done = waitpid(pid, &status, 0);
      while (done < 0 && errno == EINTR);
      if (done == pid) {
        // A program killed by a signal reports 128 + the signal, as a shell would.
        if (WIFEXITED(status)) result = WEXITSTATUS(status);
        else if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
      }
    }
  }
  posix_spawnattr_destroy(&attr);
  return result;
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

void exitProgram(int code) {
  // Taken out first so that a hook which itself ends the program cannot run twice.
  std::function<void()> hook = std::exchange(exitHook(), nullptr);
  if (hook) hook();
  std::exit(code);
}

}  // namespace rt
