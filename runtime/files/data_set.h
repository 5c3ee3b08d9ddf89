// Where a data directory's data set is kept: the data files in the directory (the default), or
// the tables of one schema of a PostgreSQL database, when the directory's settings name one.
// Every DataFile of such a directory opens on that database; the directory stays the station's
// own place for its settings, error log, reports and temporary files.
#pragma once
#include <optional>
#include <string>

namespace rt {

struct DatabasePlace {
  std::string conninfo;  // a libpq connection string or URI; never holds a password
  std::string schema;    // the schema that holds the data set's tables
  bool operator==(const DatabasePlace&) const = default;
};

// From now on the DataFiles of `directory` ("" the current directory) open on `place`. A
// directory is told by its real path, so "." and its absolute name are the same directory.
void keepDataSetIn(const std::string& directory, const DatabasePlace& place);
// From now on the DataFiles of `directory` open on the files in it again.
void keepDataSetInFiles(const std::string& directory);
// The database of `directory`'s data set; nothing when the data set is kept in files.
std::optional<DatabasePlace> databaseOf(const std::string& directory);

}  // namespace rt
