/*
 * Checks a scratch schema against the server's own catalogue: that it is there while its object
 * lives, takes tables and reports the test server's conninfo, and that it is dropped, tables
 * included, when the object goes out of scope.
 */
#include "tests/support/pg_test_server.h"

#include <gtest/gtest.h>

namespace support {
namespace {

std::optional<std::string> schemaNamed(const std::string& name) {
  return serverValue("SELECT nspname FROM pg_namespace WHERE nspname = '" + name + "'");
}

using TestServerTest = ServerTest;

TEST_F(TestServerTest, TheSchemaIsThereAndTakesTables) {
  EXPECT_EQ(schemaNamed(schema().name()), schema().name());
  ASSERT_TRUE(serverRun("CREATE TABLE " + schema().name() + ".t (n integer); INSERT INTO " + schema().name() +
                        ".t VALUES (42)"));
  EXPECT_EQ(serverValue("SELECT n FROM " + schema().name() + ".t"), "42");
  EXPECT_EQ(schema().place().schema, schema().name());
  EXPECT_EQ(schema().place().conninfo, testServerConninfo());
}

TEST_F(TestServerTest, TheSchemaGoesWithItsTables) {
  // Declared outside the inner block because the name must outlive the schema object, whose
  // destructor does the drop being checked.
  std::string name;
  {
    ScratchSchema other;
    ASSERT_TRUE(other.ok());
    name = other.name();
    ASSERT_TRUE(serverRun("CREATE TABLE " + name + ".t (n integer)"));
  }
  EXPECT_EQ(schemaNamed(name), std::nullopt);
}

TEST_F(TestServerTest, EverySchemaHasANameOfItsOwn) {
  ScratchSchema other;
  ASSERT_TRUE(other.ok());
  EXPECT_NE(other.name(), schema().name());
}

}  // namespace
}  // namespace support
