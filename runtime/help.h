// Help windows from the help file. The file is plain text in sections:
//   [NAME]            starts the help window NAME (upper case, as screens name it)
//   text lines ...    the window's lines, shown as written (UTF-8), at most 18 lines of 70
// Lines starting with '#' outside a section are comments. The window is sized to its text
// and centred; any key closes it. A missing file or section shows a clear notice instead.
#pragma once
#include <string>
#include <vector>

namespace rt {

// Names the help file (relative to the current directory). "" turns help off.
void setHelpFile(std::string path);
const std::string& helpFile();

// The lines of section `name`; false when the file or the section is missing (lines then
// hold the notice to show).
bool readHelp(const std::string& name, std::vector<std::string>& lines);

// Shows the help window `name` over the current screen until a key is pressed.
void showHelp(const std::string& name);

}  // namespace rt
