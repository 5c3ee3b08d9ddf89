// Opening a file as a station of a mode opens it, and a run set up as the menu starts it (the
// script terminal answering its screens, the stations' mode set, no action pending), for the
// benchmarks that measure the program's runs whole.
#pragma once
#include <string>

#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "runtime/term/terminal.h"
#include "runtime/term/terminal_script.h"
#include "shell/globals.h"

namespace bench {

// Opens `file` in `dir`, shared or exclusively; false when it cannot be opened.
inline bool openAsStation(rt::DataFile& file, const std::string& dir, bool shared) {
  file.setDirectory(dir);
  if (shared)
    file.share();
  else
    file.open();
  return rt::errorCode() == 0;
}

// Opens `file` as above and sets up a run as the menu starts it on `terminal`.
inline bool startAsMenu(rt::DataFile& file, const std::string& dir, bool shared, rt::ScriptTerminal& terminal) {
  if (!openAsStation(file, dir, shared)) return false;
  rt::setTerminal(&terminal);
  g::SingleMulti_ = shared ? "M" : "S";
  g::ActionCode = g::action::None;
  return true;
}

}  // namespace bench
