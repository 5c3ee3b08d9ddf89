// The terminal interface: shows the screen, delivers key codes, beeps, and hands the real
// terminal over to a child program. Two implementations: the curses terminal for people
// (terminal_curses.h) and the script terminal for tests (terminal_script.h).
#pragma once
#include "runtime/term/screen.h"

namespace rt {

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Shows the screen's cells and cursor (only changed cells need to reach the device).
  virtual void present(const Screen& screen) = 0;
  // The next key code (rt::key), waiting at most timeoutMs milliseconds (-1: no limit).
  // Returns 0 when no key came in time. Never busy-waits.
  virtual int readKey(int timeoutMs) = 0;
  virtual void beep() = 0;
  // Gives the device to a child program (normal terminal modes) and takes it back.
  virtual void suspend() = 0;
  virtual void resume() = 0;
};

// The terminal of the run. Set once at start (tests set a script terminal); not owned.
// Until one is set (or after setTerminal(nullptr)) a detached terminal stands in: it shows
// nothing, answers every read that may wait with Ctrl-Esc (so any screen leaves at once)
// and a poll (time-out 0) with 0.
void setTerminal(Terminal* terminal);
Terminal& terminal();
// Shows the screen on the terminal now.
void present();
void beep();

}  // namespace rt
