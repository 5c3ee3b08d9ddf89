// Which disk file names may take a report. A report overwrites the file it is given, so a
// name that is a file of the system itself (a data file and its companions, the error log,
// the help and settings files, the sibling programs, temporary files) is refused, as are a
// directory and a name that cannot be created. A name is judged by the file it leads to
// too: through links, and by identity for hard links. Reads the file system only; no errors set.
#pragma once
#include <sys/stat.h>

#include <string>
#include <string_view>

namespace reports {

// Whether `file` (as stat() or fstat() gave it) is one of the system's own files by device
// and inode: a file of the data directory refused by name, the help file, this program.
// Another name of such a file, a hard link or a link from another directory, is caught so.
bool isSystemFileIdentity(const struct stat& file);

// Whether the disk file `entered` (trailing blanks ignored) takes the report as PDF: its name
// ends in ".pdf", in any letter case.
bool isPdfName(std::string_view entered);

// Why the report may not go to the file `entered` (trailing blanks ignored; relative to the
// current directory, the data directory), as the message a form shows (at most 30
// characters); "" when it may.
std::string refusedReportName(std::string_view entered);

}  // namespace reports
