#include "runtime/term/terminal_curses.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/base/signal_cleanup.h"
#include "runtime/term/extended_keys.h"
#include "runtime/term/keys.h"
#include "runtime/term/program.h"
#include "runtime/term/size_notice.h"

// ---------------------------------------------------------------------------------------------
// Device state shared with the signal handlers. Handlers may only write prepared bytes and
// set terminal modes (both async-signal-safe); everything curses does happens later in the
// main flow, woken through the event pipe.
//
//   not started --start()--> active --suspend()--> lent to a child --resume()--> active
//   active --fatal signal--> restored, then the handler that was there before ours (a
//                            sanitizer's, say) gets the signal, or it is raised again with
//                            its default action (the process ends either way)
//   active --SIGTSTP--> restored and stopped --SIGCONT--> taken back and redrawn
//   active --stop()/exit--> restored
// ---------------------------------------------------------------------------------------------
namespace {

// How long start() waits for the terminal to answer the extended keys query. A terminal
// answers at once, or after one round trip over a network; one that stays silent is no
// kitty terminal and gets modifyOtherKeys, as it would have without the query.
constexpr int ExtendedKeysWaitMs = 500;

std::atomic<bool> g_deviceOurs{false};  // curses modes are in force on the device
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handlers exchange it");
termios g_userModes{};     // the device's modes before start()
termios g_programModes{};  // our raw modes
char g_restoreBytes[256];  // written by handlers to give the device back
size_t g_restoreLength = 0;
char g_enterBytes[256];  // written to take it back after a stop
size_t g_enterLength = 0;
char g_lendBytes[256];  // a blank screen, the cursor at row 25, column 1
size_t g_lendLength = 0;
char g_leaveLentBytes[64];  // back to the user's screen from a lent blank one
size_t g_leaveLentLength = 0;
std::atomic<bool> g_lent{false};  // the device is lent to a child on our blank screen
int g_eventPipe[2] = {-1, -1};
rt::CursesTerminal* g_instance = nullptr;

constexpr char EventResize = 'W';
constexpr char EventContinue = 'C';

void writeAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void signalEvent(char event) {
  if (g_eventPipe[1] >= 0) {
    const int saved = errno;
    ssize_t ignored = write(g_eventPipe[1], &event, 1);
    (void)ignored;  // a full pipe already holds a wake-up
    errno = saved;
  }
}

// Gives the device back to the user's modes. Async-signal-safe; does nothing unless it is
// ours (while it is lent to a child only the blank screen it was lent on is left).
void restoreDevice() {
  if (g_lent.exchange(false)) writeAll(STDOUT_FILENO, g_leaveLentBytes, g_leaveLentLength);
  if (!g_deviceOurs.exchange(false)) return;
  writeAll(STDOUT_FILENO, g_restoreBytes, g_restoreLength);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_userModes);
}

void raiseDefault(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

// What each ending signal did before our handler was installed.
struct sigaction g_previous[NSIG];

bool isFault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL; }

// Crashes and requests to end: restore the device first, remove the temporary files no
// destructor will remove now, then hand the signal on as it came to whoever handled it
// before us (a sanitizer prints its report there), or let it do what it would have done by
// default.
void onEndingSignal(int sig, siginfo_t* info, void* context) {
  restoreDevice();
  rt::removeFilesAtSignal();
  const struct sigaction& before = g_previous[sig];
  sigaction(sig, &before, nullptr);
  if (before.sa_handler == SIG_DFL || before.sa_handler == SIG_IGN) {
    raiseDefault(sig);
    return;
  }
  // A fault raised by an instruction happens again when we return, now in the previous
  // handler with the real fault address and registers.
  if (isFault(sig) && info != nullptr && info->si_code > 0) return;
  if (before.sa_flags & SA_SIGINFO)
    before.sa_sigaction(sig, info, context);
  else
    before.sa_handler(sig);
  raiseDefault(sig);  // it came back: the program still ends
}

