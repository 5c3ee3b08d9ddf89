/*
 * Maps each directory's real path to the database place its data files open on, in one table for
 * the whole process. Settings text is first checked in full by dataSetSettings, and only a text
 * without a refused setting changes the table. A directory with no entry has its data set in
 * files, so going back to files means erasing the entry.
 */
#include "runtime/files/data_set.h"

#include <libpq-fe.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "runtime/base/settings_lines.h"

namespace rt {
namespace {

// Directories by real path. Set at start-up, before files are opened, and read at each open.
std::map<std::string, DatabasePlace>& places() {
  // Built at the first call, so it is ready even for a caller that runs before main.
  static std::map<std::string, DatabasePlace> all;
  return all;
}

std::string realDirectory(const std::string& directory) {
  const std::string given = directory.empty() ? "." : directory;
  char resolved[PATH_MAX];
  // realpath follows symbolic links as well as "." and "..", so two names of one existing
  // directory give one key.
  if (::realpath(given.c_str(), resolved)) return resolved;
  // A directory that does not exist (yet): its absolute name, made plain.
  std::error_code ec;
  // With an error code this overload reports failure instead of throwing; the name as given is
  // then the key.
  auto absolute = std::filesystem::absolute(given, ec);
  return ec ? given : absolute.lexically_normal().string();
}

std::string lineError(int line, const std::string& what) {
  return std::string(SettingsFileName) + " line " + std::to_string(line) + ": " + what;
}

}  // namespace

void keepDataSetIn(const std::string& directory, const DatabasePlace& place) {
  places()[realDirectory(directory)] = place;
}

void keepDataSetInFiles(const std::string& directory) { places().erase(realDirectory(directory)); }

std::optional<DatabasePlace> databaseOf(const std::string& directory) {
  // With no directory on a database, the answer needs no path resolved on disk.
  if (places().empty()) return std::nullopt;
  auto found = places().find(realDirectory(directory));
  if (found == places().end()) return std::nullopt;
  return found->second;
}

void forgetDataSets() { places().clear(); }

std::string conninfoRefusal(const std::string& conninfo) {
  // Refused before parsing, because libpq reads an empty string as valid, with every option left
  // out.
  if (conninfo.empty()) return "Database needs a value (a libpq connection string or URI)";
  // libpq's own message may quote a piece of the text, which may be a secret: not shown.
  char* parseError = nullptr;
  // Parsing, rather than searching the text, finds a password in both forms: password=x and
  // user:x@host. The result is null on failure.
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(conninfo.c_str(), &parseError),
                                                                       &PQconninfoFree);
  if (parseError != nullptr) PQfreemem(parseError);
  if (!options) return "Database is not a connection string or URI that libpq can read";
  for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
    const std::string keyword = option->keyword;
    // Options the text does not give have a null value here, and an empty password counts as none.
    if ((keyword == "password" || keyword == "sslpassword") && option->val != nullptr && *option->val != '\0') {
      return "Database holds a password, which SUNDRY.INI must not: keep it in ~/.pgpass (or the file "
             "PGPASSFILE names), or have the server authenticate the user by peer or certificate";
    }
  }
  return {};
}

std::string schemaRefusal(const std::string& schema) {
  auto plain = [](char c, bool first) {
    return (c >= 'a' && c <= 'z') || c == '_' || (!first && c >= '0' && c <= '9');
  };
  // PostgreSQL cuts names longer than 63 bytes, so a longer one could end up naming another
  // schema.
  bool ok = !schema.empty() && schema.size() <= 63;
  for (size_t i = 0; ok && i < schema.size(); ++i) ok = plain(schema[i], i == 0);
  if (!ok) return "Schema must be a plain name: lower-case letters, digits and _, not a digit first, at most 63";
  if (schema.starts_with("pg_")) return "Schema must not be one of the server's own (pg_...)";
  return {};
}

std::optional<DatabasePlace> dataSetSettings(std::string_view text, int& badLine, std::string& error) {
  badLine = 0;
  error.clear();
  std::optional<DatabasePlace> place;
  int schemaLine = 0;
  std::string schema = DefaultSchema;
  for (const SettingLine& line : settingLines(text)) {
    std::string refusal;
    if (line.name == "DATABASE") {
      refusal = conninfoRefusal(line.value);
      // The schema is filled in after the loop, so Database and Schema may come in either order;
      // the last of each counts.
      if (refusal.empty()) place = DatabasePlace{line.value, ""};
    } else if (line.name == "SCHEMA") {
      refusal = schemaRefusal(line.value);
      schema = line.value;
      schemaLine = line.number;
    }
    if (!refusal.empty()) {
      badLine = line.number;
      error = lineError(line.number, refusal);
      return std::nullopt;
    }
  }
  if (!place && schemaLine != 0) {
    badLine = schemaLine;
    error = lineError(schemaLine, "Schema names a schema of the Database, which is not set");
    return std::nullopt;
  }
  if (place) place->schema = schema;
  return place;
}

bool keepDataSetAsSettings(const std::string& directory, std::string_view text, int& badLine, std::string& error) {
  const std::optional<DatabasePlace> place = dataSetSettings(text, badLine, error);
  // An empty place alone is no failure, as it also means files; only the error text tells them
  // apart.
  if (!error.empty()) return false;
  if (place)
    keepDataSetIn(directory, *place);
  else
    keepDataSetInFiles(directory);
  return true;
}

bool keepDataSetAsSet(const std::string& directory, std::string& error) {
  error.clear();
  std::string text;
  // An empty directory adds no "/", which would name the file system's root.
  if (!readSettingsFile((directory.empty() ? std::string() : directory + "/") + SettingsFileName, text, error))
    return false;
  // The line number is dropped here, but the error text already holds it.
  int badLine = 0;
  return keepDataSetAsSettings(directory, text, badLine, error);
}

}  // namespace rt
