/*
 * Wraps the SQLite C calls for statements, rows, opening and errors. A Value carries one typed
 * datum either way: Statement::bind hands it to a parameter, Statement::column and Row copy it out
 * of a result. Text and blob views taken from a Statement point into SQLite's memory and end with
 * the next step, reset or finalize, while a Row owns its copies and outlives them. A result code
 * that means failure goes to failFrom, which reads the connection's last error and raises the
 * program's own error from it.
 */
#include "runtime/files/internal/sqlite_db.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/base/errors.h"

namespace rt::sql {

// Finalizing null does nothing, so the first use and a re-use take the same path. If compiling
// fails, stmt_ stays null. The length is passed, so the text needs no terminating zero; only its
// first SQL statement is compiled. The persistent flag tells SQLite that the statement will be
// kept for long.
int Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  return sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
}

// Parameters count from 1, though columns count from 0. Null is bound explicitly because a reset
// leaves earlier bindings in place.
void Statement::bind(int index, const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: bindNull(index); break;
    case Value::Kind::Integer: bindInt(index, v.i); break;
    case Value::Kind::Real: sqlite3_bind_double(stmt_, index, v.d); break;
    case Value::Kind::Text: bindText(index, v.s); break;
    case Value::Kind::Blob: bindBlob(index, v.s); break;
  }
}

// The text is fetched before its length, since fetching may convert the value and the length must
// be that of the converted bytes. SQL NULL gives an empty view.
std::string_view Statement::columnText(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  const int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
}

// SQLite returns a null pointer for a zero-length blob too, so NULL and an empty blob look alike
// here; columnType tells them apart.
std::string_view Statement::columnBlob(int col) const {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
  const int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
}

Value Statement::column(int col) const {
  switch (columnType(col)) {
    case SQLITE_INTEGER: return Value::integer(columnInt(col));
    case SQLITE_FLOAT: return Value::real(columnReal(col));
    case SQLITE_TEXT: return Value::text(std::string(columnText(col)));
    case SQLITE_BLOB: return Value::blob(std::string(columnBlob(col)));
    default: return {};
  }
}

Row Row::of(const Statement& s) {
  Row r;
  const int n = sqlite3_column_count(s.get());
  r.cols.reserve(static_cast<size_t>(n));
  for (int c = 0; c < n; ++c) r.cols.push_back(s.column(c));
  return r;
}

// Refills the row in place, so strings keep their capacity from one row to the next. Only the
// member that matches the new kind is written; the others may hold an earlier row's data, so kind
// must be checked before reading one.
void Row::assign(const Statement& s) {
  const int n = sqlite3_column_count(s.get());
  cols.resize(static_cast<size_t>(n));
  // Through each column's value, one call into SQLite for the column and one for its content:
  // a pass copies every row it reads, and each column call checks the statement again.
  for (int c = 0; c < n; ++c) {
    Value& v = cols[static_cast<size_t>(c)];
    sqlite3_value* col = sqlite3_column_value(s.get(), c);
    switch (sqlite3_value_type(col)) {
      case SQLITE_INTEGER:
        v.kind = Value::Kind::Integer;
        v.i = sqlite3_value_int64(col);
        break;
      case SQLITE_FLOAT:
        v.kind = Value::Kind::Real;
        v.d = sqlite3_value_double(col);
        break;
      case SQLITE_TEXT: {
        v.kind = Value::Kind::Text;
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(col));
        if (p)
          v.s.assign(p, static_cast<size_t>(sqlite3_value_bytes(col)));
        else
          v.s.clear();
        break;
      }
      case SQLITE_BLOB: {
        v.kind = Value::Kind::Blob;
        const auto* p = static_cast<const char*>(sqlite3_value_blob(col));
        // An empty blob comes as a null pointer, and the string must then be cleared or it would
        // keep the previous row's bytes.
        if (p)
          v.s.assign(p, static_cast<size_t>(sqlite3_value_bytes(col)));
        else
          v.s.clear();
        break;
      }
      default: v.kind = Value::Kind::Null; break;
    }
  }
}

int Row::columnType(int col) const {
  switch (column(col).kind) {
    case Value::Kind::Integer: return SQLITE_INTEGER;
    case Value::Kind::Real: return SQLITE_FLOAT;
    case Value::Kind::Text: return SQLITE_TEXT;
    case Value::Kind::Blob: return SQLITE_BLOB;
    default: return SQLITE_NULL;
  }
}

// A real is cut towards zero (2.9 gives 2, -2.9 gives -2), text is read up to its first non-digit
// ("12ab" gives 12), and Null and Blob give 0.
int64_t Row::columnInt(int col) const {
  const Value& v = column(col);
  if (v.kind == Value::Kind::Integer) return v.i;
  if (v.kind == Value::Kind::Real) return static_cast<int64_t>(v.d);
  if (v.kind == Value::Kind::Text) return std::strtoll(v.s.c_str(), nullptr, 10);
  return 0;
}

double Row::columnReal(int col) const {
  const Value& v = column(col);
  if (v.kind == Value::Kind::Real) return v.d;
  if (v.kind == Value::Kind::Integer) return static_cast<double>(v.i);
  if (v.kind == Value::Kind::Text) return std::strtod(v.s.c_str(), nullptr);
  return 0;
}

