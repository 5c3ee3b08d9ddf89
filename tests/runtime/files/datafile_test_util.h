// Helpers for the data-file tests: the back ends the contract tests run against, a fresh
// temporary directory per test (the shared scratch directory) and small record builders over
// the real layouts.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "runtime/files/internal/backend.h"
#include "tests/support/scratch_dir.h"

namespace dftest {

// A kind of back end, by the name its tests carry.
struct BackendCase {
  const char* name;
  rt::storage::BackendFactory make;
};

inline const std::vector<BackendCase>& backends() {
  static const std::vector<BackendCase> all{{"Sqlite", &rt::storage::makeSqliteBackend}};
  return all;
}

// A fixture of the contract tests, which run once on each back end: every DataFile a test makes
// (in its process and in the children it forks) is on the parameter's back end. A suite derives
// from it and is instantiated with DATAFILE_ON_EACH_BACKEND.
class OnEachBackend : public ::testing::TestWithParam<BackendCase> {
 protected:
  OnEachBackend() : choice_(GetParam().make) {}

 private:
  rt::storage::BackendChoice choice_;
};

inline void PrintTo(const BackendCase& backend, std::ostream* os) { *os << backend.name; }

inline std::string backendName(const ::testing::TestParamInfo<BackendCase>& tested) { return tested.param.name; }

#define DATAFILE_ON_EACH_BACKEND(Suite) \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::ValuesIn(::dftest::backends()), ::dftest::backendName)

// A fresh temporary directory per test (the current directory stays as it is).
using TempDir = support::ScratchDir;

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

#define EXPECT_CODE(code) EXPECT_EQ(rt::errorCode(), (code)) << rt::errorText()
#define ASSERT_CODE(code) ASSERT_EQ(rt::errorCode(), (code)) << rt::errorText()

}  // namespace dftest
