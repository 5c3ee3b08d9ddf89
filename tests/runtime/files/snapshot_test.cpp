// The copy of a set of files as of one instant lets a station that waits to commit through
// once the copy has held its read locks for the give-way time: the station commits without an
// error long before its busy time-out, and the copy, begun again, holds that commit.
#include "runtime/files/snapshot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "runtime/base/errors.h"
#include "tests/support/scratch_dir.h"

namespace {

// A database of one table; `pages` pages of filler besides its one row.
void makeFile(const std::string& path, int pages) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const std::string fill =
      "CREATE TABLE t(x); INSERT INTO t VALUES (1); CREATE TABLE filler(b);"
      "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < " +
      std::to_string(pages) + ") INSERT INTO filler SELECT zeroblob(3500) FROM n";
  EXPECT_EQ(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

int valueIn(const std::string& path) {
  sqlite3* db = nullptr;
  int x = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT x FROM t", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      x = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return x;
}

TEST(CopyAtOneInstant, AStationWaitingToCommitIsLetThroughAndTheCopyBeginsAgain) {
  support::ScratchDir dir;
  std::vector<std::string> sources, copies;
  for (int k = 0; k < 8; ++k) {
    sources.push_back(dir.file("f" + std::to_string(k) + ".db"));
    copies.push_back(dir.file("copy" + std::to_string(k) + ".db"));
    makeFile(sources.back(), k == 0 ? 0 : 300);  // more than one step of the copy each
  }
  // The station, a process of its own (SQLite's locks are a process's): told to go, it sets
  // x = 2 in the first file as one commit, with a busy time-out of a second, and answers with
  // the result and how long the commit took.
  int go[2], answer[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(answer), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char c;
    if (::read(go[0], &c, 1) != 1) _exit(1);
    sqlite3* db = nullptr;
    int result[2] = {sqlite3_open(sources[0].c_str(), &db), 0};
    sqlite3_busy_timeout(db, 1000);
    const auto start = std::chrono::steady_clock::now();
    if (result[0] == SQLITE_OK) result[0] = sqlite3_exec(db, "UPDATE t SET x = 2", nullptr, nullptr, nullptr);
    result[1] = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    sqlite3_close(db);
    _exit(::write(answer[1], result, sizeof result) == sizeof result ? 0 : 1);
  }
  // The first attempt holds the read locks 150 ms a file, 1.2 s in all, past the station's
  // time-out unless the copy gives way; the station is set going after the first file.
  int calls = 0;
  const bool ok = rt::copyAtOneInstant(
      sources, copies, 30,
      [&](size_t) {
        if (++calls > static_cast<int>(sources.size())) return;
        if (calls == 1) { EXPECT_EQ(::write(go[1], "g", 1), 1); }
        ::usleep(150000);
      },
      100);
  EXPECT_TRUE(ok) << rt::errorText();
  int result[2] = {-1, -1};
  EXPECT_EQ(::read(answer[0], result, sizeof result), static_cast<ssize_t>(sizeof result));
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(result[0], SQLITE_OK) << "the station's commit failed";
  EXPECT_LT(result[1], 900) << "ms the station waited";
  EXPECT_GT(calls, static_cast<int>(sources.size())) << "the copy was begun again";
  EXPECT_EQ(valueIn(copies[0]), 2) << "the copy holds the station's commit";
  for (int fd : {go[0], go[1], answer[0], answer[1]}) ::close(fd);
}

}  // namespace