std::string Row::columnText(int col) const {
  const Value& v = column(col);
  if (v.kind == Value::Kind::Text || v.kind == Value::Kind::Blob) return v.s;
  if (v.kind == Value::Kind::Integer) return std::to_string(v.i);
  if (v.kind == Value::Kind::Real) {
    char buf[32];
    // Fifteen significant digits hide binary rounding: 0.1 gives "0.1", and 3.0 gives "3" without
    // a decimal point.
    std::snprintf(buf, sizeof buf, "%.15g", v.d);
    return buf;
  }
  return {};
}

// The view points into this row and ends when the row is reassigned or destroyed. Numbers give an
// empty view, not their text.
std::string_view Row::columnBlob(int col) const {
  const Value& v = column(col);
  return v.kind == Value::Kind::Blob || v.kind == Value::Kind::Text ? std::string_view(v.s) : std::string_view();
}

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

int openDatabase(const std::string& path, int flags, sqlite3** db) {
  // Refused (and harmless) once the library has started: another part of the process opened
  // a database first.
  static const bool configured = [] {
    // Turns off SQLite's memory statistics, which it would otherwise update at each allocation.
    // The static initializer runs this once, ahead of the first open made here.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
  // A failed open usually still yields a handle, which carries the error message and has to be
  // closed.
  return sqlite3_open_v2(path.c_str(), db, flags, nullptr);
}

namespace {

// The short cause of an I/O error, by SQLite's extended code.
const char* ioCause(int rc) {
  // Needs the unmasked code: a plain SQLITE_IOERR matches no case and gets the general text.
  switch (rc) {
    case SQLITE_IOERR_READ:
    case SQLITE_IOERR_SHORT_READ: return "Read Error";
    case SQLITE_IOERR_WRITE: return "Write Error";
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_DIR_FSYNC: return "Sync Error";
    case SQLITE_IOERR_TRUNCATE: return "Truncate Error";
    case SQLITE_IOERR_NOMEM: return "Out Of Memory";
    case SQLITE_IOERR_LOCK:
    case SQLITE_IOERR_RDLOCK:
    case SQLITE_IOERR_UNLOCK:
    case SQLITE_IOERR_CHECKRESERVEDLOCK: return "Lock Error";
    case SQLITE_IOERR_DELETE:
    case SQLITE_IOERR_DELETE_NOENT: return "Journal Error";
    default: return "I/O Error";
  }
}

}  // namespace

// Each text names the cause, then the file, so that both fit in the 32 characters an error
// log entry keeps (the longest file name has 12); SQLite's own words follow where they add
// something.
bool failFrom(sqlite3* db, int rc, std::string_view file) {
  const std::string name(file);
  // The message and the system error belong to the latest call on the connection, so failFrom has
  // to run before anything else uses it.
  const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const int osError = db ? sqlite3_system_errno(db) : 0;
  // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE, 2067, gives 19, SQLITE_CONSTRAINT.
  switch (rc & 0xFF) {
    case SQLITE_CONSTRAINT:
      // Only the extended code tells a duplicate key from other broken constraints.
      if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
        return fail(err::DuplicateKey, "Creates Duplicate Key");
      return fail(err::DiskError, "Constraint Failed: " + name + ": " + msg);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return fail(err::FileLocked, "File Is Locked: " + name);
    case SQLITE_CORRUPT: return fail(err::InvalidFile, "Damaged File: " + name);
    case SQLITE_NOTADB: return fail(err::InvalidFile, "Not A Database: " + name);
    case SQLITE_READONLY: return fail(err::AccessDenied, "Read-Only File: " + name);
    case SQLITE_PERM:
    case SQLITE_AUTH: return fail(err::AccessDenied, "Access Denied: " + name);
    case SQLITE_CANTOPEN:
      if (osError == EACCES || osError == EPERM || osError == EROFS)
        return fail(err::AccessDenied, "Access Denied: " + name);
      return fail(err::DiskError, "Cannot Open: " + name + ": " + (osError ? std::strerror(osError) : msg));
    case SQLITE_FULL: return fail(err::DiskError, "Disk full: " + name);
    case SQLITE_NOMEM: return fail(err::DiskError, "Out Of Memory: " + name);
    case SQLITE_IOERR:
      // Permission and space problems can arrive as general I/O errors, so the system's error is
      // looked at before SQLite's cause. A used-up quota counts as a full disk.
      if (osError == EACCES || osError == EPERM) return fail(err::AccessDenied, "Access Denied: " + name);
      if (osError == ENOSPC || osError == EDQUOT) return fail(err::DiskError, "Disk full: " + name);
      return fail(err::DiskError,
                  std::string(ioCause(rc)) + ": " + name + (osError ? std::string(": ") + std::strerror(osError) : ""));
    default: return fail(err::DiskError, "File Error: " + name + ": " + msg);
  }
}

// Makes an SQL identifier by doubling inner quotes: a"b becomes "a""b".
std::string quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace rt::sql
