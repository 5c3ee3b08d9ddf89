// Thin RAII over libpq for the data-file layer: a result freed when it goes, a connection that
// is never used or finished across a fork, statements run with parameters only (values are
// never pasted into SQL text), results in binary form copied into the rows the record codec
// reads, and the mapping of SQLSTATEs to the runtime's error codes (built through rt::fail).
//
// A statement's text is parsed and planned by the server at every PQexecParams; a connection
// therefore prepares a statement (a name of its own) the second time it runs its text, and runs
// it by name from then on. Only statements the server can prepare are kept (a query or a
// DML statement: never a transaction's, a savepoint's, a SET or DDL), and only so many, the
// least recently run dropped from the session. A statement run once (the checks of an open)
// is not prepared at all. The names belong to the session: a reconnect starts with none.
// Whatever has to go to the server besides (a prepare, a dropped statement's DEALLOCATE, a
// savepoint's statement sent ahead) goes in the same exchange as the statement, through
// libpq's pipeline mode, so it costs no round trip of its own. A session keeps one plan for
// each prepared statement, whatever its parameters (connect).
//
// A write whose answer can wait (queue) is sent on the pipeline and not waited for: its result
// is read in the exchange of the next statement that is waited for, or when so many wait that
// the server's answers could fill the socket. Inside a transaction block a failure of one
// leaves the block failed, and the statements after it undone, up to that exchange, whose
// result is then the queued write's failure (queuedFailed()).
#pragma once
#include <libpq-fe.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/files/internal/sqlite_db.h"

namespace rt::pg {

// One statement parameter, in text form; a sealed record travels as bytes.
struct Param {
  std::string value;
  bool null = false;
  bool binary = false;

  static Param of(int64_t v) { return {std::to_string(v)}; }
  static Param text(std::string v) { return {std::move(v)}; }
  static Param bytes(std::string v) { return {std::move(v), false, true}; }
  // A value of the record codec; `fold`: a case-insensitive key's text, ASCII letters folded.
  static Param of(const sql::Value& v, bool fold = false);
};
using Params = std::vector<Param>;

class Result {
 public:
  Result() = default;
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  Result& operator=(Result&& o) noexcept {
    std::swap(r_, o.r_);
    return *this;
  }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  bool ok() const;
  PGresult* get() const { return r_; }
  std::string sqlState() const;
  int rows() const { return r_ ? PQntuples(r_) : 0; }
  int64_t affected() const;
  bool isNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
  int64_t integer(int row, int col) const;
  std::string_view bytes(int row, int col) const {
    return {PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col))};
  }
  // The row as the record codec reads it: bigint as Integer, double as Real, text as Text,
  // bytea as Blob.
  void row(int r, sql::Row& out) const;

 private:
  PGresult* r_ = nullptr;
};

class Connection {
 public:
  Connection() = default;
  ~Connection() { finish(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects to `conninfo`; false with the error recorded (naming `file`, never a password).
  bool connect(const std::string& conninfo, std::string_view file);
  // Ends the session. In a process forked from the one that connected only the socket's
  // descriptor is closed: the session, and its locks, belong to the parent.
  void finish();
  bool connected() const { return c_ != nullptr; }
  PGconn* get() const { return c_; }
  // Whether the session is in a transaction block (idle in one, or in a failed one).
  bool inTransaction() const;
  bool inFailedTransaction() const;
  bool alive() const { return c_ && PQstatus(c_) == CONNECTION_OK; }

  Result exec(const std::string& text, const Params& params = {}) const;
  // Sends `text` ahead of the next statement, in its exchange: a savepoint's statement, which
  // fails only with its transaction, so its outcome is the next statement's. What waits is
  // dropped when the next statement ends the transaction, which ends the savepoints too, or
  // finds none.
  void sendAhead(std::string text) const;
  // Takes `text` back if it is still waiting: whether it was.
  bool takeBack(std::string_view text) const;
  // The most statements a session keeps prepared.
  static constexpr size_t kPreparedKept = 96;
  // Sends `text` on the pipeline without waiting for its answer (see above).
  void queue(const std::string& text, const Params& params) const;
  // Writes sent by queue() whose answers are not read yet.
  [[nodiscard]] size_t queued() const { return queued_; }
  // Whether the last statement's failure was a queued write's.
  [[nodiscard]] bool queuedFailed() const { return queueFailed_; }
  // The most writes that wait for their answers.
  static constexpr size_t kQueuedMost = 128;
  // Runs `text`; false with the error recorded naming `file`.
  bool run(const std::string& text, std::string_view file, const Params& params = {}) const;

  std::string identifier(std::string_view name) const;

  // Exchanges with the server since this object was made, over every session it has had: one
  // for each connect and each statement sent (with whatever goes in its exchange), whatever
  // its outcome. What a command costs over a network is this times the latency, so tests and
  // benchmarks read it.
  [[nodiscard]] int64_t roundTrips() const { return trips_; }

 private:
  // A text seen on this session: its prepared statement's name once it has one.
  struct Statement {
    std::string name;
    uint64_t lastRun = 0;
  };
  Statement* remember(const std::string& text, bool& first) const;
  bool toPrepare(Statement* st, bool first) const;
  std::vector<std::string> takeAhead() const;
  Result send(const std::string& text, const Params& params, const Statement* st) const;
  Result exchange(const std::vector<std::string>& before, const std::string& text, const Params& params, Statement* st,
                  bool prepare) const;
  bool sendAll(const std::vector<std::string>& before, const std::string& text, const Params& params,
               const Statement* st, bool prepare) const;
  std::vector<Result> collect(bool sent, size_t expected) const;
  void drain() const;
  void forget();

  PGconn* c_ = nullptr;
  pid_t pid_ = 0;
  mutable int64_t trips_ = 0;
  mutable std::unordered_map<std::string, Statement> statements_;
  mutable uint64_t runs_ = 0, named_ = 0;
  // Savepoints' statements sent ahead of the next one; DEALLOCATEs of statements dropped.
  mutable std::vector<std::string> ahead_, dropped_;
  // Answers owed by queued writes; a failure among them read at the bound (`broken_`, its result
  // kept for the next statement) and whether the last statement's failure was theirs.
  mutable size_t queued_ = 0;
  mutable Result heldFailure_;
  mutable bool broken_ = false, queueFailed_ = false;
};

// Records the runtime error for a failed statement on `c` while working on `file`: a unique
// key -> 40, a lock time-out -> 32, privileges or a read-only server -> 5, anything else -> 90
// with a text that names the file and the cause. Returns false.
bool failFrom(const Connection& c, const Result& r, std::string_view file);
// A server's or libpq's message without anything that could be a secret of the conninfo.
std::string scrubbed(std::string_view message);

}  // namespace rt::pg
