#include "shell/run_program.h"

#include <filesystem>
#include <system_error>

#include "runtime/term/program.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"
#include "shell/open_files.h"
#include "shell/prompts.h"

namespace {

// What the operator is told about a program that could not be started.
std::string notRunNotice(const std::string& name) {
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) return name + " was not found in the data directory";
  return name + " could not be started";
}

}  // namespace

void G_RUNPROC(const std::string& name) {
  int ran = -1;
  {
    rt::Window blank(25, 80, 1, 1, rt::palette::Plain);
    blank.setCursor(25, 1);
    rt::present();
    // The sibling program opens the same files; in single-user mode they are held
    // exclusively, so they are let go while it runs. G_OPENFILES opens them again.
    shell::closeDataFiles();
    ran = rt::runProgram(name);
    G_OPENFILES();
  }
  // How a program ended is its own affair, but one that never started would leave the
  // operator with a blank screen and the menu back, and no word of why.
  if (ran < 0) PAUSEMSG_(notRunNotice(name), "C", 1);
}
