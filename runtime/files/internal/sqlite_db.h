// Thin RAII over SQLite for the data-file layer: a prepared statement that resets itself after
// use, a copied column value, and the mapping of SQLite result codes to the runtime's error
// codes (built through rt::fail). Statements belong to one connection and die before it.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rt::sql {

// A value as SQLite keeps it, copied out of a row so that it outlives the statement.
struct Value {
  enum class Kind : uint8_t { Null, Integer, Real, Text, Blob } kind = Kind::Null;
  int64_t i = 0;
  double d = 0;
  std::string s;  // Text and Blob

  static Value integer(int64_t v) { return {Kind::Integer, v, 0, {}}; }
  static Value real(double v) { return {Kind::Real, 0, v, {}}; }
  static Value text(std::string v) { return {Kind::Text, 0, 0, std::move(v)}; }
  static Value blob(std::string v) { return {Kind::Blob, 0, 0, std::move(v)}; }
};

class Statement {
 public:
  Statement() = default;
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // SQLITE_OK or the error of preparing `sql` on `db`.
  int prepare(sqlite3* db, std::string_view sql);
  sqlite3_stmt* get() const { return stmt_; }

  void bind(int index, const Value& v);
  void bindInt(int index, int64_t v) { sqlite3_bind_int64(stmt_, index, v); }
  void bindText(int index, std::string_view v) {
    sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void bindBlob(int index, std::string_view v) {
    sqlite3_bind_blob(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void bindNull(int index) { sqlite3_bind_null(stmt_, index); }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(stmt_); }
  // Ends the use: resets the statement (ending its read) and clears its bindings.
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

  int64_t columnInt(int col) const { return sqlite3_column_int64(stmt_, col); }
  double columnReal(int col) const { return sqlite3_column_double(stmt_, col); }
  std::string_view columnText(int col) const;
  std::string_view columnBlob(int col) const;
  int columnType(int col) const { return sqlite3_column_type(stmt_, col); }
  Value column(int col) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// One row copied out of a statement: read after the statement was reset, with the column
// accessors of Statement.
struct Row {
  std::vector<Value> cols;

  static Row of(const Statement& s);
  // The statement's current row in place of this one's, reusing its storage.
  void assign(const Statement& s);
  int columnType(int col) const;
  int64_t columnInt(int col) const;
  double columnReal(int col) const;
  std::string columnText(int col) const;  // numbers as their digits
  std::string_view columnBlob(int col) const;
  const Value& column(int col) const { return cols[static_cast<size_t>(col)]; }
};

// Rows read ahead, first in first out. Rows taken stay in place as storage for the rows of the
// next fetch, so a long pass copies rows out of SQLite without allocating for each.
class RowQueue {
 public:
  bool empty() const { return head_ == end_; }
  size_t size() const { return end_ - head_; }
  void clear() { head_ = end_ = 0; }
  // Appends the statement's current row.
  void push(const Statement& s) {
    if (end_ == rows_.size()) rows_.emplace_back();
    rows_[end_++].assign(s);
  }
  // Valid until the next push or clear.
  const Row& front() const { return rows_[head_]; }
  const Row& back() const { return rows_[end_ - 1]; }
  void popFront() {
    if (++head_ == end_) head_ = end_ = 0;
  }

 private:
  std::vector<Row> rows_;
  size_t head_ = 0, end_ = 0;
};

// Resets a statement when the scope ends, so no read stays open between operations.
class ResetOnExit {
 public:
  explicit ResetOnExit(Statement& s) : s_(s) {}
  ~ResetOnExit() { s_.reset(); }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  Statement& s_;
};

// Runs SQL without results; the SQLite result code.
int exec(sqlite3* db, const char* sql);

// Opens a connection (sqlite3_open_v2 with `flags`), the library's settings for the whole
// process made before the first: no count of the memory it uses, which took a process-wide
// lock at every allocation of every statement and which nothing here reads. Every connection
// of the data files is opened here. The SQLite result code; *db is set even on failure.
int openDatabase(const std::string& path, int flags, sqlite3** db);

// Records the runtime error for SQLite result `rc` on `db` while working on `file`:
// constraint -> 40, busy -> 32, corrupt or not a database -> 47, read-only or permission -> 5,
// anything else -> 90 with SQLite's text. Returns false.
bool failFrom(sqlite3* db, int rc, std::string_view file);

// Quotes an identifier for SQL: "name", with inner quotes doubled.
std::string quoted(std::string_view name);

}  // namespace rt::sql