// A stop from outside (kill -TSTP): restore, stop, and when continued have the main flow
// take the device back and redraw.
void onStopSignal(int sig) {
  const int saved = errno;
  restoreDevice();
  raiseDefault(sig);
  // Running again: SIGCONT has arrived.
  struct sigaction again {};
  again.sa_handler = onStopSignal;
  sigemptyset(&again.sa_mask);
  again.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &again, nullptr);
  signalEvent(EventContinue);
  errno = saved;
}

void onContinue(int) { signalEvent(EventContinue); }
void onResize(int) { signalEvent(EventResize); }

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

// A runaway recursion ends in SIGSEGV with no stack left to run a handler on, so the ending
// signals run on a stack of their own (unless one is installed already, by a sanitizer say).
alignas(16) char g_signalStack[64 * 1024];

void installSignalStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
  stack_t own{};
  own.ss_sp = g_signalStack;
  own.ss_size = sizeof g_signalStack;
  sigaltstack(&own, nullptr);
}

void installHandlers() {
  installSignalStack();
  // Once per process, so that what was there before stays what the handlers hand on to.
  static bool ending = false;
  if (!ending) {
    ending = true;
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
      struct sigaction action {};
      action.sa_sigaction = onEndingSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
      sigaction(sig, &action, &g_previous[sig]);
    }
    // A request to end that was ignored when the program started (a job started with its
    // interrupts ignored, say) stays ignored.
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
      if (g_previous[sig].sa_handler == SIG_IGN) sigaction(sig, &g_previous[sig], nullptr);
    }
  }
  install(SIGTSTP, onStopSignal, SA_RESTART);
  install(SIGCONT, onContinue, SA_RESTART);
  install(SIGWINCH, onResize, SA_RESTART);
}

void restoreAtExit() {
  if (g_instance != nullptr) g_instance->stop();
}

// Appends a terminfo capability (absent ones add nothing).
void appendCapability(char* buffer, size_t& length, size_t size, const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  const size_t n = std::strlen(value);
  if (length + n >= size) return;
  std::memcpy(buffer + length, value, n);
  length += n;
}

void appendText(char* buffer, size_t& length, size_t size, const char* text) {
  const size_t n = std::strlen(text);
  if (length + n >= size) return;
  std::memcpy(buffer + length, text, n);
  length += n;
}

// The bytes the handlers and the lending write, for the extended keys switched on by
// `keysOn` and off by `keysOff`.
void prepareDeviceBytes(const char* placeCursor, const char* keysOff, const char* keysOn) {
  g_restoreLength = 0;
  appendText(g_restoreBytes, g_restoreLength, sizeof g_restoreBytes, keysOff);
  appendCapability(g_restoreBytes, g_restoreLength, sizeof g_restoreBytes, "sgr0");
  appendCapability(g_restoreBytes, g_restoreLength, sizeof g_restoreBytes, "cnorm");
  appendCapability(g_restoreBytes, g_restoreLength, sizeof g_restoreBytes, "rmcup");
  g_enterLength = 0;
  appendCapability(g_enterBytes, g_enterLength, sizeof g_enterBytes, "smcup");
  appendText(g_enterBytes, g_enterLength, sizeof g_enterBytes, keysOn);
  // A child starts on a blank screen of its own with the cursor on the bottom row, not on
  // the user's screen from before this program started.
  g_lendLength = 0;
  appendCapability(g_lendBytes, g_lendLength, sizeof g_lendBytes, "smcup");
  appendCapability(g_lendBytes, g_lendLength, sizeof g_lendBytes, "sgr0");
  appendCapability(g_lendBytes, g_lendLength, sizeof g_lendBytes, "clear");
  const char* placeCursor25 = tiparm(placeCursor, rt::Screen::Rows - 1, 0);
  if (placeCursor25 != nullptr) appendText(g_lendBytes, g_lendLength, sizeof g_lendBytes, placeCursor25);
  g_leaveLentLength = 0;
  appendCapability(g_leaveLentBytes, g_leaveLentLength, sizeof g_leaveLentBytes, "rmcup");
}

// Holds back every signal but those of a crash (a fault cannot wait, abort unblocks its own)
// while it lives; what came meanwhile is delivered when it ends.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigfillset(&held);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&held, sig);
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_{};
};

