// hwdata check: the data set of a directory against what the program expects of it, and
// with --repair the repairs start-up makes. Reads only, unless repairing.
#pragma once
#include <string>

namespace hwdata {

// Checks the twelve data files in `dir`: each file's pages and keys (SQLite's integrity
// check), its layout (what opening refuses), its keys (what start-up rebuilds), its kept
// record count against its records, and the tags of log entries against the log. Prints one
// line a finding on standard output and changes nothing; every file is read in one read
// transaction without a write lock, so stations may go on working. With `repair`, the keys
// are rebuilt where a rebuild cures what was found and the tags of entries that are gone are
// dropped, each file opened exclusively: refused (nothing changed) while a station has one of
// them open. Returns the exit code: 0 nothing (left) to report, 1 a finding (left) or a
// failure, 2 `dir` does not exist.
int runCheck(const std::string& dir, bool repair);

}  // namespace hwdata
