// The staging of a data set copied into a database (data_set.h): whole schemas made, renamed
// and dropped, which the data files themselves never do.
#include "runtime/files/internal/pg_admin.h"

#include <libpq-fe.h>

#include <memory>
#include <string>

#include "runtime/files/data_set.h"

namespace rt {
namespace {

using pgadmin::Connection;
using pgadmin::Result;

Connection connect(const std::string& conninfo, std::string& error) {
  Connection connection(PQconnectdb(conninfo.c_str()));
  if (connection && PQstatus(connection.get()) == CONNECTION_OK) {
    // The server's notices (what a DROP ... CASCADE took with it) are no news to the user.
    PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
    return connection;
  }
  error = connection ? PQerrorMessage(connection.get()) : "out of memory";
  while (!error.empty() && error.back() == '\n') error.pop_back();
  return nullptr;
}

// Runs `sql` with its parameters; the result, or nothing with the server's message.
Result run(PGconn* connection, const std::string& sql, std::string& error, const char* parameter = nullptr) {
  const char* values[1] = {parameter};
  Result result(PQexecParams(connection, sql.c_str(), parameter ? 1 : 0, nullptr, values, nullptr, nullptr, 0));
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
  error = PQerrorMessage(connection);
  while (!error.empty() && error.back() == '\n') error.pop_back();
  return nullptr;
}

std::string quoted(PGconn* connection, const std::string& name) {
  std::unique_ptr<char, decltype(&PQfreemem)> q(PQescapeIdentifier(connection, name.c_str(), name.size()), &PQfreemem);
  return q ? std::string(q.get()) : std::string();
}

// One name for the staging of a schema, so that a copy killed before is cleaned up by the next.
std::string stagingName(const std::string& schema) {
  const std::string suffix = "_copy_staging";
  return schema.substr(0, 63 - suffix.size()) + suffix;
}

}  // namespace

bool beginStagedDataSet(const DatabasePlace& place, DatabasePlace& staging, std::string& error) {
  error.clear();
  Connection connection = connect(place.conninfo, error);
  if (!connection) return false;
  staging = {place.conninfo, stagingName(place.schema)};
  const std::string name = quoted(connection.get(), staging.schema);
  return run(connection.get(), "DROP SCHEMA IF EXISTS " + name + " CASCADE", error) &&
         run(connection.get(), "CREATE SCHEMA " + name, error);
}

bool commitStagedDataSet(const DatabasePlace& staging, const DatabasePlace& place, std::string& error) {
  error.clear();
  Connection connection = connect(place.conninfo, error);
  if (!connection) return false;
  PGconn* c = connection.get();
  const std::string target = quoted(c, place.schema);
  if (!run(c, "BEGIN", error)) return false;
  // Whatever opens the schema's tables meanwhile waits for the rename, and sees it whole.
  Result tables = run(c,
                      "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                      "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p')",
                      error, place.schema.c_str());
  if (!tables) return false;
  for (int i = 0; i < PQntuples(tables.get()); ++i) {
    const std::string table = target + "." + quoted(c, PQgetvalue(tables.get(), i, 0));
    if (!run(c, "LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE", error)) return false;
    Result rows = run(c, "SELECT EXISTS (SELECT 1 FROM " + table + ")", error);
    if (!rows) return false;
    if (std::string(PQgetvalue(rows.get(), 0, 0)) == "t") {
      error = "the schema " + place.schema + " holds data by now";
      run(c, "ROLLBACK", error);
      return false;
    }
  }
  return run(c, "DROP SCHEMA IF EXISTS " + target + " CASCADE", error) &&
         run(c, "ALTER SCHEMA " + quoted(c, staging.schema) + " RENAME TO " + target, error) && run(c, "COMMIT", error);
}

void dropStagedDataSet(const DatabasePlace& staging) {
  std::string error;
  Connection connection = connect(staging.conninfo, error);
  if (connection)
    run(connection.get(), "DROP SCHEMA IF EXISTS " + quoted(connection.get(), staging.schema) + " CASCADE", error);
}

}  // namespace rt
