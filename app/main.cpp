// SUNDRY: the maintenance program. Only wiring lives here: the curses terminal for the run,
// then the main procedure. The program's own fatal paths end it through GODOS.
#include <cstdio>
#include <string>

#include "runtime/term/terminal.h"
#include "runtime/term/terminal_curses.h"
#include "app/main_procedure.h"

int main() {
  rt::CursesTerminal terminal;
  std::string error;
  if (!terminal.start(error)) {
    std::fprintf(stderr, "SUNDRY: %s\n", error.c_str());
    return 1;
  }
  rt::setTerminal(&terminal);
  SUNDRY();
  rt::setTerminal(nullptr);
  terminal.stop();
  return 0;
}
