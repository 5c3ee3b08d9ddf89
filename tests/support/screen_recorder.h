// The screen recorder: the script terminal (keys from a script, terminal_script.h) with a
// record of what was shown. It keeps the screen that stood while each key was read (screens
// per key), every presented frame in order, and runs actions just before chosen keys are
// handed over (another station's work between a screen's read and its save). The test owns
// it and installs it with rt::setTerminal for as long as the procedure under test runs.
// Nothing here fails; a bad script aborts the test as the script terminal does.
#pragma once
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"
#include "runtime/term/terminal_script.h"

namespace support {

class ScreenRecorder final : public rt::Terminal {
 public:
  explicit ScreenRecorder(std::string_view script = "") : script_(script) {}

  void present(const rt::Screen& s) override;
  // A key from the script. A read that answers a key (not a poll or a Pause that answered 0)
  // counts as key n = 1, 2, ...: the screen last presented is kept as screenAtKey(n), then
  // the actions given for n run, in the order they were given, before the key is handed over.
  int readKey(int timeoutMs) override;
  void beep() override { script_.beep(); }
  void suspend() override { script_.suspend(); }
  void resume() override { script_.resume(); }

  // Runs `action` just before key `n` (1-based) is handed over; several may be given, for one
  // key or for several. The action's error state (errors.h) is not left behind: the program
  // sees the error code and text it had before the action ran. Actions for keys the script
  // never reaches do not run.
  void beforeKey(size_t n, std::function<void()> action);

  // The number of keys in a script, Pauses not counted (a Pause answers no key).
  static size_t keyCount(std::string_view script);

  rt::ScriptTerminal& script() { return script_; }
  const rt::ScriptTerminal& script() const { return script_; }
  // The screen as last presented, and the beeps so far.
  const rt::Screen& last() const { return script_.lastScreen(); }
  int beeps() const { return script_.beeps(); }
  // The screens shown while key 1, 2, ... was read, one a key in order.
  const std::vector<rt::Screen>& screens() const { return screens_; }
  // The screen shown while key n (1-based) was read; n beyond the keys read is a test error
  // (std::out_of_range, which GoogleTest reports as a failure).
  const rt::Screen& screenAtKey(size_t n) const { return screens_.at(n - 1); }
  size_t keysRead() const { return screens_.size(); }

  // Every frame presented, in order (a copy each).
  std::vector<rt::Screen> frames;
  // Called after each present, with the frame: to look at the files while a procedure runs,
  // or to echo the screen from a death test's child.
  std::function<void(const rt::Screen&)> onPresent;

 private:
  rt::ScriptTerminal script_;
  std::vector<rt::Screen> screens_;
  std::vector<std::pair<size_t, std::function<void()>>> actions_;
};

}  // namespace support