int escapeDelayFromEnvironment() {
  const char* value = std::getenv("ESCDELAY");
  if (value == nullptr || *value == '\0') return 25;
  char* end = nullptr;
  const long ms = std::strtol(value, &end, 10);
  if (*end != '\0' || ms < 0 || ms > 10000) return 25;
  return static_cast<int>(ms);
}

// PC colours count blue, green, red from bit 0; curses counts red, green, blue.
int toCursesColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

}  // namespace

namespace rt {

bool CursesTerminal::start(std::string& error) {
  if (started_) return true;
  if (g_instance != nullptr) {
    error = "the terminal is already in use";
    return false;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return false;
  }
  std::setlocale(LC_ALL, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  escDelayMs_ = escapeDelayFromEnvironment();
  if (tcgetattr(STDIN_FILENO, &g_userModes) != 0) {
    error = std::string("cannot read the terminal modes: ") + std::strerror(errno);
    return false;
  }
  if (pipe(g_eventPipe) != 0) {
    error = std::string("cannot make the event pipe: ") + std::strerror(errno);
    return false;
  }
  for (int fd : g_eventPipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // Ours are in place before curses starts, so curses installs none of its own.
  installHandlers();
  const auto refuse = [&](const char* why) {
    close(g_eventPipe[0]);
    close(g_eventPipe[1]);
    g_eventPipe[0] = g_eventPipe[1] = -1;
    const char* term = std::getenv("TERM");
    error = std::string("cannot start the terminal type '") + (term ? term : "") + "'" + why;
    return false;
  };
  SCREEN* device = newterm(nullptr, stdout, stdin);
  if (device == nullptr) return refuse("");
  // Without cursor addressing (TERM=dumb, say) the screen would come out as a stream of
  // garbage under raw keys: refuse, and give the device back as it was.
  const char* placeCursor = tigetstr("cup");
  if (placeCursor == nullptr || placeCursor == reinterpret_cast<const char*>(-1)) {
    endwin();
    delscreen(device);
    return refuse(": it cannot place the cursor");
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  typeahead(-1);  // we read the input ourselves; curses must not look at it
  if (has_colors()) start_color();

  // Raw input: every byte reaches us, nothing is translated, nothing raises a signal.
  termios modes{};
  tcgetattr(STDIN_FILENO, &modes);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  modes.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | IEXTEN);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
  g_programModes = modes;
  def_prog_mode();

  // From here a fault gives the device back, also while the terminal is asked which extended
  // keys it speaks (none is on yet). A request to end or to stop from outside waits until
  // the chosen protocol is on, to find the restore that switches it off.
  prepareDeviceBytes(placeCursor, "", "");
  g_deviceOurs = true;
  const SignalsHeld held;
  // Asked in raw modes, so that the answers are neither echoed nor held for a line end.
  const ExtendedKeys extended = askExtendedKeys();
  keysOn_ = extendedKeysOn(extended);
  keysOff_ = extendedKeysOff(extended);
  prepareDeviceBytes(placeCursor, keysOff_, keysOn_);

  refresh();
  writeAll(STDOUT_FILENO, keysOn_, std::strlen(keysOn_));
  g_instance = this;
  started_ = true;
  fullRedraw_ = true;
  // The hook first: what it lives in must outlast the exit handler registered after it.
  setExitHook([this] { stop(); });
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    std::atexit(restoreAtExit);
    atExitRegistered = true;
  }
  return true;
}

ExtendedKeys CursesTerminal::askExtendedKeys() {
  using Clock = std::chrono::steady_clock;
  writeAll(STDOUT_FILENO, ExtendedKeysQuery, sizeof ExtendedKeysQuery - 1);
  const auto deadline = Clock::now() + std::chrono::milliseconds(ExtendedKeysWaitMs);
  std::vector<TerminalReport> answers;
  for (;;) {
    // Keys typed meanwhile stay in the decoder for the first readKey.
    for (TerminalReport r; decoder_.takeReport(r);) answers.push_back(r);
    const ExtendedKeys chosen = chooseExtendedKeys(answers, false);
    if (chosen != ExtendedKeys::Undecided) return chosen;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(input.revents & POLLIN) || !readInput()) break;
  }
  return chooseExtendedKeys(answers, true);
}

void CursesTerminal::stop() {
  if (!started_) return;
  started_ = false;
  if (g_deviceOurs.exchange(false)) {
    writeAll(STDOUT_FILENO, keysOff_, std::strlen(keysOff_));
    curs_set(1);
    endwin();
  }
  // The handlers stay installed but find the device no longer ours: default actions.
  g_instance = nullptr;
  for (int& fd : g_eventPipe) {
    const int closing = fd;
    fd = -1;  // first, so that no handler writes to a number about to be reused
    if (closing >= 0) close(closing);
  }
  setExitHook(nullptr);
}

void CursesTerminal::suspend() {
  if (!started_ || suspended_) return;
  suspended_ = true;
  if (g_deviceOurs.exchange(false)) {
    writeAll(STDOUT_FILENO, keysOff_, std::strlen(keysOff_));
    curs_set(1);
    endwin();  // normal modes; this also goes back to the user's screen, so leave it again
    writeAll(STDOUT_FILENO, g_lendBytes, g_lendLength);
    g_lent = true;
  }
}

void CursesTerminal::resume() {
  if (!started_ || !suspended_) return;
  suspended_ = false;
  g_lent = false;  // the refresh below takes the screen over from the blank one
  reset_prog_mode();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_programModes);
  refresh();
  writeAll(STDOUT_FILENO, keysOn_, std::strlen(keysOn_));
  g_deviceOurs = true;
  decoder_ = KeyDecoder{};
  followDeviceSize();  // the child may have seen the terminal resized
  redraw();
}

