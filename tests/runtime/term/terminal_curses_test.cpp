// The curses terminal on a real pseudo-terminal: keys in raw mode, glyphs and colours out,
// the device restored after a crash and around a stop from outside, the size notice.
#include "runtime/term/terminal_curses.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/term/keys.h"
#include "runtime/term/program.h"
#include "runtime/term/terminal.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace key = rt::key;
using namespace std::chrono_literals;

// What the terminal is asked at start: the kitty keyboard protocol's flags, then the primary
// device attributes; and xterm's answer to the second.
constexpr const char* Query = "\x1b[?u\x1b[c";
constexpr const char* XtermAttributes = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

// One child process running a curses terminal on the slave side of a pseudo-terminal. The
// parent keeps a slave descriptor of its own, so that the device's modes can be read even
// after the child has died. With `jobControl` the child is a small shell of its own that
// runs the program as a foreground job, whose pid comes first in the report pipe: only a
// job of a shell can be stopped (the kernel ignores stop signals sent to orphans).
// `beforeStart` runs in the child just before the terminal starts (signal handlers that were
// there first, say).
class PtyChild {
 public:
  PtyChild(const char* term, const char* lang, unsigned short cols, unsigned short rows,
           const std::function<int(rt::CursesTerminal&, int report)>& body, bool jobControl = false,
           const std::function<void()>& beforeStart = {}) {
    winsize size{};
    size.ws_col = cols;
    size.ws_row = rows;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    tcgetattr(slave_, &initial_);
    int report[2];
    if (pipe(report) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      close(report[0]);
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      if (jobControl) runAsJob(report[1]);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      if (slave_ > 2) close(slave_);
      setenv("TERM", term, 1);
      setenv("LANG", lang, 1);
      setenv("LC_ALL", lang, 1);
      setenv("ESCDELAY", "25", 1);
      if (beforeStart) beforeStart();
      rt::CursesTerminal terminal;
      std::string error;
      if (!terminal.start(error)) _exit(90);
      _exit(body(terminal, report[1]));
    }
    close(report[1]);
    report_ = report[0];
  }
  ~PtyChild() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, report_}) {
      if (fd >= 0) close(fd);
    }
  }
  bool ok() const { return pid_ > 0; }
  // The pid of the job (jobControl): read from the report pipe.
  pid_t jobPid() {
    int pid = -1;
    if (read(report_, &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) return -1;
    return pid;
  }
  pid_t pid() const { return pid_; }
  int reportFd() const { return report_; }

  // Reads what the program wrote to the device until `text` has appeared after `from`.
  bool waitOutput(const std::string& text, size_t from = 0, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      drain(20);
    }
    return true;
  }
  void drain(int ms) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, ms) > 0 && (fd.revents & POLLIN)) {
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) output_.append(buffer, static_cast<size_t>(n));
    }
    // The terminal's answer to the extended keys query, as a terminal gives it: once, when
    // the query has arrived.
    if (!answered_ && output_.find(Query) != std::string::npos) {
      answered_ = true;
      if (!answer_.empty()) {
        ssize_t ignored = write(master_, answer_.data(), answer_.size());
        (void)ignored;
      }
    }
  }
  // What the terminal answers to the extended keys query; by default xterm's device
  // attributes only (no kitty protocol), "" for a terminal that stays silent.
  void answerQueryWith(std::string answer) { answer_ = std::move(answer); }
  // Writes without waiting; false when the device's input is full.
  bool sendNow(const std::string& bytes) {
    pollfd fd{master_, POLLOUT, 0};
    if (poll(&fd, 1, 0) <= 0 || !(fd.revents & POLLOUT)) return false;
    return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  void send(const std::string& bytes) {
    ssize_t ignored = write(master_, bytes.data(), bytes.size());
    (void)ignored;
    std::this_thread::sleep_for(60ms);  // longer than the escape delay: one key per send
  }
  void resize(unsigned short cols, unsigned short rows) {
    winsize size{};
    size.ws_col = cols;
    size.ws_row = rows;
    ioctl(master_, TIOCSWINSZ, &size);
  }
  // Waits for the child to end, reading its output meanwhile. The wait status, or -1.
  int wait(std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        drain(0);
        return status;
      }
      drain(10);
    }
    return -1;
  }
  // The wait status once the child has ended, else -1; never waits.
  int endedStatus() {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return -1;
    reaped_ = true;
    drain(0);
    return status;
  }
  // The key codes the child reported, one int each.
  std::vector<int> reported() {
    std::vector<int> codes;
    int code;
    while (read(report_, &code, sizeof code) == static_cast<ssize_t>(sizeof code)) codes.push_back(code);
    return codes;
  }
  termios modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  const termios& initialModes() const { return initial_; }
  const std::string& output() const { return output_; }

 private:
  // In the child: forks the job, makes it the terminal's foreground process group, and
  // waits for it as a shell would, ending with its exit code. Returns in the job.
  void runAsJob(int report) {
    const pid_t job = fork();
    if (job > 0) {
      setpgid(job, job);
      ssize_t ignored = write(report, &job, sizeof job);
      (void)ignored;
      int status = 0;
      while (waitpid(job, &status, 0) < 0) {}
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
    }
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(slave_, getpid());
    signal(SIGTTOU, SIG_DFL);
  }

  int master_ = -1, slave_ = -1, report_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  termios initial_{};
  std::string output_;
  std::string answer_ = XtermAttributes;
  bool answered_ = false;
};

