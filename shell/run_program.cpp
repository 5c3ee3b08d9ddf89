#include "shell/run_program.h"

#include "runtime/term/program.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/window.h"
#include "shell/open_files.h"

void G_RUNPROC(const std::string& name) {
  rt::Window blank(25, 80, 1, 1, 0x07);
  blank.setCursor(25, 1);
  rt::present();
  // The sibling program opens the same files; in single-user mode they are held
  // exclusively, so they are let go while it runs. G_OPENFILES opens them again.
  shell::closeDataFiles();
  (void)rt::runProgram(name);
  G_OPENFILES();
}
