// Help windows from the help file, a plain text file of sections (format below). The file is
// read afresh each time help is asked for, so it may be edited while the program runs. A
// missing file or section is no error: a clear notice is shown in place of the help.
#pragma once
#include <string>
#include <vector>

namespace rt {

// The help file:
//   [NAME]            starts the help window NAME (as screens name it; case is ignored)
//   text lines ...    the window's lines, shown as written (UTF-8; tabs stop every 8 columns),
//                     at most 18 lines of 70 columns: more is cut off. The section ends at the
//                     next [NAME] line; blank lines at its end are dropped.
//   # comment         lines starting with '#' before the first section are comments
// The window is sized to its text, framed, titled with NAME and centred; any key closes it.

// Names the help file (relative to the current directory). "" turns help off.
void setHelpFile(std::string path);
const std::string& helpFile();

// The lines of section `name` (UTF-8, as written); false when the file or the section is
// missing (lines then hold the notice to show: "Help file LOG.HLP not found", "No help for
// OPT_MENU").
bool readHelp(const std::string& name, std::vector<std::string>& lines);

// Shows the help window `name` (or the notice) over the current screen until a key is
// pressed; the key is taken, and the screen and cursor are then exactly as before. Does
// nothing while help is turned off.
void showHelp(const std::string& name);

}  // namespace rt
