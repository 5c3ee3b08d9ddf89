// Where a data directory's data set is kept: the data files in the directory (the default), or
// the tables of one schema of a PostgreSQL database, when the directory's settings name one.
// Every DataFile of such a directory opens on that database; the directory stays the station's
// own place for its settings, error log, reports and temporary files.
#pragma once
#include <optional>
#include <string>
#include <string_view>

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
// From now on every directory's data set is in its files again.
void forgetDataSets();

// The settings of a directory (SUNDRY.INI, runtime/base/settings_lines.h) that say where its
// data set is kept: Database, a libpq connection string or URI, and Schema, the schema of
// that database that holds the data set's tables (DefaultSchema when not given). Without
// Database the data set is the files in the directory.
constexpr const char* DefaultSchema = "hourwise";

// Why `conninfo` cannot be a Database setting; "" when it can. It must be a connection
// string or URI that libpq reads, and it must hold no password: a password belongs in
// ~/.pgpass (or the file PGPASSFILE names), or the server authenticates the user by peer or
// certificate. The message never repeats the value or a part of it.
std::string conninfoRefusal(const std::string& conninfo);
// Why `schema` cannot be a Schema setting; "" when it can: a plain name that needs no quoting
// in SQL (a lower-case letter or '_', then lower-case letters, digits and '_', at most 63
// bytes), not one of the server's own (pg_...).
std::string schemaRefusal(const std::string& schema);

// Where the settings `text` keep the data set: a database place, or nothing for the files.
// A refused setting (or a Schema without Database) is an error: `error` names the file and
// the line, `badLine` is its number.
std::optional<DatabasePlace> dataSetSettings(std::string_view text, int& badLine, std::string& error);

// From now on keeps `directory`'s data set where the settings `text` say. False, with
// `error` and `badLine` as dataSetSettings gives them, when a setting of the data set is
// refused; the directory's data set is then left as it was.
bool keepDataSetAsSettings(const std::string& directory, std::string_view text, int& badLine, std::string& error);
// The same for `directory`'s SUNDRY.INI, when it has one; also false, with `error`, when the
// file cannot be read.
bool keepDataSetAsSet(const std::string& directory, std::string& error);

// A data set copied into a database whole or not at all: filled in a staging schema of its
// own beside the place's schema (made empty here; one a copy killed before left is dropped
// first), then put in the schema's place in one transaction, which refuses, changing
// nothing, when a table of the schema has rows by then. False with `error` on failure (the
// server's message, which names no secret of the conninfo).
bool beginStagedDataSet(const DatabasePlace& place, DatabasePlace& staging, std::string& error);
bool commitStagedDataSet(const DatabasePlace& staging, const DatabasePlace& place, std::string& error);
void dropStagedDataSet(const DatabasePlace& staging);

}  // namespace rt
