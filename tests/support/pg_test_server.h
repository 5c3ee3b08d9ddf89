// The tests' PostgreSQL server: a throwaway cluster that ctest starts before the tests
// (pg.start, scripts/pg-test-server) and names to them in SUNDRY_TEST_PG, a libpq conninfo.
// ScratchSchema is a fresh, empty schema of that server, dropped with everything in it when
// the object goes, also when the test fails; ServerTest is a fixture with one, which skips its
// test where no server is named (the test program run by hand; under ctest pg.server_is_up
// fails instead). serverRun and serverValue look at the server raw, as the tests look at the
// data files raw through SQLite.
// Errors: a server that cannot be reached or refuses a statement fails the current test
// (ADD_FAILURE, with the server's message); the schema's ok() is then false.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/files/data_set.h"

namespace support {

// The server's conninfo from SUNDRY_TEST_PG; nothing when it is unset or empty.
std::optional<std::string> testServerConninfo();

// Runs `sql` (one or more statements) on the test server.
bool serverRun(const std::string& sql);
// The first column of the first row of `sql`'s result; nothing for no row, a NULL or an error.
std::optional<std::string> serverValue(const std::string& sql);

class ScratchSchema {
 public:
  // Makes a schema of a name no other test (in this or another process) has. Without a
  // server the object is empty: ok() false, no failure.
  ScratchSchema();
  ~ScratchSchema();
  ScratchSchema(const ScratchSchema&) = delete;
  ScratchSchema& operator=(const ScratchSchema&) = delete;

  bool ok() const { return !name_.empty(); }
  // A plain lower-case identifier: it needs no quoting in SQL.
  const std::string& name() const { return name_; }
  // Where a data set in this schema is kept (for rt::keepDataSetIn).
  rt::DatabasePlace place() const;

 private:
  std::string name_;
};

// A test on the server: skipped without one; schema() is fresh for each test.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const ScratchSchema& schema() const { return *schema_; }

 private:
  std::optional<ScratchSchema> schema_;
};

}  // namespace support
