/*
 * Turns a key script into a queue of key codes and plays it back through readKey, so a screen can
 * run with nobody typing. The parser cuts the script into quoted texts and bare tokens; texts are
 * converted character by character and tokens are looked up by name or rule. The constructor and
 * append both go through that parser and add to the same queue, which readKey drains from the
 * front. A script that does not parse, or a screen that keeps reading long after the queue is
 * empty, ends the process with a message showing the script and the last screen.
 */
#include "runtime/term/terminal_script.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/base/utf8.h"
#include "runtime/term/keys.h"

namespace rt {
namespace {

struct NamedKey {
  const char* name;
  int code;
};

// Key names of the script; Ctrl-, Alt- letters and F1..F10 are handled by rule below.
constexpr NamedKey NamedKeys[] = {
    {"Esc", key::Esc},
    {"Enter", key::Enter},
    {"Tab", key::Tab},
    {"Shift-Tab", key::ShiftTab},
    {"Backspace", key::Backspace},
    {"Space", ' '},
    {"Ins", key::Ins},
    {"Del", key::Del},
    {"Home", key::Home},
    {"End", key::End},
    {"Up", key::Up},
    {"Down", key::Down},
    {"Left", key::Left},
    {"Right", key::Right},
    {"PgUp", key::PgUp},
    {"PgDn", key::PgDn},
    {"Ctrl-PgUp", key::CtrlPgUp},
    {"Ctrl-PgDn", key::CtrlPgDn},
    {"Ctrl-Esc", key::CtrlEsc},
    {"Ctrl-Enter", key::CtrlEnter},
    {"Key260", key::EscAlias},
    {"Pause", ScriptTerminal::PauseToken},
};

// Folds only ASCII letters, so the result does not depend on the locale. Equal sizes are checked
// first because the loop indexes both views by the length of a.
bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool startsNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && sameNoCase(s.substr(0, prefix.size()), prefix);
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The code of one key-name token, or -2 when there is none.
int codeOfName(std::string_view token) {
  for (const NamedKey& k : NamedKeys) {
    if (sameNoCase(token, k.name)) return k.code;
  }
  // The exact size leaves room for one letter after the prefix: in "Ctrl-C" it is at index 5.
  // Longer names such as "Ctrl-PgUp" have already been matched in the table.
  if (token.size() == 6 && startsNoCase(token, "Ctrl-") && isLetter(token[5])) return key::ctrl(token[5]);
  if (token.size() == 5 && startsNoCase(token, "Alt-") && isLetter(token[4])) return key::alt(token[4]);
  if ((token.size() == 2 || token.size() == 3) && (token[0] == 'F' || token[0] == 'f')) {
    int n = 0;
    for (char c : token.substr(1)) {
      if (c < '0' || c > '9') return -2;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 10) return key::fn(n);
    return -2;
  }
  if (token.size() >= 2 && token[0] == '#') {
    int n = 0;
    for (char c : token.substr(1)) {
      // The test on n comes before the multiplication, so n never passes 655359 and a long run of
      // digits cannot overflow. Zero is refused below, and no number can yield PauseToken, which
      // is negative.
      if (c < '0' || c > '9' || n > 65535) return -2;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 65535) return n;
  }
  return -2;
}

// Appends the characters of quoted text (without its quotes, escapes already in place).
bool appendText(std::string_view text, std::vector<int>& keys, std::string& error) {
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = 0;
    if (!decodeUtf8(text, pos, c)) {
      error = "malformed UTF-8 in text";
      return false;
    }
    int byte = unicodeToCp437(c);
    // A control byte's glyph types that byte's own key, as on the real terminal.
    if (byte >= 1 && byte < key::FirstChar) {
      keys.push_back(key::controlChar(byte));
      continue;
    }
    // Codes from 1 up to FirstChar were handled above, so the lower test now catches only zero and
    // negatives. Characters converted before a refused one stay in keys.
    if (byte < key::FirstChar || byte > key::LastChar) {
      error = "character U+" + std::to_string(static_cast<unsigned long>(c)) +
              " cannot be typed (no code page 437 character key)";
      return false;
    }
    keys.push_back(byte);
  }
  return true;
}

}  // namespace

