// Where a data directory's data set is kept, for the tool's commands: every command that
// takes a directory (or DIR/FILE.DAT) reads the directory's SUNDRY.INI first, so that its
// files open where the stations open them: the data files in the directory, or the tables
// of a schema of a database (runtime/files/data_set.h).
#pragma once
#include <string>
#include <vector>

namespace hwdata {

// Keeps `dir`'s ("" the current directory) data set where its settings say. False, with the
// reason on standard error, when the settings cannot be read or are refused.
bool keepDataSetOf(const std::string& dir);

// Whether `dir`'s data set is kept in a database (as last kept by keepDataSetOf).
bool onDatabase(const std::string& dir);

// For backup and restore, which copy data files: true (refused, the reason on standard
// error) when `dir`'s settings are refused or keep its data set in a database, whose server
// has backups of its own.
bool refusedOnDatabase(const std::string& dir, const std::string& command);

// The names of the data files of `dir` (where its data set is kept) that hold records. Each
// is opened shared and closed again; one that is missing holds none. False, with the reason
// on standard error, when one cannot be opened.
bool filesWithRecords(const std::string& dir, std::vector<std::string>& names);

}  // namespace hwdata
