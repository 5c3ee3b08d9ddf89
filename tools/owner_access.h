// Access to the records of the owned and encrypted file for the tool: the owner password,
// asked on the terminal without echo or read from a descriptor, handed to the data layer and
// wiped at once. Files that are not owned pass through untouched.
#pragma once
#include <string>

#include "runtime/files/datafile.h"

namespace hwdata {

// For an owned file, obtains the password (from `passwordFd` when >= 0, else asked on the
// terminal, twice when writing to a file without records), checks it against a record when
// there is one and gives it to `file`. True at once for other files, and for reading a file
// without records. On failure (no password, a wrong one) returns false with the reason in
// `error`.
bool unlockOwnedFile(rt::DataFile& file, int passwordFd, bool forWriting, std::string& error);

// For copying an owned file into `copy`, a new file of the same layout: the password of
// `source`, obtained and checked as for reading it, is given to `copy` as well, so that the
// copy opens under the same password. True at once for other files and a source without
// records.
bool unlockOwnedCopy(rt::DataFile& source, rt::DataFile& copy, int passwordFd, std::string& error);

}  // namespace hwdata
