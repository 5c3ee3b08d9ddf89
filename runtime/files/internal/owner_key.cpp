// The owner key's header entries on the SQLite back end: the salt and the check value the
// owner key (transacting_backend.cpp) is derived with and checked against.
#include "runtime/base/errors.h"
#include "runtime/files/internal/sqlite_backend.h"

namespace rt::storage {

bool SqliteBackend::readHeaderBlob(const char* kind, std::string& out, bool& found) {
  sql::Statement* s = stmt("SELECT data FROM " + sqlText.headerTable() + " WHERE kind = ?1");
  if (!s) return false;
  sql::ResetOnExit done(*s);
  s->bindText(1, kind);
  const int rc = s->step();
  found = rc == SQLITE_ROW;
  if (found) out.assign(s->columnBlob(0));
  return found || rc == SQLITE_DONE || sqlFail(rc);
}

bool SqliteBackend::storeCheck(const std::string& check) {
  sql::Statement* s = stmt("INSERT INTO " + sqlText.headerTable() + "(kind, data) VALUES ('check', ?1)");
  if (!s) return false;
  sql::ResetOnExit done(*s);
  s->bindBlob(1, check);
  const int rc = s->step();
  return rc == SQLITE_DONE || sqlFail(rc);
}

}  // namespace rt::storage