void reportCode(int fd, int code) {
  ssize_t ignored = write(fd, &code, sizeof code);
  (void)ignored;
}

// Presents a screen that says READY, then reports `count` keys.
std::function<int(rt::CursesTerminal&, int)> readyThenKeys(int count) {
  return [count](rt::CursesTerminal& t, int report) {
    rt::Screen s;
    s.put(1, 1, "READY", 0x07);
    t.present(s);
    for (int i = 0; i < count; ++i) reportCode(report, t.readKey(-1));
    t.stop();
    return 0;
  };
}

// The extended keys a terminal that answers as xterm does gets (modifyOtherKeys), and the
// kitty protocol's push and pop.
constexpr const char* ExtendedOn = "\x1b[>4;2m";
constexpr const char* ExtendedOff = "\x1b[>4m";
constexpr const char* KittyOn = "\x1b[>1u";
constexpr const char* KittyOff = "\x1b[<u";

bool rawModes(const termios& t) { return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (t.c_iflag & IXON) == 0; }

TEST(CursesTerminal, RawKeysArriveAsKeyCodesAndTheDeviceIsRestoredAfterwards) {
  struct Key {
    const char* id;
    std::string bytes;
    int code;
  };
  const std::vector<Key> keys = {
      {"char", "a", 'a'},
      {"ctrl-c-is-a-key", "\x03", key::CtrlC},
      {"ctrl-z-is-a-key", "\x1a", key::ctrl('Z')},
      {"ctrl-s-ctrl-q", "\x13", key::ctrl('S')},
      {"ctrl-q", "\x11", key::ctrl('Q')},
      {"enter-not-translated", "\r", key::Enter},
      {"ctrl-pgup", "\x1b[5;5~", key::CtrlPgUp},
      {"lone-esc", "\x1b", key::Esc},
      {"f10", "\x1b[21~", key::F10},
      {"utf8", "\xc3\xa9", 0x82},
      {"ctrl-enter-mok", "\x1b[27;5;13~", key::CtrlEnter},
  };
  PtyChild child("xterm-256color", "C.UTF-8", 80, 25, readyThenKeys(static_cast<int>(keys.size())));
  ASSERT_TRUE(child.ok());
  ASSERT_TRUE(child.waitOutput("READY")) << child.output();
  EXPECT_NE(child.output().find(ExtendedOn), std::string::npos);
  EXPECT_TRUE(rawModes(child.modes()));
  for (const Key& k : keys) child.send(k.bytes);
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::vector<int> codes = child.reported();
  ASSERT_EQ(codes.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i].id);
    EXPECT_EQ(codes[i], keys[i].code);
  }
  EXPECT_NE(child.output().find(ExtendedOff), std::string::npos);
  const termios after = child.modes();
  EXPECT_EQ(after.c_lflag, child.initialModes().c_lflag);
  EXPECT_EQ(after.c_iflag, child.initialModes().c_iflag);
}

