// The installation's settings file: an optional plain text file SUNDRY.INI in the data
// directory that sets the program's settings (globals.h). Read once at start-up. A missing
// file leaves every setting at its start value; a malformed line is reported by its number.
#pragma once
#include <string>
#include <string_view>

#include "runtime/base/settings_lines.h"

namespace shell {

constexpr const char* SettingsFileName = rt::SettingsFileName;

// The format, one setting a line:
//   # a comment              (blank lines and lines starting with '#' are skipped)
//   SingleMulti = M  # note  (name = value; names ignore letter case, blanks around are
//                             dropped, a '#' after the '=' starts a comment)
// Names: SingleMulti (S or M; any other value is refused later, when the files are opened),
// DateSwitch and TimeSwitch (0 or 1), LPT1 to LPT4 (the printer each port names: a printer
// queue such as "office", or a device path such as "/dev/usb/lp0"; see globals.h; a queue
// name followed by the word pdf, "office pdf", is a queue that takes reports as PDF).
// Database (a libpq connection string or URI, without a password) and Schema (a plain
// lower-case name, "hourwise" when not given) keep the data set in that schema of that
// database instead of the data files in the directory (runtime/files/data_set.h).
// A UTF-8 byte-order mark at the start is skipped.
struct SettingsError {
  int line = 0;         // 1-based line number of the bad line; 0: no error
  std::string message;  // what is wrong, naming the file and the line
};

// A printer port's setting taken apart: the queue or device path, and whether the queue takes
// PDF ("office pdf", the word in any letter case). A device path is a name whole, blanks and
// all, as it always was.
struct PrinterTarget {
  std::string name;
  bool pdf = false;
};
PrinterTarget printerTarget(std::string_view setting);

// Applies the settings of `text` to the globals. Lines before a bad line are applied; the
// rest are not. Returns the error of the first bad line (line 0 when all are good).
SettingsError applySettings(std::string_view text);

// Reads SUNDRY.INI from the current directory, if there is one, and applies it; the current
// directory's data set is then kept where its Database and Schema say. An unreadable file is
// an error on line 0 with a message saying so (`ok` false).
bool loadSettings(SettingsError& error);

}  // namespace shell