ScriptTerminal::ScriptTerminal(std::string_view script) {
  if (!script.empty()) append(script);
}

bool ScriptTerminal::parse(std::string_view script, std::vector<int>& keys, std::string& error) {
  size_t i = 0;
  while (i < script.size()) {
    char c = script[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '"') {
      std::string text;
      ++i;
      bool closed = false;
      while (i < script.size()) {
        char t = script[i++];
        if (t == '"') {
          closed = true;
          break;
        }
        // A backslash makes the next character literal, whichever it is, so \" does not close the
        // text and \n gives a plain n.
        if (t == '\\' && i < script.size()) t = script[i++];
        text.push_back(t);
      }
      if (!closed) {
        error = "unterminated text \"" + text;
        return false;
      }
      if (!appendText(text, keys, error)) return false;
      continue;
    }
    // A quote ends a bare token as a blank does: Esc"ab" gives Esc, a, b.
    size_t end = i;
    while (end < script.size() && script[end] != ' ' && script[end] != '\t' && script[end] != '\n' &&
           script[end] != '\r' && script[end] != '"') {
      ++end;
    }
    std::string_view token = script.substr(i, end - i);
    int code = codeOfName(token);
    if (code == -2) {
      error = "unknown key name '" + std::string(token) + "'";
      return false;
    }
    keys.push_back(code);
    i = end;
  }
  return true;
}

void ScriptTerminal::append(std::string_view script) {
  std::vector<int> keys;
  std::string error;
  if (!script_.empty()) script_ += ' ';
  // Recorded before parsing so that the failure message includes the piece that was refused.
  script_.append(script);
  if (!parse(script, keys, error)) failLoudly("bad key script: " + error);
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void ScriptTerminal::present(const Screen& screen) {
  ++presents_;
  last_ = screen;
}

int ScriptTerminal::readKey(int timeoutMs) {
  for (;;) {
    if (keys_.empty()) {
      if (timeoutMs == 0) return 0;  // a poll: nobody is typing any more
      // The count runs over the terminal's whole life; append does not reset it. Answers 1 to 200
      // return Ctrl-Esc and the next such read aborts.
      if (++extraKeys_ > ExtraKeyLimit) {
        failLoudly("the script ran out and " + std::to_string(ExtraKeyLimit) +
                   " further Ctrl-Esc keys did not end the screen");
      }
      return key::CtrlEsc;
    }
    int code = keys_.front();
    keys_.pop_front();
    if (code != PauseToken) return code;
    // The pause is already off the queue here, so it counts once either way. With a negative
    // time-out the loop goes on to the next code, or to the empty-queue case if the pause was
    // last.
    if (timeoutMs >= 0) return 0;
  }
}

std::string ScriptTerminal::dump() const { return dumpScreen(last_); }

void ScriptTerminal::failLoudly(const std::string& why) const {
  std::fprintf(stderr, "\nScriptTerminal: %s\n  script: %s\n  last screen:\n%s\n", why.c_str(), script_.c_str(),
               dump().c_str());
  // Flushed by hand because abort need not flush open streams.
  std::fflush(stderr);
  std::abort();
}

std::string dumpScreen(const Screen& screen) {
  std::string out;
  char number[16];
  for (int row = 1; row <= Screen::Rows; ++row) {
    // The padded number keeps the rows aligned, " 9|" above "10|", and the closing bar makes
    // trailing blanks visible.
    std::snprintf(number, sizeof number, "%2d|", row);
    out += number;
    out += screen.rowText(row);
    out += "|\n";
  }
  out += "cursor: row " + std::to_string(screen.cursorRow()) + ", column " + std::to_string(screen.cursorCol()) +
         (screen.cursorVisible() ? " (shown)" : " (hidden)") + "\n";
  return out;
}

}  // namespace rt