// kitty speaks its own keyboard protocol and logs a parse error for modifyOtherKeys: the
// terminal is asked, and only the protocol its answers call for is switched on, and off.
TEST(CursesTerminal, OnlyTheExtendedKeysTheTerminalAnswersForAreSwitchedOnAndOff) {
  struct Row {
    const char* id;
    std::string answer;
    std::vector<int> keys;  // reported up to the 'z' typed after READY
    const char* on;
    const char* off;
    const char* neither[2];
  };
  const Row rows[] = {
      {"xterm: device attributes only", XtermAttributes, {'z'}, ExtendedOn, ExtendedOff, {KittyOn, KittyOff}},
      {"kitty: its flags first, a key typed ahead kept",
       "k\x1b[?1u\x1b[?62;22c",
       {'k', 'z'},
       KittyOn,
       KittyOff,
       {ExtendedOn, ExtendedOff}},
      {"a silent terminal", "", {'z'}, ExtendedOn, ExtendedOff, {KittyOn, KittyOff}},
      {"kitty flags after the attributes", "\x1b[?62c\x1b[?0u", {'z'}, ExtendedOn, ExtendedOff, {KittyOn, KittyOff}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    PtyChild child("xterm-256color", "C.UTF-8", 80, 25, [](rt::CursesTerminal& t, int report) {
      rt::Screen s;
      s.put(1, 1, "READY", 0x07);
      t.present(s);
      for (int code = 0; code != 'z';) {
        code = t.readKey(-1);
        reportCode(report, code);
      }
      t.stop();
      return 0;
    });
    ASSERT_TRUE(child.ok());
    child.answerQueryWith(r.answer);
    ASSERT_TRUE(child.waitOutput("READY")) << child.output();
    child.send("z");
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(child.reported(), r.keys);
    const std::string& out = child.output();
    const size_t on = out.find(r.on);
    ASSERT_NE(on, std::string::npos);
    EXPECT_NE(out.find(r.off, on), std::string::npos);
    for (const char* other : r.neither) EXPECT_EQ(out.find(other), std::string::npos) << "never sent";
    EXPECT_EQ(child.modes().c_lflag, child.initialModes().c_lflag);
  }
}

TEST(CursesTerminal, ReadKeyTimesOutWithZero) {
  PtyChild child("xterm-256color", "C.UTF-8", 80, 25, [](rt::CursesTerminal& t, int report) {
    reportCode(report, t.readKey(0));
    reportCode(report, t.readKey(50));
    t.stop();
    return 0;
  });
  ASSERT_TRUE(child.ok());
  ASSERT_TRUE(WIFEXITED(child.wait()));
  EXPECT_EQ(child.reported(), (std::vector<int>{0, 0}));
}

TEST(CursesTerminal, PollingWithoutWaitingSeesTypedKeysAndALoneEsc) {
  PtyChild child("xterm-256color", "C.UTF-8", 80, 25, [](rt::CursesTerminal& t, int report) {
    rt::Screen s;
    s.put(1, 1, "READY", 0x07);
    t.present(s);
    for (int wanted = 0; wanted < 2; ++wanted) {
      int code = 0;
      for (int tries = 0; tries < 500 && code == 0; ++tries) {
        code = t.readKey(0);
        if (code == 0) usleep(10000);
      }
      reportCode(report, code);
    }
    t.stop();
    return 0;
  });
  ASSERT_TRUE(child.ok());
  ASSERT_TRUE(child.waitOutput("READY")) << child.output();
  child.send("z");
  child.send("\x1b");
  ASSERT_TRUE(WIFEXITED(child.wait()));
  EXPECT_EQ(child.reported(), (std::vector<int>{'z', key::Esc}));
}

TEST(CursesTerminal, GlyphsAndColoursReachTheDevice) {
  struct Row {
    const char* id;
    const char* lang;
    std::vector<std::string> expected;
  };
  // 0xCD is the double horizontal line; attribute 0x04 is red (curses colour 1), 0x1E is
  // yellow (bright, curses 3 + 8) on blue (curses 4).
  const Row rows[] = {
      {"utf8", "C.UTF-8", {"\xe2\x95\x90\xe2\x95\x90", "\x1b[31m", "\x1b[93m", "\x1b[44m"}},
      {"ascii-fallback", "C", {"==", "\x1b[31m"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    PtyChild child("xterm-256color", row.lang, 80, 25, [](rt::CursesTerminal& t, int) {
      rt::Screen s;
      s.put(2, 1, "\xcd\xcd", 0x04);
      s.put(3, 1, "Yb", 0x1E);
      s.put(1, 1, "READY", 0x07);
      t.present(s);
      t.readKey(-1);
      t.stop();
      return 0;
    });
    ASSERT_TRUE(child.ok());
    ASSERT_TRUE(child.waitOutput("READY")) << child.output();
    child.send("q");
    ASSERT_TRUE(WIFEXITED(child.wait()));
    for (const std::string& piece : row.expected) {
      EXPECT_NE(child.output().find(piece), std::string::npos) << "missing " << testing::PrintToString(piece);
    }
  }
}

// The signals' default actions, whatever a sanitizer installed: the handlers then end the
// program with the signal itself.
void defaultActions() {
  for (int sig : {SIGSEGV, SIGABRT, SIGTERM, SIGBUS}) signal(sig, SIG_DFL);
}

TEST(CursesTerminal, ACrashRestoresTheDeviceAndStillEndsTheProgram) {
  for (int sig : {SIGSEGV, SIGABRT, SIGTERM}) {
    SCOPED_TRACE(sig);
    PtyChild child(
        "xterm-256color", "C.UTF-8", 80, 25,
        [sig](rt::CursesTerminal& t, int) {
          rt::Screen s;
          s.put(1, 1, "READY", 0x07);
          t.present(s);
          raise(sig);
          return 0;
        },
        false, defaultActions);
    ASSERT_TRUE(child.ok());
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    const size_t on = child.output().find(ExtendedOn);
    ASSERT_NE(on, std::string::npos);
    EXPECT_NE(child.output().find(ExtendedOff, on), std::string::npos);
    const termios after = child.modes();
    EXPECT_EQ(after.c_lflag, child.initialModes().c_lflag);
    EXPECT_FALSE(rawModes(after));
  }
}

// Recurses until the stack is gone; the frames cannot be folded into a loop.
volatile bool g_recurse = true;
int exhaustStack(int depth) {
  if (!g_recurse) return 0;
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return exhaustStack(depth + 1) + frame[0];
}

// A runaway recursion leaves no stack for a handler to run on: the device must still be
// given back before the program goes.
TEST(CursesTerminal, AStackOverflowRestoresTheDeviceAndStillEndsTheProgram) {
  PtyChild child(
      "xterm-256color", "C.UTF-8", 80, 25,
      [](rt::CursesTerminal& t, int) {
        rt::Screen s;
        s.put(1, 1, "READY", 0x07);
        t.present(s);
        return exhaustStack(0);
      },
      false, defaultActions);
  ASSERT_TRUE(child.ok());
  const int status = child.wait(10000ms);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const size_t on = child.output().find(ExtendedOn);
  ASSERT_NE(on, std::string::npos);
  EXPECT_NE(child.output().find(ExtendedOff, on), std::string::npos);
  EXPECT_FALSE(rawModes(child.modes()));
}

// The process state letter of /proc/<pid>/stat ('T' when stopped).
char processState(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return '?';
  char state = '?';
  if (std::fscanf(f, "%*d (%*[^)]) %c", &state) != 1) state = '?';
  std::fclose(f);
  return state;
}

bool waitState(pid_t pid, char state) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (processState(pid) != state) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A request to end that comes while the terminal is still asked which keys it speaks waits
// until the start is done, and then finds the whole restore: protocol, modes and screen.
TEST(CursesTerminal, ARequestToEndWhileTheTerminalIsAskedStillRestoresTheDevice) {
  PtyChild child("xterm-256color", "C.UTF-8", 80, 25, readyThenKeys(1), false, defaultActions);
  ASSERT_TRUE(child.ok());
  child.answerQueryWith("");  // silent: the start waits its whole time
  ASSERT_TRUE(child.waitOutput(Query)) << child.output();
  kill(child.pid(), SIGTERM);
  const int status = child.wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  const std::string& out = child.output();
  const size_t on = out.find(ExtendedOn);
  ASSERT_NE(on, std::string::npos) << testing::PrintToString(out);
  EXPECT_NE(out.find(ExtendedOff, on), std::string::npos);
  EXPECT_NE(out.find("\x1b[?1049l", on), std::string::npos) << "back on the user's screen";
  EXPECT_EQ(child.modes().c_lflag, child.initialModes().c_lflag);
  EXPECT_EQ(child.modes().c_iflag, child.initialModes().c_iflag);
}

TEST(CursesTerminal, EndingTheProgramAnywhereRestoresTheDevice) {
  struct Row {
    const char* id;
    void (*end)();
    int code;
  };
  const Row rows[] = {
      {"exitProgram", [] { rt::exitProgram(4); }, 4},
      {"exit", [] { std::exit(5); }, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    PtyChild child("xterm-256color", "C.UTF-8", 80, 25, [&row](rt::CursesTerminal& t, int) {
      rt::Screen s;
      s.put(1, 1, "READY", 0x07);
      t.present(s);
      row.end();
      return 0;
    });
    ASSERT_TRUE(child.ok());
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), row.code);
    const size_t on = child.output().find(ExtendedOn);
    ASSERT_NE(on, std::string::npos);
    EXPECT_NE(child.output().find(ExtendedOff, on), std::string::npos);
    EXPECT_EQ(child.modes().c_lflag, child.initialModes().c_lflag);
  }
}

// The device as the user had it, read from the bytes written after the last switch into the
// program's modes and from the modes themselves: the extended key reports off, the cursor
// shown, the normal screen back, cooked mode with echo.
void expectGivenBack(const PtyChild& child) {
  const std::string& out = child.output();
  const size_t on = out.rfind(ExtendedOn);
  ASSERT_NE(on, std::string::npos) << testing::PrintToString(out);
  for (const char* bytes : {ExtendedOff, "\x1b[?25h", "\x1b[?1049l"})
    EXPECT_NE(out.find(bytes, on), std::string::npos)
        << testing::PrintToString(std::string(bytes)) << " after " << testing::PrintToString(out.substr(on));
  const termios after = child.modes(), before = child.initialModes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

// Every way the program ends, from its own screen or while a sibling program has the device:
// the device is given back as it was found, and the program ends as the way out says.
TEST(CursesTerminal, EveryWayOutGivesTheDeviceBackAsItWasFound) {
  enum class How { Exit, Signal, Interrupt };
  struct Row {
    const char* id;
    bool sibling;  // the way out comes while a sibling program runs
    int sig;       // the signal sent to the program (0: none)
    How how;       // how the program is to end
    int code;      // its exit code or its signal
  };
  const Row rows[] = {
      {"exit code 1", false, 0, How::Exit, 1},
      {"SIGTERM", false, SIGTERM, How::Signal, SIGTERM},
      {"SIGHUP", false, SIGHUP, How::Signal, SIGHUP},
      {"SIGINT", false, SIGINT, How::Signal, SIGINT},
      {"SIGQUIT", false, SIGQUIT, How::Signal, SIGQUIT},
      {"SIGTERM during a sibling", true, SIGTERM, How::Signal, SIGTERM},
      {"SIGHUP during a sibling", true, SIGHUP, How::Signal, SIGHUP},
      // Ctrl-C typed while the sibling runs ends the sibling, not the program, which then
      // ends on its own.
      {"Ctrl-C during a sibling", true, 0, How::Interrupt, 0},
      {"a sibling ending with 1", true, 0, How::Exit, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    support::ScratchDir dir("sundry-way-out-");
    ASSERT_TRUE(dir.ok());
    // The sibling says it has started, then waits for the way out unless it ends at once.
    const bool waits = row.sig != 0 || row.how == How::Interrupt;
    { std::ofstream(dir.file("SIB")) << "#!/bin/sh\necho started > started\n" << (waits ? "sleep 20\n" : "exit 1\n"); }
    ASSERT_EQ(chmod(dir.file("SIB").c_str(), 0755), 0);
    const std::string where = dir.path();
    PtyChild child(
        "xterm-256color", "C.UTF-8", 80, 25,
        [&row, &where](rt::CursesTerminal& t, int report) {
          if (chdir(where.c_str()) != 0) return 91;
          rt::setTerminal(&t);
          rt::setExitHook([&t] { t.stop(); });
          rt::Screen s;
          s.put(1, 1, "READY", 0x07);
          t.present(s);
          if (row.sibling) reportCode(report, rt::runProgram("SIB"));
          if (row.sig != 0) {
            reportCode(report, -1);
            for (;;) pause();
          }
          rt::exitProgram(row.code);
        },
        false, defaultActions);
    ASSERT_TRUE(child.ok());
    ASSERT_TRUE(child.waitOutput("READY")) << child.output();
    if (row.sibling) {
      const auto deadline = std::chrono::steady_clock::now() + 5s;
      while (!std::ifstream(dir.file("started")) && std::chrono::steady_clock::now() < deadline) child.drain(10);
      ASSERT_TRUE(std::ifstream(dir.file("started"))) << "the sibling did not start";
    }
    if (row.how == How::Interrupt) {
      // Typed again until the program reports the sibling's end: on a loaded machine the
      // first Ctrl-C can come before the sibling is under way, and what is tested is what
      // follows it.
      const auto deadline = std::chrono::steady_clock::now() + 5s;
      do {
        child.send("\x03");
        pollfd reported{child.reportFd(), POLLIN, 0};
        if (poll(&reported, 1, 200) > 0) break;
        child.drain(0);
      } while (std::chrono::steady_clock::now() < deadline);
    }
    if (row.sig != 0) {
      if (!row.sibling) {
        int code = 0;
        ASSERT_EQ(read(child.reportFd(), &code, sizeof code), static_cast<ssize_t>(sizeof code));
      }
      kill(child.pid(), row.sig);
    }
    const int status = child.wait();
    kill(-child.pid(), SIGKILL);  // a sibling left behind
    if (row.how == How::Signal) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), row.code);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), row.code);
    }
    if (row.sibling && row.how != How::Signal) {
      EXPECT_EQ(child.reported(), std::vector<int>{row.how == How::Interrupt ? 128 + SIGINT : 1});
    }
    expectGivenBack(child);
  }
}

