#include "tools/password.h"

#include <fcntl.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "runtime/base/unique_fd.h"

namespace hwdata {

namespace {

// While echo is off, a signal that ends the tool must still give the terminal its echo
// back: the handler restores the saved settings and then lets the signal do its default.
volatile sig_atomic_t g_echoOff = 0;
int g_ttyFd = -1;
struct termios g_savedTermios;

void restoreAndReraise(int sig) {
  if (g_echoOff) {
    tcsetattr(g_ttyFd, TCSANOW, &g_savedTermios);
    g_echoOff = 0;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Echo off for its lifetime; the saved settings come back on every way out, signals included.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (tcgetattr(fd, &g_savedTermios) != 0) return;
    g_ttyFd = fd;
    struct sigaction sa {};
    sa.sa_handler = restoreAndReraise;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(EndingSignals); ++i) sigaction(EndingSignals[i], &sa, &oldActions_[i]);
    // Stopping with echo off would leave the password visible when resumed; stay put.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTSTP, &ignore, &oldTstp_);
    struct termios quiet = g_savedTermios;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    g_echoOff = 1;
    if (tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
      g_echoOff = 0;
      restoreSignals();
      return;
    }
    ok_ = true;
  }
  ~EchoOff() {
    if (!ok_) return;
    tcsetattr(fd_, TCSAFLUSH, &g_savedTermios);
    g_echoOff = 0;
    restoreSignals();
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  bool ok() const { return ok_; }

 private:
  void restoreSignals() {
    for (size_t i = 0; i < std::size(EndingSignals); ++i) sigaction(EndingSignals[i], &oldActions_[i], nullptr);
    sigaction(SIGTSTP, &oldTstp_, nullptr);
  }
  int fd_;
  bool ok_ = false;
  struct sigaction oldActions_[std::size(EndingSignals)]{};
  struct sigaction oldTstp_ {};
};

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// Reads up to a line feed or the end, one byte at a time so nothing after the line is
// consumed. Returns false with `error` set when the line does not fit or reading fails.
bool readLine(int fd, char* buf, size_t capacity, size_t& len, std::string& error) {
  len = 0;
  bool tooLong = false;
  bool gotAny = false;
  for (;;) {
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::string("could not read the password: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    gotAny = true;
    if (c == '\n') break;
    if (len < capacity) {
      buf[len++] = c;
    } else {
      tooLong = true;
    }
  }
  if (len > 0 && buf[len - 1] == '\r') --len;
  if (tooLong) {
    error = "the password is longer than " + std::to_string(capacity) + " characters";
    return false;
  }
  if (!gotAny || len == 0) {
    error = "no password was given";
    return false;
  }
  return true;
}

}  // namespace

Password::Password() { locked_ = sodium_mlock(buf_, sizeof buf_) == 0; }

Password::~Password() {
  wipe();
  if (locked_) sodium_munlock(buf_, sizeof buf_);
}

void Password::wipe() {
  sodium_memzero(buf_, sizeof buf_);
  len_ = 0;
  dumpsOff_.release();
}

bool Password::readFromFd(int fd, std::string& error) {
  wipe();
  dumpsOff_.engage();
  if (!readLine(fd, buf_, Capacity, len_, error)) {
    wipe();
    return false;
  }
  return true;
}

bool Password::askOnTerminal(std::string_view prompt, bool confirm, std::string& error) {
  wipe();
  const rt::UniqueFd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  const int fd = tty.get();
  if (fd < 0) {
    error = "there is no terminal to ask for the owner password on; give it with --password-fd N";
    return false;
  }
  EchoOff quiet(fd);
  if (!quiet.ok()) {
    error = "could not switch the terminal's echo off, so the password is not asked for";
    return false;
  }
  writeAll(fd, prompt);
  dumpsOff_.engage();
  if (!readLine(fd, buf_, Capacity, len_, error)) {
    wipe();
    return false;
  }
  if (!confirm) return true;
  writeAll(fd, "Again, to confirm: ");
  Password again;  // locked and wiped as this one is
  again.dumpsOff_.engage();
  bool ok = readLine(fd, again.buf_, Capacity, again.len_, error);
  bool same = ok && again.len_ == len_ && sodium_memcmp(again.buf_, buf_, len_) == 0;
  again.wipe();
  if (!ok || !same) {
    if (ok) error = "the two passwords differ";
    wipe();
    return false;
  }
  return true;
}

}  // namespace hwdata
