#include "runtime/ui/keyboard.h"

#include <chrono>
#include <deque>
#include <set>
#include <unordered_map>
#include <utility>

#include "runtime/term/keys.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/help.h"
#include "runtime/ui/window.h"

namespace rt {
namespace {

using Clock = std::chrono::steady_clock;

// How often a polling peekKey shows the screen: often enough for a progress line to look
// live, seldom enough that a tight loop does not spend its time presenting.
constexpr auto PeekPresentInterval = std::chrono::milliseconds(40);

struct KeyboardState {
  std::deque<int> typeAhead;           // keys already aliased, front first
  std::unordered_map<int, int> alias;  // from -> to; a key aliased to itself is erased
  std::set<int> alerts;
  int keyCode = 0;
  std::function<void()> idle;
  int idleIntervalMs = 1000;
  Clock::time_point lastIdle = Clock::now();
  Clock::time_point lastPeekPresent{};
};

KeyboardState& state() {
  static KeyboardState s;
  return s;
}

// Reads one key from the terminal, calling the idle procedure whenever its interval passes
// without a key. The terminal sleeps in its read, so waiting costs no processor time.
int readFromTerminal() {
  KeyboardState& s = state();
  for (;;) {
    if (!s.idle) {
      int code = terminal().readKey(-1);
      if (code != 0) return aliased(code);
      continue;
    }
    auto due = s.lastIdle + std::chrono::milliseconds(s.idleIntervalMs);
    auto now = Clock::now();
    auto left = due > now ? std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() : 0;
    int code = terminal().readKey(static_cast<int>(left));
    if (code != 0) return aliased(code);
    s.lastIdle = Clock::now();
    // Copied first: the idle procedure may replace itself (setIdle) while it runs.
    auto procedure = s.idle;
    procedure();
    present();
  }
}

int takeKey() {
  KeyboardState& s = state();
  if (!s.typeAhead.empty()) {
    int code = s.typeAhead.front();
    s.typeAhead.pop_front();
    return code;
  }
  present();
  return readFromTerminal();
}

}  // namespace

int nextKey() { return takeKey(); }

int waitKey() {
  for (;;) {
    int code = takeKey();
    if (code == key::F1) {
      showHelp(Window::currentHelp());
      continue;
    }
    state().keyCode = code;
    return code;
  }
}

int peekKey() {
  KeyboardState& s = state();
  for (;;) {
    if (!s.typeAhead.empty()) {
      if (s.typeAhead.front() != key::F1) return s.typeAhead.front();
      // F1 asks for help wherever it is pressed; it is never a key for the caller to see.
      s.typeAhead.pop_front();
      showHelp(Window::currentHelp());
      continue;
    }
    auto now = Clock::now();
    if (now - s.lastPeekPresent >= PeekPresentInterval) {
      s.lastPeekPresent = now;
      present();
    }
    int code = terminal().readKey(0);
    if (code == 0) return 0;
    s.typeAhead.push_back(aliased(code));
  }
}

void pushKey(int code) { state().typeAhead.push_front(code); }

void aliasKey(int from, int to) {
  auto& alias = state().alias;
  if (from == to) {
    alias.erase(from);
  } else {
    alias[from] = to;
  }
}

int aliased(int code) {
  const auto& alias = state().alias;
  auto it = alias.find(code);
  return it == alias.end() ? code : it->second;
}

void alertKey(int code) { state().alerts.insert(code); }
void clearAlerts() { state().alerts.clear(); }
bool isAlerted(int code) { return state().alerts.count(code) != 0; }

int keyCode() { return state().keyCode; }
void setKeyCode(int code) { state().keyCode = code; }
int* keyCodeLocation() { return &state().keyCode; }

void setIdle(std::function<void()> procedure, int intervalMs) {
  KeyboardState& s = state();
  s.idle = std::move(procedure);
  s.idleIntervalMs = intervalMs > 0 ? intervalMs : 1;
  s.lastIdle = Clock::now();
}

void resetKeyboard() { state() = KeyboardState{}; }

}  // namespace rt