TEST(CursesTerminal, AStopFromOutsideRestoresAndContinuingTakesTheDeviceBack) {
  PtyChild child("xterm-256color", "C.UTF-8", 80, 25, readyThenKeys(1), /*jobControl=*/true);
  ASSERT_TRUE(child.ok());
  const pid_t job = child.jobPid();
  ASSERT_GT(job, 0);
  ASSERT_TRUE(child.waitOutput("READY")) << child.output();
  kill(job, SIGTSTP);
  ASSERT_TRUE(waitState(job, 'T'));
  // Read until the restore arrives: the first screen alone can be more than one read.
  EXPECT_TRUE(child.waitOutput(ExtendedOff)) << child.output();
  EXPECT_FALSE(rawModes(child.modes()));

  const size_t before = child.output().size();
  kill(job, SIGCONT);
  // Taken back: raw again, the protocols switched on again and the screen redrawn.
  ASSERT_TRUE(child.waitOutput(ExtendedOn, before)) << child.output().substr(before);
  ASSERT_TRUE(child.waitOutput("READY", before)) << child.output().substr(before);
  EXPECT_TRUE(rawModes(child.modes()));
  child.send("x");
  ASSERT_TRUE(WIFEXITED(child.wait()));
  EXPECT_EQ(child.reported(), std::vector<int>{'x'});
}

