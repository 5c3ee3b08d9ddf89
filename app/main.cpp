// SUNDRY: the maintenance program. Only wiring lives here: the command line, the curses
// terminal for the run, then the main procedure. The program's own fatal paths end it
// through GODOS.
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/main_procedure.h"
#include "runtime/term/terminal.h"
#include "runtime/term/terminal_curses.h"

int main(int argc, char** argv) {
  // Answered before the terminal or the data directory is touched.
  switch (app::readCommandLine(argc, argv)) {
    case app::StartRequest::Run: break;
    case app::StartRequest::Help: std::fputs(app::usageText().c_str(), stdout); return 0;
    case app::StartRequest::Version: std::fputs(app::versionText().c_str(), stdout); return 0;
    case app::StartRequest::Wrong:
      std::fputs((app::commandLineError(argc, argv) + app::usageText()).c_str(), stderr);
      return 2;
  }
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