void CursesTerminal::takeBackDevice() {
  if (!started_ || suspended_ || g_deviceOurs) return;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_programModes);
  writeAll(STDOUT_FILENO, g_enterBytes, g_enterLength);
  g_deviceOurs = true;
  decoder_ = KeyDecoder{};
  curs_set(1);  // the restore showed the cursor; tell curses so that hiding it takes effect
}

void CursesTerminal::handleEvents() {
  if (g_eventPipe[0] < 0) return;
  char events[64];
  bool resized = false, continued = false;
  ssize_t n;
  while ((n = read(g_eventPipe[0], events, sizeof events)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      resized = resized || events[i] == EventResize;
      continued = continued || events[i] == EventContinue;
    }
  }
  if (suspended_) return;
  if (continued) takeBackDevice();
  if (resized || continued) {
    followDeviceSize();
    redraw();
  }
}

void CursesTerminal::followDeviceSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS)) {
    resizeterm(size.ws_row, size.ws_col);
  }
}

void CursesTerminal::redraw() {
  fullRedraw_ = true;
  clearok(curscr, TRUE);
  draw(wanted_);
}

void CursesTerminal::present(const Screen& screen) {
  if (!started_) return;
  handleEvents();
  wanted_ = screen;
  if (suspended_) return;
  draw(wanted_);
}

short CursesTerminal::pairFor(int fg, int bg) {
  short& pair = pairs_[static_cast<size_t>(fg * 8 + bg)];
  if (pair == 0 && nextPair_ < COLOR_PAIRS) {
    pair = nextPair_++;
    init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
  }
  return pair;
}

void CursesTerminal::showSizeNotice() {
  erase();
  const std::vector<std::string> lines = sizeNoticeLines(COLS, LINES);
  for (size_t i = 0; i < lines.size(); ++i) mvaddstr(static_cast<int>(i), 0, lines[i].c_str());
  curs_set(0);
  refresh();
  showingNotice_ = true;
}