TEST(CursesTerminal, ASmallTerminalShowsANoticeUntilItIsMadeBigEnough) {
  PtyChild child("xterm-256color", "C.UTF-8", 70, 20, readyThenKeys(1));
  ASSERT_TRUE(child.ok());
  ASSERT_TRUE(child.waitOutput("at least 80 x 25 (it is 70 x 20)")) << child.output();
  EXPECT_EQ(child.output().find("READY"), std::string::npos);
  child.resize(100, 30);  // bigger than needed: the screen sits in the top-left corner
  ASSERT_TRUE(child.waitOutput("READY")) << child.output();
  child.send("k");
  ASSERT_TRUE(WIFEXITED(child.wait()));
  EXPECT_EQ(child.reported(), std::vector<int>{'k'});
}

// A narrow terminal's notice is wrapped to its width, so that the size it reports is seen.
TEST(CursesTerminal, ANarrowTerminalsNoticeIsWrappedAndShowsItsSize) {
  PtyChild child("xterm-256color", "C.UTF-8", 30, 10, readyThenKeys(1));
  ASSERT_TRUE(child.ok());
  ASSERT_TRUE(child.waitOutput("(it is 30 x 10)")) << testing::PrintToString(child.output());
  child.resize(80, 25);
  ASSERT_TRUE(child.waitOutput("READY")) << child.output();
  child.send("k");
  ASSERT_TRUE(WIFEXITED(child.wait()));
  EXPECT_EQ(child.reported(), std::vector<int>{'k'});
}

