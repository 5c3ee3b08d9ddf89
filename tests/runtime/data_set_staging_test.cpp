// A data set copied into a database is staged in a schema of its own and put in the place of
// the data set's schema in one transaction, only while that schema holds no rows.
#include <gtest/gtest.h>

#include <string>

#include "runtime/files/data_set.h"
#include "tests/support/pg_test_server.h"

namespace {

using support::serverRun;
using support::serverValue;

class DataSetStagingTest : public support::ServerTest {
 protected:
  std::optional<std::string> rowsIn(const std::string& table) { return serverValue("SELECT count(*) FROM " + table); }
  bool schemaThere(const std::string& name) {
    return serverValue("SELECT count(*) FROM pg_namespace WHERE nspname = '" + name + "'") == "1";
  }
};

TEST_F(DataSetStagingTest, TheStagedSetTakesThePlaceOfAnEmptySchema) {
  const rt::DatabasePlace place = schema().place();
  ASSERT_TRUE(serverRun("CREATE TABLE " + place.schema + ".log (n integer)")) << "an empty table, as a station makes";
  rt::DatabasePlace staging;
  std::string error;
  ASSERT_TRUE(rt::beginStagedDataSet(place, staging, error)) << error;
  EXPECT_EQ(staging.conninfo, place.conninfo);
  EXPECT_NE(staging.schema, place.schema);
  ASSERT_TRUE(serverRun("CREATE TABLE " + staging.schema + ".log (n integer); INSERT INTO " + staging.schema +
                        ".log VALUES (1), (2)"));
  ASSERT_TRUE(rt::commitStagedDataSet(staging, place, error)) << error;
  EXPECT_EQ(rowsIn(place.schema + ".log"), "2");
  EXPECT_FALSE(schemaThere(staging.schema));
}

TEST_F(DataSetStagingTest, ASchemaWithRowsIsNotReplaced) {
  const rt::DatabasePlace place = schema().place();
  rt::DatabasePlace staging;
  std::string error;
  ASSERT_TRUE(rt::beginStagedDataSet(place, staging, error)) << error;
  ASSERT_TRUE(serverRun("CREATE TABLE " + staging.schema + ".log (n integer); INSERT INTO " + staging.schema +
                        ".log VALUES (1), (2)"));
  // Another program filled the schema while the copy was staged.
  ASSERT_TRUE(
      serverRun("CREATE TABLE " + place.schema + ".log (n integer); INSERT INTO " + place.schema + ".log VALUES (7)"));
  EXPECT_FALSE(rt::commitStagedDataSet(staging, place, error));
  EXPECT_NE(error.find("holds data"), std::string::npos) << error;
  EXPECT_EQ(rowsIn(place.schema + ".log"), "1");
  rt::dropStagedDataSet(staging);
  EXPECT_FALSE(schemaThere(staging.schema));
}

// A copy killed while staging leaves its schema; the next copy starts from an empty one.
TEST_F(DataSetStagingTest, AStagingLeftBehindIsDroppedByTheNext) {
  const rt::DatabasePlace place = schema().place();
  rt::DatabasePlace staging;
  std::string error;
  ASSERT_TRUE(rt::beginStagedDataSet(place, staging, error)) << error;
  ASSERT_TRUE(serverRun("CREATE TABLE " + staging.schema + ".half (n integer)"));
  ASSERT_TRUE(rt::beginStagedDataSet(place, staging, error)) << error;
  EXPECT_EQ(serverValue("SELECT count(*) FROM pg_tables WHERE schemaname = '" + staging.schema + "'"), "0");
  rt::dropStagedDataSet(staging);
}

TEST_F(DataSetStagingTest, AServerThatCannotBeReachedIsAnError) {
  rt::DatabasePlace staging;
  std::string error;
  EXPECT_FALSE(rt::beginStagedDataSet({"host=/nonexistent-socket-dir user=sundry", "acme"}, staging, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
