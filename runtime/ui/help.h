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
// A file is taken for a help file only in this form: text without control characters other
// than tabs and line ends, valid UTF-8, nothing but comments and blank lines before the first
// section, and at least one section. Another program's file of the same name is passed over.

// Names the help file. "" turns help off. A name with a '/' is read where it points; a bare
// name is looked for in the current (data) directory first and then in each of the help
// directories in turn, and the first that is a help file is read.
void setHelpFile(std::string path);
const std::string& helpFile();
// The directories searched after the current one (beside the program, where it is
// installed). None until set.
void setHelpDirectories(std::vector<std::string> directories);
const std::vector<std::string>& helpDirectories();
// Where help would be read from now: the path of the first help file found, "" when none is.
std::string findHelpFile();

// The lines of section `name` (UTF-8, as written); false when the file or the section is
// missing (lines then hold the notice to show: "Help file LOG.HLP not found", "Help file
// LOG.HLP has another format", "No help for OPT_MENU").
[[nodiscard]] bool readHelp(const std::string& name, std::vector<std::string>& lines);

// Shows the help window `name` (or the notice) over the current screen until a key is
// pressed; the key is taken, and the screen and cursor are then exactly as before. Does
// nothing while help is turned off.
void showHelp(const std::string& name);

}  // namespace rt