TEST(CursesTerminal, SuspendHandsTheDeviceToAChildAndResumeTakesItBack) {
  PtyChild child("xterm-256color", "C.UTF-8", 80, 25, [](rt::CursesTerminal& t, int report) {
    rt::Screen s;
    s.put(1, 1, "READY", 0x07);
    t.present(s);
    t.suspend();
    termios modes{};
    tcgetattr(STDIN_FILENO, &modes);
    reportCode(report, (modes.c_lflag & ICANON) ? 1 : 0);  // a child gets normal modes
    ssize_t ignored = write(STDOUT_FILENO, "CHILD RAN\r\n", 11);
    (void)ignored;
    t.resume();
    tcgetattr(STDIN_FILENO, &modes);
    reportCode(report, (modes.c_lflag & ICANON) ? 1 : 0);
    reportCode(report, t.readKey(-1));
    t.stop();
    return 0;
  });
  ASSERT_TRUE(child.ok());
  ASSERT_TRUE(child.waitOutput("CHILD RAN")) << child.output();
  const size_t childAt = child.output().find("CHILD RAN");
  const size_t firstOff = child.output().find(ExtendedOff);
  ASSERT_NE(firstOff, std::string::npos);
  EXPECT_LT(firstOff, childAt);  // switched off before the child wrote anything
  ASSERT_TRUE(child.waitOutput(ExtendedOn, childAt)) << child.output().substr(childAt);
  ASSERT_TRUE(child.waitOutput("READY", childAt)) << child.output().substr(childAt);  // redrawn
  child.send("\x1b[13;5u");
  ASSERT_TRUE(WIFEXITED(child.wait()));
  EXPECT_EQ(child.reported(), (std::vector<int>{1, 0, key::CtrlEnter}));
}

