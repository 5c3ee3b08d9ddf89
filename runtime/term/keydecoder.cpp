#include "runtime/term/keydecoder.h"

#include <vector>

#include "runtime/term/keys.h"
#include "runtime/term/screen.h"

namespace rt {
namespace {

constexpr uint8_t EscByte = 0x1B;
// Longer parameter strings than this come from no key; such a sequence is swallowed.
constexpr size_t MaxParams = 32;

bool isLetter(long c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Parameters of a CSI sequence: numbers separated by ';'. Each may carry ':' sub-parameters
// (the kitty protocol's alternate keys and event types), of which only the first counts.
// Missing numbers are -1.
std::vector<long> splitParams(const std::string& text) {
  std::vector<long> out;
  long value = -1;
  bool inSub = false;
  for (char c : text) {
    if (c == ';') {
      out.push_back(value);
      value = -1;
      inSub = false;
    } else if (c == ':') {
      inSub = true;
    } else if (c >= '0' && c <= '9' && !inSub) {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 0x10FFFF) value = 0x10FFFF + 1;  // out of every table, without overflow
    }
  }
  out.push_back(value);
  return out;
}

long param(const std::vector<long>& p, size_t i, long fallback) { return i < p.size() && p[i] >= 0 ? p[i] : fallback; }

bool hasCtrl(long modifiers) { return modifiers >= 1 && ((modifiers - 1) & 4) != 0; }

// The keys of the VT-style "CSI n ~" sequences (also rxvt's "CSI n ^" and "CSI n @" with
// Ctrl). Modifiers other than Ctrl on PgUp/PgDn leave the key itself.
int tildeKey(long n, bool ctrl) {
  switch (n) {
    case 1:
    case 7: return key::Home;
    case 2: return key::Ins;
    case 3: return key::Del;
    case 4:
    case 8: return key::End;
    case 5: return ctrl ? key::CtrlPgUp : key::PgUp;
    case 6: return ctrl ? key::CtrlPgDn : key::PgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return key::fn(static_cast<int>(n - 10));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return key::fn(static_cast<int>(n - 11));
    default: return 0;
  }
}

// The key of a typed character's code page 437 byte: the character, a control byte's own
// key when the glyph of one was typed, or 0 (no key) for a character the code page lacks.
int characterKey(int byte) {
  if (key::isCharacter(byte)) return byte;
  if (byte >= 1 && byte <= 31) return key::controlChar(byte);
  return 0;
}

// The answers to the terminal queries: '?', then digits and ';' only, then 'u' or 'c'.
bool isAnswer(const std::string& params, char final, char wanted) {
  if (final != wanted || params.empty() || params[0] != '?') return false;
  for (size_t i = 1; i < params.size(); ++i) {
    if ((params[i] < '0' || params[i] > '9') && params[i] != ';') return false;
  }
  return true;
}

}  // namespace

int modifiedKey(long codepoint, long modifiers) {
  const long bits = modifiers >= 1 ? modifiers - 1 : 0;
  const bool shift = (bits & 1) != 0, alt = (bits & 2) != 0, ctrl = (bits & 4) != 0;
  switch (codepoint) {
    case 13: return ctrl ? key::CtrlEnter : key::Enter;
    case 27: return ctrl ? key::CtrlEsc : key::Esc;
    case 9: return shift ? key::ShiftTab : key::Tab;
    case 8:
    case 127: return key::Backspace;
    default: break;
  }
  if (isLetter(codepoint)) {
    const char letter = static_cast<char>(codepoint);
    if (ctrl) return key::ctrl(letter);
    if (alt) return key::alt(letter);
    if (shift && letter >= 'a' && letter <= 'z') return letter - 'a' + 'A';
    return letter;
  }
  if (ctrl || alt || codepoint < 32 || codepoint > 0x10FFFF) return 0;
  // The private-use plane carries the kitty protocol's own keys (Caps Lock, keypad, media).
  if (codepoint >= 0xE000 && codepoint <= 0xF8FF) return 0;
  const int byte = unicodeToCp437(static_cast<char32_t>(codepoint));
  return characterKey(byte);
}

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) feed(static_cast<uint8_t>(c));
}

