// The staging of a data set copied into a database (data_set.h): whole schemas made, renamed
// and dropped, which the data files themselves never do. Through the data files' own libpq
// wrapper (pg_conn.h): parameters only, identifiers escaped, no password in an error text.
#include <string>

#include "runtime/base/errors.h"
#include "runtime/files/data_set.h"
#include "runtime/files/internal/pg_conn.h"

namespace rt {
namespace {

constexpr const char* kWork = "the data set's staging";

// Whether `ok`; when not, `error` takes the text the failed step recorded.
bool noted(bool ok, std::string& error) {
  if (!ok) error = errorText();
  return ok;
}

bool connect(pg::Connection& connection, const std::string& conninfo, std::string& error) {
  return noted(connection.connect(conninfo, kWork), error);
}

bool run(const pg::Connection& connection, const std::string& sql, std::string& error) {
  return noted(connection.run(sql, kWork), error);
}

// One name for the staging of a schema, so that a copy killed before is cleaned up by the next.
std::string stagingName(const std::string& schema) {
  const std::string suffix = "_copy_staging";
  return schema.substr(0, 63 - suffix.size()) + suffix;
}

}  // namespace

bool beginStagedDataSet(const DatabasePlace& place, DatabasePlace& staging, std::string& error) {
  error.clear();
  pg::Connection c;
  if (!connect(c, place.conninfo, error)) return false;
  staging = {place.conninfo, stagingName(place.schema)};
  const std::string name = c.identifier(staging.schema);
  return run(c, "DROP SCHEMA IF EXISTS " + name + " CASCADE", error) && run(c, "CREATE SCHEMA " + name, error);
}

bool commitStagedDataSet(const DatabasePlace& staging, const DatabasePlace& place, std::string& error) {
  error.clear();
  pg::Connection c;
  if (!connect(c, place.conninfo, error) || !run(c, "BEGIN", error)) return false;
  const std::string target = c.identifier(place.schema);
  // Whatever opens the schema's tables meanwhile waits for the rename, and sees it whole.
  const pg::Result tables = c.exec(
      "SELECT c.relname::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p')",
      {pg::Param::text(place.schema)});
  if (!tables.ok()) return noted(pg::failFrom(c, tables, kWork), error);
  for (int i = 0; i < tables.rows(); ++i) {
    const std::string table = target + "." + c.identifier(tables.bytes(i, 0));
    if (!run(c, "LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE", error)) return false;
    const pg::Result rows = c.exec("SELECT 1 FROM " + table + " LIMIT 1");
    if (!rows.ok()) return noted(pg::failFrom(c, rows, kWork), error);
    if (rows.rows() > 0) {
      error = "the schema " + place.schema + " holds data by now";
      (void)c.run("ROLLBACK", kWork);
      return false;
    }
  }
  return run(c, "DROP SCHEMA IF EXISTS " + target + " CASCADE", error) &&
         run(c, "ALTER SCHEMA " + c.identifier(staging.schema) + " RENAME TO " + target, error) &&
         run(c, "COMMIT", error);
}

void dropStagedDataSet(const DatabasePlace& staging) {
  std::string error;
  pg::Connection c;
  if (connect(c, staging.conninfo, error))
    (void)run(c, "DROP SCHEMA IF EXISTS " + c.identifier(staging.schema) + " CASCADE", error);
}

}  // namespace rt