// A terminal that cannot place the cursor cannot show the screen: start says so and leaves
// the device as it was, instead of taking raw keys under a screen that comes out as garbage.
TEST(CursesTerminal, StartRefusesATerminalThatCannotPlaceTheCursor) {
  PtyChild child("dumb", "C.UTF-8", 80, 25, [](rt::CursesTerminal&, int) { return 0; });
  ASSERT_TRUE(child.ok());
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 90);  // start() failed
  EXPECT_EQ(child.modes().c_lflag, child.initialModes().c_lflag);
  EXPECT_EQ(child.modes().c_iflag, child.initialModes().c_iflag);
}

TEST(CursesTerminal, StartRefusesWhatIsNotATerminal) {
  // The test process's own standard input is not a terminal under the test runner; use a pipe
  // to be sure.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int savedIn = dup(0);
  dup2(fds[0], 0);
  rt::CursesTerminal t;
  std::string error;
  EXPECT_FALSE(t.start(error));
  EXPECT_NE(error.find("terminal"), std::string::npos);
  dup2(savedIn, 0);
  close(savedIn);
  close(fds[0]);
  close(fds[1]);
}

// Keys typed while the notice covers the screen would act unseen (Esc would end the program,
// Enter run a menu item): they are dropped, and the first key after the screen is back counts.
TEST(CursesTerminal, KeysTypedBehindTheSizeNoticeAreDropped) {
  PtyChild child("xterm-256color", "C.UTF-8", 70, 20, readyThenKeys(1));
  ASSERT_TRUE(child.ok());
  ASSERT_TRUE(child.waitOutput("at least 80 x 25 (it is 70 x 20)")) << child.output();
  for (const char* typed : {"a", "\x1b", "\r", "\x1b[21~"}) child.send(typed);
  child.resize(80, 25);
  ASSERT_TRUE(child.waitOutput("READY")) << child.output();
  child.send("k");
  ASSERT_TRUE(WIFEXITED(child.wait()));
  EXPECT_EQ(child.reported(), std::vector<int>{'k'});
}

// xterm's sequences, as its terminal description gives them.
constexpr const char* AlternateOn = "\x1b[?1049h";
constexpr const char* AlternateOff = "\x1b[?1049l";
constexpr const char* ClearScreen = "\x1b[H\x1b[2J";
constexpr const char* CursorRow25 = "\x1b[25;1H";

// The child gets a blank screen with the cursor at row 25, column 1: not the user's screen
// from before the program started, which the end of curses mode goes back to.
TEST(CursesTerminal, AChildStartsOnABlankScreenWithTheCursorOnTheBottomRow) {
  PtyChild child("xterm-256color", "C.UTF-8", 80, 25, [](rt::CursesTerminal& t, int) {
    rt::Screen s;
    s.put(1, 1, "READY", 0x07);
    t.present(s);
    t.suspend();
    ssize_t ignored = write(STDOUT_FILENO, "CHILD RAN", 9);
    (void)ignored;
    t.resume();
    t.stop();
    return 0;
  });
  ASSERT_TRUE(child.ok());
  ASSERT_TRUE(WIFEXITED(child.wait()));
  const std::string& out = child.output();
  const size_t childAt = out.find("CHILD RAN");
  ASSERT_NE(childAt, std::string::npos) << out;
  const size_t lent = out.rfind(ExtendedOff, childAt);
  ASSERT_NE(lent, std::string::npos);
  const std::string handover = out.substr(lent, childAt - lent);
  const size_t on = handover.rfind(AlternateOn);
  ASSERT_NE(on, std::string::npos) << testing::PrintToString(handover);
  const size_t cleared = handover.find(ClearScreen, on);
  ASSERT_NE(cleared, std::string::npos) << testing::PrintToString(handover);
  const size_t placed = handover.find(CursorRow25, cleared);
  ASSERT_NE(placed, std::string::npos) << testing::PrintToString(handover);
  EXPECT_EQ(handover.find(AlternateOff, on), std::string::npos) << "nothing goes back to the old screen";
  EXPECT_EQ(handover.find("\x1b[", placed + std::strlen(CursorRow25)), std::string::npos)
      << "the cursor stays where it was put: " << testing::PrintToString(handover);
  // At the end the user's own screen comes back.
  EXPECT_NE(out.find(AlternateOff, childAt), std::string::npos);
}

// Stands in for a sanitizer's handler: tells which signal it got and whether the fault
// address came with it, then ends the program its own way.
int* volatile g_nowhere = reinterpret_cast<int*>(16);
void previousHandler(int sig, siginfo_t* info, void*) {
  char line[] = "PREVIOUS ? ?\r\n";
  line[9] = sig == SIGSEGV ? 'V' : sig == SIGABRT ? 'B' : '?';
  line[11] = (sig != SIGSEGV || info->si_addr == static_cast<void*>(g_nowhere)) ? 'A' : 'x';
  ssize_t ignored = write(STDOUT_FILENO, line, sizeof line - 1);
  (void)ignored;
  _exit(42);
}

