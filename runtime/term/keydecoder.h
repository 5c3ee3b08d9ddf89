// The key decoder: turns the bytes a terminal sends into key codes (rt::key). Pure: it reads
// no file descriptor and no clock; the caller feeds bytes and, after the escape delay with
// no byte, a time-out tick. Sequences it does not know are swallowed whole, never typed.
// One decoder per terminal, for its lifetime; nothing in it can fail.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace rt {

// Answers of the terminal to a query (not keys): the kitty keyboard protocol's flags
// (CSI ? flags u) and the primary device attributes (CSI ? attributes c).
enum class TerminalReport { KittyKeyboardFlags, DeviceAttributes };

class KeyDecoder {
 public:
  // Feeds bytes as they came from the terminal; sequences may be split across calls.
  void feed(std::string_view bytes);
  void feed(uint8_t byte);
  // The input has been quiet for the escape delay: a lone ESC becomes Esc, ESC O becomes
  // Alt-O, and any other unfinished sequence is dropped.
  void tick();
  // True while bytes are held back waiting for more (the caller should tick after the delay).
  bool pending() const { return state_ != State::Ground; }
  // The next decoded key code, or 0 when none is ready.
  [[nodiscard]] int take();
  bool ready() const { return !out_.empty(); }
  // The next terminal answer decoded, in the order they came (they yield no key); false when
  // there is none. Answers pile up until taken: a caller that asked nothing drops them.
  [[nodiscard]] bool takeReport(TerminalReport& report);

 private:
  enum class State { Ground, Utf8, Esc, Csi, Ss3, LinuxFn };

  void ground(uint8_t byte);
  void escape(uint8_t byte);
  void csi(uint8_t byte);
  void ss3(uint8_t byte);
  void dispatchCsi(char final);
  void dispatchSs3(char final);
  void emit(int code) {
    if (code != 0) out_.push_back(code);
  }

  State state_ = State::Ground;
  std::string params_;     // parameter and intermediate bytes of the sequence being read
  bool overlong_ = false;  // the sequence outgrew params_: swallowed when it ends
  char32_t utf8Char_ = 0;
  int utf8Left_ = 0;      // continuation bytes still expected
  char32_t utf8Min_ = 0;  // smallest value the sequence may encode (no overlong forms)
  std::deque<int> out_;
  std::deque<TerminalReport> reports_;
};

// The key code of a key reported with modifiers by the extended keyboard protocols (xterm's
// modifyOtherKeys CSI 27;mod;code~ and the CSI code;mod u form): `codepoint` is the key's
// Unicode value, `modifiers` the protocol's 1 + bits (1 Shift, 2 Alt, 4 Ctrl). 0 when the
// combination has no key code.
int modifiedKey(long codepoint, long modifiers);

}  // namespace rt
