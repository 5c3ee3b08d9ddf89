// Which disk file names may take a report. A report overwrites the file it is given, so a
// name that is a file of the system itself (a data file and its companions, the error log,
// the help and settings files, the sibling programs, temporary files) is refused, as are a
// directory and a name that cannot be created. Reads the file system only; no errors set.
#pragma once
#include <string>
#include <string_view>

namespace reports {

// Why the report may not go to the file `entered` (trailing blanks ignored; relative to the
// current directory, the data directory), as the message a form shows (at most 30
// characters); "" when it may.
std::string refusedReportName(std::string_view entered);

}  // namespace reports
