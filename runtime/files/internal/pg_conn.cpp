#include "runtime/files/internal/pg_conn.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "runtime/base/errors.h"

namespace rt::pg {
namespace {

// The types the back end's statements return (pg_type oids).
constexpr Oid kBytea = 17, kInt8 = 20, kInt4 = 23, kText = 25, kFloat8 = 701, kBool = 16;

uint64_t bigEndian(const char* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | static_cast<uint8_t>(p[i]);
  return v;
}

// The first line of a message: libpq's connection errors go on with the servers it tried.
std::string firstLine(std::string_view m) {
  const size_t end = m.find('\n');
  return std::string(end == std::string_view::npos ? m : m.substr(0, end));
}

}  // namespace

Param Param::of(const sql::Value& v, bool fold) {
  switch (v.kind) {
    case sql::Value::Kind::Integer: return of(v.i);
    case sql::Value::Kind::Real: {
      char b[32];
      std::snprintf(b, sizeof b, "%.17g", v.d);
      return text(b);
    }
    case sql::Value::Kind::Text: {
      std::string s = v.s;
      if (fold)
        for (char& ch : s)
          if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      return text(std::move(s));
    }
    // A field of highest values stands beyond every text a field can hold: the highest
    // code point, which no code page 437 character maps to.
    case sql::Value::Kind::Blob: return text("\xF4\x8F\xBF\xBF");
    case sql::Value::Kind::Null: break;
  }
  return {{}, true};
}

bool Result::ok() const {
  if (!r_) return false;
  const ExecStatusType s = PQresultStatus(r_);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

std::string Result::sqlState() const {
  const char* s = r_ ? PQresultErrorField(r_, PG_DIAG_SQLSTATE) : nullptr;
  return s ? s : "";
}

int64_t Result::affected() const {
  const char* n = r_ ? PQcmdTuples(r_) : nullptr;
  return n && *n ? std::strtoll(n, nullptr, 10) : 0;
}

int64_t Result::integer(int row, int col) const {
  if (isNull(row, col)) return 0;
  const char* p = PQgetvalue(r_, row, col);
  const int n = PQgetlength(r_, row, col);
  switch (PQftype(r_, col)) {
    case kInt8: return static_cast<int64_t>(bigEndian(p, 8));
    case kInt4: return static_cast<int32_t>(bigEndian(p, 4));
    case kBool: return p[0] != 0;
    default: return n == 8 ? static_cast<int64_t>(bigEndian(p, 8)) : 0;
  }
}

void Result::row(int r, sql::Row& out) const {
  const int n = PQnfields(r_);
  out.cols.resize(static_cast<size_t>(n));
  for (int c = 0; c < n; ++c) {
    sql::Value& v = out.cols[static_cast<size_t>(c)];
    v.s.clear();
    if (isNull(r, c)) {
      v.kind = sql::Value::Kind::Null;
      continue;
    }
    switch (PQftype(r_, c)) {
      case kFloat8: {
        const uint64_t bits = bigEndian(PQgetvalue(r_, r, c), 8);
        v.kind = sql::Value::Kind::Real;
        std::memcpy(&v.d, &bits, sizeof v.d);
        break;
      }
      case kText:
        v.kind = sql::Value::Kind::Text;
        v.s.assign(bytes(r, c));
        break;
      case kBytea:
        v.kind = sql::Value::Kind::Blob;
        v.s.assign(bytes(r, c));
        break;
      default:
        v.kind = sql::Value::Kind::Integer;
        v.i = integer(r, c);
        break;
    }
  }
}

bool Connection::connect(const std::string& conninfo, std::string_view file) {
  finish();
  ++trips_;
  PGconn* c = PQconnectdb(conninfo.c_str());
  if (!c || PQstatus(c) != CONNECTION_OK) {
    const std::string why = c ? scrubbed(firstLine(PQerrorMessage(c))) : "out of memory";
    if (c) PQfinish(c);
    return fail(err::DiskError, "Cannot Connect: " + std::string(file) + ": " + why);
  }
  c_ = c;
  pid_ = ::getpid();
  // The server's notices (a schema already there) are no one's business on a terminal.
  PQsetNoticeProcessor(
      c_, [](void*, const char*) {}, nullptr);
  // Text in the form the record codec gives it, whatever the server's defaults.
  ++trips_;
  Result r(PQexec(c_, "SET client_encoding = 'UTF8'"));
  return true;
}

void Connection::finish() {
  if (!c_) return;
  if (pid_ == ::getpid()) {
    PQfinish(c_);
  } else {
    // A child's Terminate message would end its parent's session: only the descriptor goes,
    // and libpq's memory with the child.
    const int fd = PQsocket(c_);
    if (fd >= 0) ::close(fd);
  }
  c_ = nullptr;
}

bool Connection::inTransaction() const { return c_ && PQtransactionStatus(c_) != PQTRANS_IDLE; }
bool Connection::inFailedTransaction() const { return c_ && PQtransactionStatus(c_) == PQTRANS_INERROR; }

Result Connection::exec(const std::string& text, const Params& params) const {
  if (!c_ || pid_ != ::getpid()) return Result();
  ++trips_;
  std::vector<const char*> values(params.size());
  std::vector<int> lengths(params.size()), formats(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    values[i] = params[i].null ? nullptr : params[i].value.data();
    lengths[i] = static_cast<int>(params[i].value.size());
    formats[i] = params[i].binary ? 1 : 0;
  }
  return Result(PQexecParams(c_, text.c_str(), static_cast<int>(params.size()), nullptr, values.data(), lengths.data(),
                             formats.data(), 1));
}

bool Connection::run(const std::string& text, std::string_view file, const Params& params) const {
  const Result r = exec(text, params);
  return r.ok() || failFrom(*this, r, file);
}

std::string Connection::identifier(std::string_view name) const {
  char* q = c_ ? PQescapeIdentifier(c_, name.data(), name.size()) : nullptr;
  if (!q) return sql::quoted(name);
  std::string out(q);
  PQfreemem(q);
  return out;
}

std::string scrubbed(std::string_view message) {
  std::string out(message);
  // A conninfo echoed back: every password=... up to the next blank.
  for (size_t at = out.find("password="); at != std::string::npos; at = out.find("password=", at + 9)) {
    const size_t end = out.find_first_of(" \n", at);
    out.replace(at + 9, (end == std::string::npos ? out.size() : end) - at - 9, "***");
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

bool failFrom(const Connection& c, const Result& r, std::string_view file) {
  const std::string name(file), state = r.sqlState();
  if (!c.alive() || state.starts_with("08") || state == "57P01" || state == "57P02" || state == "57P03")
    return fail(err::DiskError, "Connection Lost: " + name);
  const char* primary = r.get() ? PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  const std::string msg = scrubbed(primary ? primary : c.get() ? firstLine(PQerrorMessage(c.get())) : "no connection");
  if (state == "23505") return fail(err::DuplicateKey, "Creates Duplicate Key");
  if (state == "55P03") return fail(err::FileLocked, "File Is Locked: " + name);
  if (state == "42501") return fail(err::AccessDenied, "Access Denied: " + name);
  if (state == "25006") return fail(err::AccessDenied, "Read-Only File: " + name);
  if (state == "53100") return fail(err::DiskError, "Disk full: " + name);
  if (state == "53200") return fail(err::DiskError, "Out Of Memory: " + name);
  if (state == "57014") return fail(err::DiskError, "Statement Timed Out: " + name);
  if (state == "40001") return fail(err::DiskError, "Serialization Failure: " + name);
  if (state == "40P01") return fail(err::DiskError, "Deadlock: " + name);
  if (state.starts_with("23")) return fail(err::DiskError, "Constraint Failed: " + name + ": " + msg);
  return fail(err::DiskError, "File Error: " + name + ": " + msg);
}

}  // namespace rt::pg