void KeyDecoder::feed(uint8_t byte) {
  switch (state_) {
    case State::Ground: ground(byte); break;
    case State::Utf8:
      if ((byte & 0xC0) == 0x80) {
        utf8Char_ = (utf8Char_ << 6) | (byte & 0x3Fu);
        if (--utf8Left_ == 0) {
          state_ = State::Ground;
          const char32_t c = utf8Char_;
          if (c >= utf8Min_ && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
            const int code = characterKey(unicodeToCp437(c));
            if (code != 0) emit(code);
          }
        }
      } else {
        state_ = State::Ground;  // a broken character is dropped; the byte starts afresh
        ground(byte);
      }
      break;
    case State::Esc: escape(byte); break;
    case State::Csi: csi(byte); break;
    case State::Ss3: ss3(byte); break;
    case State::LinuxFn:
      state_ = State::Ground;
      if (byte >= 'A' && byte <= 'E') {
        emit(key::fn(byte - 'A' + 1));
      } else if (byte == EscByte) {
        state_ = State::Esc;
      } else if (byte < 0x40 || byte > 0x7E) {
        ground(byte);
      }
      break;
  }
}

void KeyDecoder::ground(uint8_t byte) {
  if (byte == EscByte) {
    state_ = State::Esc;
  } else if (byte == '\r' || byte == '\n') {
    emit(key::Enter);
  } else if (byte == '\t') {
    emit(key::Tab);
  } else if (byte == 0x7F || byte == 0x08) {
    emit(key::Backspace);
  } else if (byte >= 1 && byte <= 26) {
    emit(key::ctrl(static_cast<char>('A' + byte - 1)));
  } else if (byte >= 0x20 && byte < 0x7F) {
    emit(byte);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    state_ = State::Utf8;
    utf8Left_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    utf8Min_ = byte < 0xE0 ? 0x80 : byte < 0xF0 ? 0x800 : 0x10000;
    utf8Char_ = byte & (byte < 0xE0 ? 0x1Fu : byte < 0xF0 ? 0x0Fu : 0x07u);
  }
  // NUL, the Ctrl keys without letters (28-31), stray continuation and invalid lead bytes
  // have no key code.
}

void KeyDecoder::escape(uint8_t byte) {
  params_.clear();
  overlong_ = false;
  if (byte == '[') {
    state_ = State::Csi;
  } else if (byte == 'O') {
    state_ = State::Ss3;
  } else if (byte == EscByte) {
    emit(key::Esc);  // Esc pressed twice in quick succession; the second one waits its turn
  } else if (isLetter(byte)) {
    state_ = State::Ground;
    emit(key::alt(static_cast<char>(byte)));
  } else if (byte >= 0x20 && byte <= 0x7F) {
    state_ = State::Ground;  // Alt with a key that has no Alt code
  } else {
    state_ = State::Ground;
    emit(key::Esc);
    ground(byte);
  }
}

void KeyDecoder::csi(uint8_t byte) {
  const bool privateMarker = !params_.empty() && params_[0] >= '<' && params_[0] <= '?';
  if (params_.empty() && byte == '[') {
    state_ = State::LinuxFn;
  } else if (byte == '$' && !privateMarker) {
    state_ = State::Ground;  // rxvt's Shift forms end in '$'
    if (!overlong_) dispatchCsi('$');
  } else if (byte >= 0x20 && byte <= 0x3F) {
    if (params_.size() < MaxParams)
      params_.push_back(static_cast<char>(byte));
    else
      overlong_ = true;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::Ground;
    if (!overlong_) dispatchCsi(static_cast<char>(byte));
  } else if (byte == EscByte) {
    state_ = State::Esc;  // the sequence was cut off; a new one starts
  } else {
    state_ = State::Ground;
    ground(byte);
  }
}

