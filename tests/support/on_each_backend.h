// A screen or run fixture run once on each back end of the data files: the same tests on
// the SQLite files of the scratch directory and on a fresh schema of the tests' throwaway
// PostgreSQL server, which then keeps the scratch directory's data set (dropped after the
// test, once the run's files are closed). The PostgreSQL case skips where SUNDRY_TEST_PG names
// no server (the test program run by hand; under ctest pg.server_is_up fails instead).
//   class StationTest : public support::OnEachBackend<FormTest> {};
//   TEST_P(StationTest, ...) { ... }
//   ON_EACH_BACKEND(StationTest);
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "runtime/files/data_set.h"
#include "tests/runtime/files/datafile_test_util.h"
#include "tests/support/pg_test_server.h"

namespace support {

template <typename Fixture>
class OnEachBackend : public Fixture, public ::testing::WithParamInterface<dftest::BackendCase> {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    if (onDatabase() && !testServerConninfo()) GTEST_SKIP() << "SUNDRY_TEST_PG names no throwaway PostgreSQL server";
  }
  void TearDown() override {
    Fixture::TearDown();
    schema_.reset();
  }
  void keepDataSet(const std::filesystem::path& dir) override {
    if (!onDatabase()) return;
    schema_.emplace();
    if (schema_->ok()) rt::keepDataSetIn(dir.string(), schema_->place());
  }

  bool onDatabase() const { return GetParam().database; }

 private:
  std::optional<ScratchSchema> schema_;
};

}  // namespace support

#define ON_EACH_BACKEND(Suite) \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::ValuesIn(::dftest::backends()), ::dftest::backendName)
