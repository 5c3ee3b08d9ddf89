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

// The `n`th word of a statement's text (from 0), in upper case.
std::string word(std::string_view text, int n) {
  size_t at = 0;
  for (;; --n) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '(')) ++at;
    size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n' && text[end] != '(') ++end;
    if (n == 0) {
      std::string w(text.substr(at, end - at));
      for (char& ch : w)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      return w;
    }
    if (end == at) return {};
    at = end;
  }
}

// Whether the server can prepare the statement: a query or a write of rows. A transaction's or
// a savepoint's statement, a SET (whose value is in its text) or DDL is sent as it is.
bool preparable(std::string_view text) {
  const std::string w = word(text, 0);
  return w == "SELECT" || w == "WITH" || w == "INSERT" || w == "UPDATE" || w == "DELETE" || w == "VALUES";
}

// Whether the statement ends the transaction block, and with it every savepoint.
bool endsTransaction(std::string_view text) {
  const std::string w = word(text, 0);
  return (w == "COMMIT" || w == "END" || w == "ABORT" || w == "ROLLBACK") && word(text, 1) != "TO";
}

// A prepared statement the session no longer has as it was: the name gone, or the tables it
// reads changed so that its result would change its columns.
bool stale(const Result& r) {
  const std::string state = r.sqlState();
  return state == "26000" || state == "0A000";
}

struct Bound {
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  explicit Bound(const Params& params) : values(params.size()), lengths(params.size()), formats(params.size()) {
    for (size_t i = 0; i < params.size(); ++i) {
      values[i] = params[i].null ? nullptr : params[i].value.data();
      lengths[i] = static_cast<int>(params[i].value.size());
      formats[i] = params[i].binary ? 1 : 0;
    }
  }
  int count() const { return static_cast<int>(values.size()); }
};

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
  // Text in the form the record codec gives it, whatever the server's defaults. A prepared
  // statement keeps one plan whatever its parameters: the back end's reads and writes seek
  // their rows in an index either way, and left to choose the server keeps planning the
  // reads at every run (measured: positioning 2.3x the raw query so, 1.2x with one plan).
  ++trips_;
  Result r(PQexec(c_, "SET client_encoding = 'UTF8'; SET plan_cache_mode = force_generic_plan"));
  return true;
}

