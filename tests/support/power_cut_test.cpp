// The power cut of the shim on plain SQLite files: what a cut keeps that a kill would not,
// and what it drops that a kill would keep. A marker written past SQLite (which the cut
// leaves) tells the check how far the run had gone.
#include "tests/support/power_cut.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/crash_points.h"
#include "tests/support/scratch_dir.h"

namespace {

bool exec(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The rows of t in `file`, opened (and its hot journal rolled back) as the next run would.
std::string rows(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
    sqlite3_exec(
        db, "SELECT x FROM t ORDER BY x",
        [](void* o, int, char** v, char**) {
          *static_cast<std::string*>(o) += v[0];
          return 0;
        },
        &out, nullptr);
  }
  sqlite3_close(db);
  return out;
}

void mark(const std::filesystem::path& dir) { std::ofstream(dir / "marker") << "1"; }

struct PowerCutTest : ::testing::Test {
  void SetUp() override {
    std::filesystem::create_directory(tmpl());
    for (const char* f : {"a.db", "b.db"}) ASSERT_TRUE(exec(tmpl() / f, "CREATE TABLE t(x)"));
    test.templateDir = tmpl();
    test.runDir = scratch.file("run");
    test.powerCut = true;
  }
  std::filesystem::path tmpl() { return scratch.file("template"); }
  support::ScratchDir scratch;
  support::CrashRun test;
};

TEST_F(PowerCutTest, ACommitWhoseJournalsDeletionWasNeverSyncedIsUndone) {
  // One commit, then another. At FULL, a commit deletes its journal without syncing the
  // directory: until the next journal's first sync does, the deleted one is still on the disk
  // and rolls its commit back, and so after the last commit too. EXTRA syncs it at once.
  const struct {
    const char* synchronous;
    int undoneInTheRun;
    const char* atTheEnd;
  } settings[] = {{"FULL", 1, "1"}, {"EXTRA", 0, "12"}};
  for (const auto& r : settings) {
    SCOPED_TRACE(r.synchronous);
    const std::string pragma = std::string("PRAGMA synchronous = ") + r.synchronous + "; ";
    test.run = [&](const std::filesystem::path& dir) {
      if (!exec(dir / "a.db", pragma + "INSERT INTO t VALUES (1)")) return 2;
      mark(dir);
      return exec(dir / "a.db", pragma + "INSERT INTO t VALUES (2)") ? 0 : 3;
    };
    int undone = 0;
    test.check = [&](const std::filesystem::path& dir, bool completed) {
      const std::string left = rows(dir / "a.db");
      EXPECT_TRUE(left == "" || left == "1" || left == "12") << left;
      if (completed) {
        EXPECT_EQ(left, r.atTheEnd);
      } else if (std::filesystem::exists(dir / "marker") && left.empty()) {
        ++undone;
      }
      EXPECT_EQ(support::integrityCheck(dir / "a.db"), "ok");
    };
    const support::CrashResult result = support::killAtEveryChange(test);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(undone, r.undoneInTheRun) << "cuts after the first commit that undid it";
  }
}

TEST_F(PowerCutTest, WritesOfAFileNeverSyncedAreLost) {
  test.run = [](const std::filesystem::path& dir) {
    if (!exec(dir / "a.db", "PRAGMA synchronous = OFF; INSERT INTO t VALUES (1)")) return 2;
    mark(dir);
    return exec(dir / "b.db", "INSERT INTO t VALUES (1)") ? 0 : 3;
  };
  test.check = [&](const std::filesystem::path& dir, bool completed) {
    if (!completed) {
      EXPECT_TRUE(std::filesystem::exists(dir / "marker")) << "a.db's commit made no sync";
      EXPECT_EQ(rows(dir / "a.db"), "") << "its commit never reached the disk";
    }
    EXPECT_NE(rows(dir / "b.db"), "11") << "one row at most";
    for (const char* f : {"a.db", "b.db"}) EXPECT_EQ(support::integrityCheck(dir / f), "ok") << f;
  };
  const support::CrashResult result = support::killAtEveryChange(test);
  EXPECT_TRUE(result.completed);
  EXPECT_GT(result.crashes, 0);
}

}  // namespace
