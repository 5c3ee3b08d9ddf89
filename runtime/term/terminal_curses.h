// The curses terminal: shows the screen on the user's terminal through ncursesw and reads
// keys as raw bytes through the key decoder. One per run: start() takes the device over and
// every way out gives it back (stop(), the destructor, exitProgram, exit, fatal signals and
// a stop signal from outside). Start failures are reported; nothing later can fail.
#pragma once
#include <array>
#include <chrono>
#include <string>

#include "runtime/term/extended_keys.h"
#include "runtime/term/keydecoder.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"

namespace rt {

class CursesTerminal final : public Terminal {
 public:
  CursesTerminal() = default;
  ~CursesTerminal() override { stop(); }
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  // Takes over standard input and output: curses output, raw input (Ctrl-C, Ctrl-Z, Ctrl-S
  // and Ctrl-Q come in as keys), the extended key protocol switched on (the kitty protocol
  // when the terminal answers its query, else modifyOtherKeys; extended_keys.h; start waits
  // up to half a second for the answers, keys typed meanwhile are kept, and a signal to end
  // or stop that comes meanwhile acts when the start is done), signal handlers that restore
  // the device, and rt::setExitHook set to stop(). False with `error` set when
  // they are not a terminal or curses cannot start on it; the device is then untouched.
  // Only one curses terminal may be started in a process.
  [[nodiscard]] bool start(std::string& error);
  // Gives the device back as it was before start(). Safe to call more than once.
  void stop();

  void present(const Screen& screen) override;
  int readKey(int timeoutMs) override;
  void beep() override;
  void suspend() override;
  void resume() override;

 private:
  void handleEvents();      // resize and continue-after-stop, signalled through a pipe
  void takeBackDevice();    // after a stop signal gave it away
  void followDeviceSize();  // tells curses the device's size when it has changed
  void redraw();            // the whole last screen again
  void draw(const Screen& screen);
  void showSizeNotice();
  ExtendedKeys askExtendedKeys();  // sends the query and waits a while for the answers
  short pairFor(int fg, int bg);
  [[nodiscard]] bool readInput();  // false when the terminal is gone

  bool started_ = false;
  bool suspended_ = false;
  bool utf8_ = false;
  bool fullRedraw_ = true;
  bool showingNotice_ = false;
  int escDelayMs_ = 25;
  const char* keysOn_ = "";  // the chosen extended keys protocol's switches
  const char* keysOff_ = "";
  std::chrono::steady_clock::time_point lastByte_{};
  KeyDecoder decoder_;
  Screen wanted_;                      // the screen last presented
  Screen shown_;                       // what the device shows (valid unless fullRedraw_)
  std::array<short, 16 * 8> pairs_{};  // curses pair of each curses fg/bg, 0 when not made yet
  short nextPair_ = 1;
};

}  // namespace rt