void Connection::finish() {
  forget();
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

void Connection::forget() {
  queued_ = 0;
  heldFailure_ = Result();
  broken_ = queueFailed_ = false;
  statements_.clear();
  ahead_.clear();
  dropped_.clear();
}

void Connection::sendAhead(std::string text) const { ahead_.push_back(std::move(text)); }

bool Connection::takeBack(std::string_view text) const {
  for (auto at = ahead_.begin(); at != ahead_.end(); ++at)
    if (*at == text) {
      ahead_.erase(at);
      return true;
    }
  return false;
}

// The text's entry, made on its first run (`first`); past the bound the least recently run
// goes, and its prepared statement with the next exchange.
Connection::Statement* Connection::remember(const std::string& text, bool& first) const {
  auto [at, made] = statements_.try_emplace(text);
  at->second.lastRun = ++runs_;
  first = made;
  if (!made || statements_.size() <= kPreparedKept) return &at->second;
  auto oldest = statements_.begin();
  for (auto it = statements_.begin(); it != statements_.end(); ++it)
    if (it->second.lastRun < oldest->second.lastRun) oldest = it;
  if (!oldest->second.name.empty()) dropped_.push_back("DEALLOCATE " + oldest->second.name);
  statements_.erase(oldest);
  return &statements_.find(text)->second;
}

// Whether `st`, a text run before, is to be prepared in this exchange: it is given its name.
bool Connection::toPrepare(Statement* st, bool first) const {
  if (!st || first || !st->name.empty()) return false;
  st->name = "st" + std::to_string(++named_);
  return true;
}

// What goes ahead of the next statement in its exchange: the savepoints' statements sent
// ahead, and the DEALLOCATEs of statements dropped (but in a failed transaction, where one
// would fail, and the statement after it with it).
std::vector<std::string> Connection::takeAhead() const {
  std::vector<std::string> before;
  before.swap(ahead_);
  if (!dropped_.empty() && PQtransactionStatus(c_) != PQTRANS_INERROR) {
    before.insert(before.end(), dropped_.begin(), dropped_.end());
    dropped_.clear();
  }
  return before;
}

Result Connection::exec(const std::string& text, const Params& params) const {
  queueFailed_ = false;
  if (!c_ || pid_ != ::getpid()) return Result();
  if (broken_) {
    // A queued write failed: the block is failed and what follows undone, its failure the
    // answer of this statement, and the end of the block a rollback.
    broken_ = false;
    queueFailed_ = true;
    ahead_.clear();
    if (endsTransaction(text)) Result undo(send("ROLLBACK", {}, nullptr));
    return std::move(heldFailure_);
  }
  // A savepoint's statement belongs to its transaction: gone with its end, or with the
  // transaction itself (the server ended it).
  if (endsTransaction(text) || PQtransactionStatus(c_) == PQTRANS_IDLE) ahead_.clear();
  bool first = false;
  Statement* st = preparable(text) ? remember(text, first) : nullptr;
  const bool prepare = toPrepare(st, first);
  const std::vector<std::string> before = takeAhead();
  const bool wasIdle = PQtransactionStatus(c_) == PQTRANS_IDLE;
  Result r =
      before.empty() && !prepare && queued_ == 0 ? send(text, params, st) : exchange(before, text, params, st, prepare);
  // The end of a block left undone behind a failed queued write: the block is rolled back.
  if (queueFailed_ && endsTransaction(text) && PQtransactionStatus(c_) == PQTRANS_INERROR)
    Result undo(send("ROLLBACK", {}, nullptr));
  if (st && !st->name.empty() && !r.ok() && !queueFailed_ && stale(r)) {
    // Prepared again at its next run. Outside a transaction block the failure cost nothing
    // else, so the text is run afresh at once.
    if (r.sqlState() != "26000") dropped_.push_back("DEALLOCATE " + st->name);
    statements_.erase(text);
    if (wasIdle && PQtransactionStatus(c_) == PQTRANS_IDLE) r = send(text, params, nullptr);
  }
  return r;
}

void Connection::queue(const std::string& text, const Params& params) const {
  // A failed block takes nothing more: the failure is the next statement's answer.
  if (!c_ || pid_ != ::getpid() || broken_) return;
  bool first = false;
  Statement* st = remember(text, first);
  const bool prepare = toPrepare(st, first);
  const std::vector<std::string> before = takeAhead();
  const bool sent = PQenterPipelineMode(c_) == 1 && sendAll(before, text, params, st, prepare);
  queued_ += before.size() + (prepare ? 2 : 1);
  // Unsent, the write is failed as a lost connection's would be: read as such at the drain.
  if (!sent || queued_ >= kQueuedMost) drain();
}

// Reads the answers of the queued writes in an exchange of their own.
void Connection::drain() const {
  ++trips_;
  const size_t expected = queued_;
  queued_ = 0;
  std::vector<Result> results = collect(PQpipelineSync(c_) == 1, expected);
  for (Result& r : results)
    if (!r.ok()) {
      heldFailure_ = std::move(r);
      broken_ = true;
      return;
    }
  if (results.size() < expected) {
    heldFailure_ = Result();
    broken_ = true;
  }
}

// One statement, one exchange: by name when it is prepared.
Result Connection::send(const std::string& text, const Params& params, const Statement* st) const {
  ++trips_;
  const Bound b(params);
  if (st && !st->name.empty())
    return Result(
        PQexecPrepared(c_, st->name.c_str(), b.count(), b.values.data(), b.lengths.data(), b.formats.data(), 1));
  return Result(
      PQexecParams(c_, text.c_str(), b.count(), nullptr, b.values.data(), b.lengths.data(), b.formats.data(), 1));
}

// The statements `before`, the prepare of `st` when `prepare`, and the statement, sent on the
// pipeline after whatever was queued, with one sync: one exchange. Its result is the first
// failure's, else the statement's. A failure ahead of the statement leaves the rest undone
// (the pipeline aborted) and, inside a transaction block, the transaction failed, as the
// statement's own would.
Result Connection::exchange(const std::vector<std::string>& before, const std::string& text, const Params& params,
                            Statement* st, bool prepare) const {
  ++trips_;
  if (PQenterPipelineMode(c_) != 1) {
    if (prepare) st->name.clear();
    return Result();
  }
  const size_t owed = queued_;
  queued_ = 0;
  const bool sent = sendAll(before, text, params, st, prepare) && PQpipelineSync(c_) == 1;
  const size_t ahead = owed + before.size(), expected = ahead + (prepare ? 2 : 1);
  std::vector<Result> results = collect(sent, expected);
  if (prepare && (results.size() <= ahead || !results[ahead].ok())) st->name.clear();
  for (size_t i = 0; i < results.size(); ++i)
    if (!results[i].ok()) {
      queueFailed_ = i < owed;
      return std::move(results[i]);
    }
  queueFailed_ = owed > 0 && results.size() < owed;
  if (results.size() < expected) return Result();
  return std::move(results.back());
}

// Sends, without a sync, the statements `before`, the prepare of `st` when `prepare`, and the
// statement.
bool Connection::sendAll(const std::vector<std::string>& before, const std::string& text, const Params& params,
                         const Statement* st, bool prepare) const {
  const Bound b(params);
  bool sent = true;
  for (const std::string& t : before)
    sent = sent && PQsendQueryParams(c_, t.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
  if (prepare) sent = sent && PQsendPrepare(c_, st->name.c_str(), text.c_str(), b.count(), nullptr) == 1;
  if (st && !st->name.empty())
    return sent && PQsendQueryPrepared(c_, st->name.c_str(), b.count(), b.values.data(), b.lengths.data(),
                                       b.formats.data(), 1) == 1;
  return sent && PQsendQueryParams(c_, text.c_str(), b.count(), nullptr, b.values.data(), b.lengths.data(),
                                   b.formats.data(), 1) == 1;
}

// The results of the `expected` statements sent, up to the sync (none when not `sent`), and
// the connection out of pipeline mode; a lost connection gives fewer.
std::vector<Result> Connection::collect(bool sent, size_t expected) const {
  std::vector<Result> results;
  while (sent && results.size() < expected) {
    Result r(PQgetResult(c_));
    if (!r.get()) break;  // the connection lost
    while (PGresult* rest = PQgetResult(c_)) PQclear(rest);
    results.push_back(std::move(r));
  }
  for (int guard = 0; sent && guard < 4; ++guard) {
    PGresult* s = PQgetResult(c_);
    if (!s && PQstatus(c_) != CONNECTION_OK) break;
    const bool synced = s && PQresultStatus(s) == PGRES_PIPELINE_SYNC;
    PQclear(s);
    if (synced) break;
  }
  PQexitPipelineMode(c_);
  return results;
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
