// Helpers for the data-file tests: the back ends the contract tests run against, a fresh
// temporary directory per test (the shared scratch directory) and small record builders over
// the real layouts.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/data_set.h"
#include "runtime/files/datafile.h"
#include "runtime/files/internal/backend.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/scratch_dir.h"

namespace dftest {

// A kind of back end, by the name its tests carry. `database`: the data set of every scratch
// directory the test makes (TempDir) is kept in a fresh schema of the throwaway server named
// by SUNDRY_TEST_PG, dropped at the test's end; the files open on it whatever the factory.
struct BackendCase {
  const char* name;
  rt::storage::BackendFactory make;
  bool database = false;
};

inline const std::vector<BackendCase>& backends() {
  static const std::vector<BackendCase> all{{"Sqlite", &rt::storage::makeSqliteBackend},
                                            {"Postgres", &rt::storage::makeSqliteBackend, true}};
  return all;
}

// The SQLite case alone: for tests about the files themselves (their bytes, journal, pages).
inline const std::vector<BackendCase>& fileBackends() {
  static const std::vector<BackendCase> files{backends().front()};
  return files;
}

// The schemas of the running test on a database, one for each scratch directory it made.
struct TestDatabase {
  std::vector<std::unique_ptr<support::ScratchSchema>> schemas;
};
inline TestDatabase*& currentDatabase() {
  static TestDatabase* current = nullptr;
  return current;
}

// A fixture of the contract tests, which run once on each back end: every DataFile a test makes
// (in its process and in the children it forks) is on the parameter's back end. A suite derives
// from it and is instantiated with DATAFILE_ON_EACH_BACKEND.
class OnEachBackend : public ::testing::TestWithParam<BackendCase> {
 protected:
  OnEachBackend() : choice_(GetParam().make) {}

  void SetUp() override {
    if (!GetParam().database) return;
    if (!support::testServerConninfo()) GTEST_SKIP() << "SUNDRY_TEST_PG names no throwaway PostgreSQL server";
    currentDatabase() = &database_;
  }

  // The schemas are dropped once the test's files are closed.
  void TearDown() override {
    if (currentDatabase() == &database_) currentDatabase() = nullptr;
    database_.schemas.clear();
  }

  bool onDatabase() const { return GetParam().database; }

 private:
  rt::storage::BackendChoice choice_;
  TestDatabase database_;
};

inline void PrintTo(const BackendCase& backend, std::ostream* os) { *os << backend.name; }

inline std::string backendName(const ::testing::TestParamInfo<BackendCase>& tested) { return tested.param.name; }

#define DATAFILE_ON_EACH_BACKEND(Suite) \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::ValuesIn(::dftest::backends()), ::dftest::backendName)
// In a test of an OnEachBackend suite: what follows is about the SQLite files themselves.
#define SKIP_ON_DATABASE() \
  if (onDatabase()) GTEST_SKIP() << "about the SQLite file itself"

#define DATAFILE_ON_FILES(Suite) \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::ValuesIn(::dftest::fileBackends()), ::dftest::backendName)

// A fresh temporary directory per test (the current directory stays as it is). In a test on a
// database its data set is a fresh schema there.
class TempDir : public support::ScratchDir {
 public:
  explicit TempDir(std::string_view prefix = "sundry-test-", Cwd cwd = Cwd::Keep) : ScratchDir(prefix, cwd) {
    TestDatabase* db = currentDatabase();
    if (!db || !ok()) return;
    auto schema = std::make_unique<support::ScratchSchema>();
    if (!schema->ok()) return;
    rt::keepDataSetIn(path(), schema->place());
    db->schemas.push_back(std::move(schema));
  }
  ~TempDir() {
    if (currentDatabase() && ok()) rt::keepDataSetInFiles(path());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// The log as two stations have it: each its own record buffer and its own DataFile, both in
// `dir` (neither file is opened). Taken apart where it is used:
//   dftest::TwoStations stations(dir.path());
//   auto& [rec, theirs, file, other] = stations;
struct TwoStations {
  explicit TwoStations(const std::string& dir) {
    file.setDirectory(dir);
    other.setDirectory(dir);
  }
  data::LogRecord rec{}, theirs{};
  rt::DataFile file{data::LOG_LAYOUT, &rec}, other{data::LOG_LAYOUT, &theirs};
};

// Removes a data file of `dir`: its file, or its tables in the directory's schema (the table
// named after the file, and its freed numbers) with its rows in the schema's shared tables.
inline void removeDataFile(const support::ScratchDir& dir, const rt::FileLayout& layout) {
  const auto place = rt::databaseOf(dir.path());
  if (!place) {
    std::filesystem::remove(dir.file(layout.fileName));
    return;
  }
  std::string table = layout.fileName;
  table = table.substr(0, table.find('.'));
  for (char& c : table) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string s = place->schema + ".";
  EXPECT_TRUE(support::serverRun("DROP TABLE IF EXISTS " + s + table + ", " + s + table +
                                 "_freed; DO $$ BEGIN IF to_regclass('" + s + "header') IS NOT NULL THEN DELETE FROM " +
                                 s + "header WHERE file = '" + table + "'; DELETE FROM " + s + "tally WHERE file = '" +
                                 table + "'; END IF; END $$"));
}

inline void setLog(data::LogRecord& r, const char* project, const char* client, int32_t date, const char* job) {
  std::memset(&r, ' ', sizeof r);
  r.PROJECT.set(project);
  r.CLIENT.set(client);
  r.DATE.set(date);
  r.HOURS.set(150);
  r.JOB.set(job);
  r.STATUS.set("N");
  r.RATE.set(5000);
  r.TOTAL.set(7500);
  r.POSTED.set("N");
}

// The log made by the first station with `entries` entries, job "entry <i>" from 0, dated 100
// on in steps of `dateStep`, then opened shared by both.
inline void makeSharedLog(TwoStations& s, int entries, int dateStep) {
  auto& [rec, theirs, file, other] = s;
  file.create();
  file.stream();
  for (int i = 0; i < entries; ++i) {
    setLog(rec, "P", "C", 100 + i * dateStep, ("entry " + std::to_string(i)).c_str());
    file.add();
  }
  file.flush();
  file.close();
  file.share();
  other.share();
}

#define EXPECT_CODE(code) EXPECT_EQ(rt::errorCode(), (code)) << rt::errorText()
#define ASSERT_CODE(code) ASSERT_EQ(rt::errorCode(), (code)) << rt::errorText()

}  // namespace dftest
