#include "runtime/term/terminal.h"

#include "runtime/term/keys.h"

namespace rt {
namespace {

// Stands in until a terminal is set: shows nothing and answers every read that would wait
// with Ctrl-Esc, so a screen started without a terminal leaves at once instead of waiting
// forever; a poll finds no key.
class DetachedTerminal final : public Terminal {
 public:
  void present(const Screen&) override {}
  int readKey(int timeoutMs) override { return timeoutMs == 0 ? 0 : key::CtrlEsc; }
  void beep() override {}
  void suspend() override {}
  void resume() override {}
};

DetachedTerminal g_detached;
Terminal* g_terminal = nullptr;

}  // namespace

void setTerminal(Terminal* terminal) { g_terminal = terminal; }

Terminal& terminal() { return g_terminal != nullptr ? *g_terminal : g_detached; }

void present() { terminal().present(screen()); }

void beep() { terminal().beep(); }

}  // namespace rt
