// The script terminal: the terminal of headless tests. Keys come from a compact script; every
// present() is recorded (a copy of the last screen), as are beeps and suspend/resume calls.
// Lives as long as the test that made it. A bad script or a screen that never lets go fails
// the test at once (abort with a message naming the script); nothing else can fail.
#pragma once
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"

namespace rt {

// Script syntax: tokens separated by blanks.
//   key names   Esc Enter Tab Shift-Tab Backspace Space Ins Del Home End Up Down Left Right
//               PgUp PgDn Ctrl-PgUp Ctrl-PgDn Ctrl-Esc Ctrl-Enter F1..F10 Ctrl-A..Ctrl-Z
//               Alt-A..Alt-Z Key260 (the spare Esc key), #<code> for any code (case ignored)
//   "text"      typed character by character (UTF-8, mapped to code page 437, a control
//               byte's glyph to that byte's own key; \" and \\)
//   Pause       no key is waiting right now: readKey(0) or a read with a time-out answers 0
//               once (a time-out tick for the idle procedure); a read without limit skips it
// When the script is used up every read that would wait answers Ctrl-Esc, so any screen can
// be left; after 200 such answers the test is aborted, so a screen that never leaves cannot
// hang it. A poll (time-out 0) then answers 0: no key is waiting.
class ScriptTerminal final : public Terminal {
 public:
  static constexpr int PauseToken = -1;  // a Pause in the parsed script
  static constexpr int ExtraKeyLimit = 200;

  explicit ScriptTerminal(std::string_view script = "");

  // Parses a script into key codes (PauseToken for Pause). False on a bad token, with
  // `error` naming it; `keys` then holds the tokens before it.
  [[nodiscard]] static bool parse(std::string_view script, std::vector<int>& keys, std::string& error);

  // Appends keys while a test runs (aborts on a bad script).
  void append(std::string_view script);
  // Keys (and pauses) not yet read.
  size_t pending() const { return keys_.size(); }
  // Ctrl-Esc answers given after the script ran out (polls not counted).
  int extraKeys() const { return extraKeys_; }

  void present(const Screen& screen) override;
  int readKey(int timeoutMs) override;
  void beep() override { ++beeps_; }
  void suspend() override { ++suspends_; }
  void resume() override { ++resumes_; }

  int presents() const { return presents_; }
  int beeps() const { return beeps_; }
  int suspends() const { return suspends_; }
  int resumes() const { return resumes_; }
  // The screen as last presented (blank before the first present).
  const Screen& lastScreen() const { return last_; }
  // Attribute and character of a cell of the last presented screen (1-based).
  uint8_t attrAt(int row, int col) const { return last_.at(row, col).attr; }
  uint8_t charAt(int row, int col) const { return last_.at(row, col).ch; }
  // Text of the last presented screen, rows numbered, then the cursor: for failure messages.
  std::string dump() const;

 private:
  [[noreturn]] void failLoudly(const std::string& why) const;

  std::string script_;  // everything given, for messages
  std::deque<int> keys_;
  int extraKeys_ = 0;
  int presents_ = 0, beeps_ = 0, suspends_ = 0, resumes_ = 0;
  Screen last_;
};

// A readable dump of any screen: 25 numbered rows of text and the cursor.
std::string dumpScreen(const Screen& screen);

}  // namespace rt
