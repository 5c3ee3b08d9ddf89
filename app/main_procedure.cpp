#include "app/main_procedure.h"

#include "app/main_menu.h"
#include "process/tag_set.h"
#include "runtime/term/keys.h"
#include "runtime/term/program.h"
#include "runtime/term/screen.h"
#include "runtime/ui/help.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/palette.h"
#include "shell/clock_proc.h"
#include "shell/dos_services.h"
#include "shell/extra_keys.h"
#include "shell/globals.h"
#include "shell/open_files.h"
#include "shell/prompts.h"
#include "shell/settings.h"

void SUNDRY() {
  rt::screen().fill(1, 1, rt::Screen::Rows, rt::Screen::Cols, ' ', rt::palette::Plain);
  rt::setHelpFile("LOG.HLP");
  // The data directory's own help file first; else the one that travels with the program,
  // beside it in the build or under share/ where it is installed.
  if (const std::string home = rt::programDirectory(); !home.empty())
    rt::setHelpDirectories({home, home + "/../share/sundry"});

  // The installation's settings take the place of the runtime's start-up setting; they
  // must be known before the files are opened.
  shell::SettingsError bad;
  if (!shell::loadSettings(bad)) {
    PAUSEMSG_(bad.message, "C", 1);
    GODOS(1, bad.message);
  }

  G_OPENFILES();
  EXTRAKEYS_(static_cast<int16_t>(rt::key::F10), static_cast<int16_t>(rt::key::F2),
             static_cast<int16_t>(rt::key::EscAlias));
  // The tag file's opening leaves the form message blank for the first form.
  g::FormMessage.set(TAG_(tags::op::Open));
  if (g::DateSwitch != 0 || g::TimeSwitch != 0) rt::setIdle(CLOCK_);
  OPTIONS();
}
