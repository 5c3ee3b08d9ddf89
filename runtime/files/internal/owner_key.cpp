// The owner key of an owned file on the SQLite back end: the record key derived from the
// owner password (owner_crypto.h) with the salt of the file's header, checked against the
// header's check value, which the first password that writes a record sets.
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

// The record key for this file, derived and checked against the header's check value.
bool SqliteBackend::ensureKey() {
  if (keyVerified) return true;
  const std::string name = layout.fileName;
  if (!secret.hasPassword()) return fail(err::WrongPassword, "No Owner Password: " + name);
  std::string salt, check;
  bool hasSalt = false, hasCheck = false;
  if (!readHeaderBlob("salt", salt, hasSalt) || !readHeaderBlob("check", check, hasCheck)) return false;
  return deriveOwnerKey(secret, name, hasSalt, salt, hasCheck, check, keyVerified);
}

// Inside a write: stores the check value when the file has none yet.
bool SqliteBackend::storeCheckIfMissing() {
  if (keyVerified) return true;
  std::string check;
  bool hasCheck = false;
  if (!readHeaderBlob("check", check, hasCheck)) return false;
  if (hasCheck) {
    if (!secret.matchesCheck(check))
      return fail(err::WrongPassword, std::string("Wrong Owner Password: ") + layout.fileName);
  } else {
    sql::Statement* s = stmt("INSERT INTO " + sqlText.headerTable() + "(kind, data) VALUES ('check', ?1)");
    if (!s) return false;
    sql::ResetOnExit done(*s);
    s->bindBlob(1, secret.makeCheck());
    const int rc = s->step();
    if (rc != SQLITE_DONE) return sqlFail(rc);
  }
  keyVerified = true;
  return true;
}

void SqliteBackend::setOwnerPassword(std::string_view password) {
  keyVerified = false;
  if (!secret.setPassword(password)) {
    fail(err::DiskError, std::string("Out Of Memory: ") + layout.fileName + ": locked memory for the password");
    return;
  }
  clearError();
}

}  // namespace rt::storage