void CursesTerminal::draw(const Screen& screen) {
  if (LINES < Screen::Rows || COLS < Screen::Cols) {
    showSizeNotice();
    return;
  }
  if (showingNotice_ || fullRedraw_) {
    erase();  // whatever lies beyond our 80 x 25 corner stays blank
    showingNotice_ = false;
    fullRedraw_ = true;
  }
  const bool colours = has_colors();
  const bool sixteen = colours && COLORS >= 16;
  for (int row = 1; row <= Screen::Rows; ++row) {
    for (int col = 1; col <= Screen::Cols; ++col) {
      const Cell& cell = screen.at(row, col);
      if (!fullRedraw_ && shown_.at(row, col) == cell) continue;
      shown_.at(row, col) = cell;
      const int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
      attr_t attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
      short pair = 0;
      if (sixteen) {
        pair = pairFor(toCursesColour(fg & 7) | (fg & 8), toCursesColour(bg));
      } else if (colours) {
        pair = pairFor(toCursesColour(fg & 7), toCursesColour(bg));
        if (fg & 8) attrs |= A_BOLD;  // eight colours: bright shows as bold
      } else {
        if (bg != 0) attrs |= A_REVERSE;
        if (fg & 8) attrs |= A_BOLD;
      }
      if (utf8_) {
        char32_t glyph = cp437ToUnicode(cell.ch);
        wchar_t text[2] = {glyph == 0 ? L' ' : static_cast<wchar_t>(glyph), L'\0'};
        cchar_t c;
        setcchar(&c, text, attrs, pair, nullptr);
        mvadd_wch(row - 1, col - 1, &c);
      } else {
        const char ascii = cp437ToAscii(cell.ch);
        mvaddch(row - 1, col - 1,
                static_cast<chtype>(static_cast<unsigned char>(ascii == 0 ? ' ' : ascii)) | attrs |
                    static_cast<chtype>(COLOR_PAIR(pair)));
      }
    }
  }
  fullRedraw_ = false;
  if (screen.cursorVisible() && Screen::inside(screen.cursorRow(), screen.cursorCol())) {
    move(screen.cursorRow() - 1, screen.cursorCol() - 1);
    curs_set(1);
  } else {
    curs_set(0);
  }
  refresh();
}

bool CursesTerminal::readInput() {
  char bytes[256];
  const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
  if (n > 0) {
    decoder_.feed(std::string_view(bytes, static_cast<size_t>(n)));
    lastByte_ = std::chrono::steady_clock::now();
    // An answer that came after the start gave up waiting is of no use any more.
    if (started_) {
      for (TerminalReport r; decoder_.takeReport(r);) {}
    }
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

int CursesTerminal::readKey(int timeoutMs) {
  using std::chrono::milliseconds;
  using Clock = std::chrono::steady_clock;
  if (!started_) return key::CtrlEsc;
  const auto deadline = Clock::now() + milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  const auto quietSince = [this] { return lastByte_ + milliseconds(escDelayMs_); };
  for (;;) {
    handleEvents();
    // Keys typed while the notice hides the screen would act on what the user cannot see:
    // they are dropped.
    if (showingNotice_)
      decoder_ = KeyDecoder{};
    else if (int code = decoder_.take())
      return code;
    auto now = Clock::now();
    if (decoder_.pending() && now >= quietSince()) {
      decoder_.tick();  // the input went quiet: a lone Esc is a key of its own
      continue;
    }
    // Always one look at the input, even with no time to wait (a poll for type-ahead).
    long wait = -1;
    if (timeoutMs >= 0) wait = std::max(0L, static_cast<long>(std::chrono::ceil<milliseconds>(deadline - now).count()));
    if (decoder_.pending()) {
      const long quiet = static_cast<long>(std::chrono::ceil<milliseconds>(quietSince() - now).count());
      wait = wait < 0 ? quiet : std::min(wait, quiet);
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_eventPipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(wait));
    if (ready < 0) continue;  // a signal: its event, if any, is in the pipe
    if (fds[0].revents & POLLIN) {
      if (!readInput()) break;
      continue;
    }
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) break;
    now = Clock::now();
    const bool escapeDue = decoder_.pending() && now >= quietSince();
    if (ready == 0 && timeoutMs >= 0 && now >= deadline && !escapeDue) return 0;
  }
  // The terminal is gone (hang-up): nobody is left to answer, so the run ends.
  exitProgram(1);
}

void CursesTerminal::beep() {
  if (started_ && !suspended_) ::beep();
}

}  // namespace rt