// The handler that was there before the terminal's (a sanitizer's) still reports the crash,
// with what the crash gave it, after the device is restored.
TEST(CursesTerminal, ACrashReachesTheHandlerThatWasThereBeforeAfterTheRestore) {
  struct Row {
    const char* id;
    int sig;
    void (*crash)();
    const char* report;
  };
  const Row rows[] = {
      {"fault", SIGSEGV, [] { *g_nowhere = 1; }, "PREVIOUS V A"},
      {"abort", SIGABRT, [] { std::abort(); }, "PREVIOUS B A"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const auto installPrevious = [&row] {
      struct sigaction action {};
      action.sa_sigaction = previousHandler;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_SIGINFO;
      sigaction(row.sig, &action, nullptr);
    };
    PtyChild child(
        "xterm-256color", "C.UTF-8", 80, 25,
        [&row](rt::CursesTerminal& t, int) {
          rt::Screen s;
          s.put(1, 1, "READY", 0x07);
          t.present(s);
          row.crash();
          return 0;
        },
        false, installPrevious);
    ASSERT_TRUE(child.ok());
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 42);
    const size_t on = child.output().find(ExtendedOn);
    ASSERT_NE(on, std::string::npos);
    const size_t off = child.output().find(ExtendedOff, on);
    ASSERT_NE(off, std::string::npos);
    EXPECT_NE(child.output().find(row.report, off), std::string::npos) << child.output().substr(off);
    EXPECT_FALSE(rawModes(child.modes()));
  }
}

// In the sanitizer build the sanitizer's own handler is the one there before: its report of
// a fault reaches the user's restored terminal instead of a bare "Segmentation fault".
TEST(CursesTerminal, UnderTheAddressSanitizerAFaultIsReportedByIt) {
#ifndef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "not a sanitizer build";
#else
  PtyChild child("xterm-256color", "C.UTF-8", 80, 25, [](rt::CursesTerminal& t, int) {
    rt::Screen s;
    s.put(1, 1, "READY", 0x07);
    t.present(s);
    *g_nowhere = 1;
    return 0;
  });
  ASSERT_TRUE(child.ok());
  (void)child.wait(20000ms);
  const size_t off = child.output().find(ExtendedOff, child.output().find(ExtendedOn));
  ASSERT_NE(off, std::string::npos) << child.output();
  EXPECT_NE(child.output().find("AddressSanitizer", off), std::string::npos) << child.output().substr(off);
  EXPECT_FALSE(rawModes(child.modes()));
#endif
}

// Ctrl-C is a key of the program. While a child runs, the terminal is in its normal modes and
// turns Ctrl-C into an interrupt for the child and for us: ours must be ignored from before
// the terminal is lent until raw mode is back. Interrupts typed all the while, over many runs
// of a child that ends at once, hit the moments of handing over and taking back.
TEST(CursesTerminal, CtrlCWhileAChildStartsOrEndsDoesNotEndTheProgram) {
  constexpr int Runs = 150;
  support::ScratchDir dir("sundry-sibling-");
  ASSERT_TRUE(dir.ok());
  { std::ofstream(dir.file("SIB")) << "#!/bin/sh\nexit 0\n"; }
  ASSERT_EQ(chmod(dir.file("SIB").c_str(), 0755), 0);
  const std::string where = dir.path();
  PtyChild child("xterm-256color", "C.UTF-8", 80, 25, [&where](rt::CursesTerminal& t, int report) {
    if (chdir(where.c_str()) != 0) return 91;
    rt::setTerminal(&t);
    rt::Screen s;
    s.put(1, 1, "READY", 0x07);
    t.present(s);
    for (int i = 0; i < Runs; ++i) {
      (void)rt::runProgram("SIB");
      while (t.readKey(0) != 0) {}  // the Ctrl-C keys that came while the device was ours
    }
    reportCode(report, Runs);
    rt::setTerminal(nullptr);
    signal(SIGINT, SIG_IGN);  // the device is given back in its normal modes, interrupts and all
    t.stop();
    return 0;
  });
  ASSERT_TRUE(child.ok());
  ASSERT_TRUE(child.waitOutput("READY")) << child.output();
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  int status = -1;
  while ((status = child.endedStatus()) < 0 && std::chrono::steady_clock::now() < deadline) {
    (void)child.sendNow("\x03");
    child.drain(0);  // the child's screen output must not fill the device
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  ASSERT_GE(status, 0) << "the runs did not end";
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(child.reported(), std::vector<int>{Runs});
}

}  // namespace