void KeyDecoder::ss3(uint8_t byte) {
  if (byte >= 0x30 && byte <= 0x3F) {
    if (params_.size() < MaxParams)
      params_.push_back(static_cast<char>(byte));
    else
      overlong_ = true;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::Ground;
    if (!overlong_) dispatchSs3(static_cast<char>(byte));
  } else {
    if (params_.empty()) emit(key::alt('O'));
    state_ = State::Ground;
    if (byte == EscByte)
      state_ = State::Esc;
    else
      ground(byte);
  }
}

void KeyDecoder::dispatchCsi(char final) {
  if (isAnswer(params_, final, 'u')) reports_.push_back(TerminalReport::KittyKeyboardFlags);
  if (isAnswer(params_, final, 'c')) reports_.push_back(TerminalReport::DeviceAttributes);
  if (!params_.empty() && params_[0] >= '<' && params_[0] <= '?') return;  // reports, mouse
  for (char c : params_) {
    if (c >= 0x20 && c <= 0x2F) return;  // intermediate bytes: no key sends these
  }
  const std::vector<long> p = splitParams(params_);
  const long modifiers = param(p, 1, 1);
  switch (final) {
    case '~':
      if (param(p, 0, 0) == 27) {
        emit(modifiedKey(param(p, 2, 0), modifiers));  // xterm modifyOtherKeys
      } else {
        emit(tildeKey(param(p, 0, 0), hasCtrl(modifiers)));
      }
      return;
    case '^':
    case '@': emit(tildeKey(param(p, 0, 0), true)); return;          // rxvt Ctrl forms
    case '$': emit(tildeKey(param(p, 0, 0), false)); return;         // rxvt Shift forms
    case 'u': emit(modifiedKey(param(p, 0, 0), modifiers)); return;  // CSI-u / kitty
    case 'A':
    case 'a': emit(key::Up); return;
    case 'B':
    case 'b': emit(key::Down); return;
    case 'C':
    case 'c': emit(key::Right); return;
    case 'D':
    case 'd': emit(key::Left); return;
    case 'H': emit(key::Home); return;
    case 'F': emit(key::End); return;
    case 'Z': emit(key::ShiftTab); return;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': emit(key::fn(final - 'P' + 1)); return;
    default: return;
  }
}

void KeyDecoder::dispatchSs3(char final) {
  switch (final) {
    case 'A':
    case 'a': emit(key::Up); return;
    case 'B':
    case 'b': emit(key::Down); return;
    case 'C':
    case 'c': emit(key::Right); return;
    case 'D':
    case 'd': emit(key::Left); return;
    case 'H': emit(key::Home); return;
    case 'F': emit(key::End); return;
    case 'M': emit(key::Enter); return;  // keypad Enter
    case 'P':
    case 'Q':
    case 'R':
    case 'S': emit(key::fn(final - 'P' + 1)); return;
    default: break;
  }
  // The keypad in application mode.
  if (final >= 'p' && final <= 'y') {
    emit('0' + (final - 'p'));
    return;
  }
  switch (final) {
    case 'j': emit('*'); return;
    case 'k': emit('+'); return;
    case 'l': emit(','); return;
    case 'm': emit('-'); return;
    case 'n': emit('.'); return;
    case 'o': emit('/'); return;
    case 'X': emit('='); return;
    default: return;
  }
}

void KeyDecoder::tick() {
  if (state_ == State::Esc) emit(key::Esc);
  if (state_ == State::Ss3 && params_.empty()) emit(key::alt('O'));
  // Anything else unfinished is dropped: it cannot be completed into a key any more.
  state_ = State::Ground;
}

bool KeyDecoder::takeReport(TerminalReport& report) {
  if (reports_.empty()) return false;
  report = reports_.front();
  reports_.pop_front();
  return true;
}

int KeyDecoder::take() {
  if (out_.empty()) return 0;
  const int code = out_.front();
  out_.pop_front();
  return code;
}

}  // namespace rt
