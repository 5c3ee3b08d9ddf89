// The statements of a server connection: prepared the second time their text runs and run by
// name from then on, each run one exchange; kept within a bound; gone with the session;
// following the tables they name when those are swapped or changed; and what is sent ahead of
// a statement going in its exchange.
#include <gtest/gtest.h>

#include <string>

#include "runtime/files/internal/pg_conn.h"
#include "tests/support/pg_test_server.h"

namespace {

using rt::pg::Connection;
using rt::pg::Param;
using rt::pg::Result;

class PgStatements : public support::ServerTest {
 protected:
  void SetUp() override {
    support::ServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(c.connect(schema().place().conninfo, "T"));
    ASSERT_TRUE(c.run("CREATE TABLE " + table() + " (rec bigint PRIMARY KEY, v text)", "T"));
    ASSERT_TRUE(c.run("INSERT INTO " + table() + " SELECT g, 'v' || g FROM generate_series(1, 50) g", "T"));
  }

  std::string table() const { return schema().name() + ".t"; }
  std::string byNumber() const { return "SELECT v FROM " + table() + " WHERE rec = $1"; }
  // A text of its own for each `i`, all of one plan.
  std::string nth(size_t i) const { return byNumber() + " AND " + std::to_string(i) + " >= 0"; }

  // The value `text` gives for record `rec`; "(failed)" when the statement fails.
  std::string valueOf(const std::string& text, int rec) const {
    const Result r = c.exec(text, {Param::of(rec)});
    if (!r.ok()) return "(failed)";
    return r.rows() == 1 ? std::string(r.bytes(0, 0)) : "(no row)";
  }

  // How many of the session's prepared statements are of `text`.
  int64_t preparedAs(const std::string& text) const {
    const Result r = c.exec("SELECT count(*) FROM pg_prepared_statements WHERE statement = $1", {Param::text(text)});
    return r.ok() ? r.integer(0, 0) : -1;
  }

  // The session's prepared statements, this question's own left out.
  int64_t prepared() const {
    const Result r =
        c.exec("SELECT count(*) FROM pg_prepared_statements WHERE statement NOT LIKE '%pg_prepared_statements%'");
    return r.ok() ? r.integer(0, 0) : -1;
  }

  Connection c;
};

TEST_F(PgStatements, ATextRunAgainIsPreparedOnceAndEveryRunIsOneExchange) {
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    const int64_t before = c.roundTrips();
    EXPECT_EQ(valueOf(byNumber(), i), "v" + std::to_string(i));
    EXPECT_EQ(c.roundTrips() - before, 1) << "a prepare goes in the statement's exchange";
    EXPECT_EQ(prepared(), i == 1 ? 0 : 1) << "a text run once is not prepared; one run again is, once";
  }
}

TEST_F(PgStatements, TheSessionKeepsTheMostRecentlyRunWithinItsBound) {
  const size_t n = Connection::kPreparedKept + 20;
  for (size_t i = 0; i < n; ++i) {
    ASSERT_EQ(valueOf(nth(i), 3), "v3");
    ASSERT_EQ(valueOf(nth(i), 4), "v4");
  }
  const int64_t kept = prepared();
  EXPECT_LE(kept, static_cast<int64_t>(Connection::kPreparedKept));
  EXPECT_GE(kept, static_cast<int64_t>(Connection::kPreparedKept) - 2);
  // The latest is still prepared, the first dropped is run afresh; both give their rows.
  const int64_t before = c.roundTrips();
  EXPECT_EQ(valueOf(nth(n - 1), 5), "v5");
  EXPECT_EQ(valueOf(nth(0), 6), "v6");
  EXPECT_EQ(c.roundTrips() - before, 2);
}

TEST_F(PgStatements, ANewSessionStartsWithoutTheOldOnesNames) {
  ASSERT_EQ(valueOf(byNumber(), 1), "v1");
  ASSERT_EQ(valueOf(byNumber(), 2), "v2");
  ASSERT_TRUE(c.connect(schema().place().conninfo, "T"));
  // Inside a transaction a statement that failed for a name gone would have failed it.
  ASSERT_TRUE(c.run("BEGIN", "T"));
  EXPECT_EQ(valueOf(byNumber(), 3), "v3");
  EXPECT_EQ(valueOf(byNumber(), 4), "v4");
  EXPECT_TRUE(c.run("COMMIT", "T"));
}

TEST_F(PgStatements, AStatementFollowsItsSchemaWhenAnotherTakesItsName) {
  // As a data set's copy is put in place: the staging schema renamed to the data set's.
  ASSERT_EQ(valueOf(byNumber(), 1), "v1");
  ASSERT_EQ(valueOf(byNumber(), 1), "v1");
  const std::string s = schema().name(), staged = s + "_new", old = s + "_old";
  ASSERT_TRUE(support::serverRun("CREATE SCHEMA " + staged + "; CREATE TABLE " + staged +
                                 ".t (rec bigint PRIMARY KEY, v text); INSERT INTO " + staged +
                                 ".t VALUES (1, 'copied'); ALTER SCHEMA " + s + " RENAME TO " + old +
                                 "; ALTER SCHEMA " + staged + " RENAME TO " + s));
  EXPECT_EQ(valueOf(byNumber(), 1), "copied");
  EXPECT_TRUE(support::serverRun("DROP SCHEMA " + old + " CASCADE"));
}

TEST_F(PgStatements, AStatementWhoseColumnsATableChangeChangedIsPreparedAgain) {
  const std::string all = "SELECT * FROM " + table() + " WHERE rec = $1";
  ASSERT_TRUE(c.exec(all, {Param::of(1)}).ok());
  ASSERT_TRUE(c.exec(all, {Param::of(1)}).ok());
  ASSERT_TRUE(support::serverRun("ALTER TABLE " + table() + " ADD COLUMN w text DEFAULT 'w'"));
  // Outside a transaction nothing is lost by running the text afresh.
  const Result r = c.exec(all, {Param::of(2)});
  ASSERT_TRUE(r.ok()) << r.sqlState();
  ASSERT_EQ(r.rows(), 1);
  EXPECT_EQ(r.bytes(0, 2), "w");
  ASSERT_TRUE(c.run("BEGIN", "T"));
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(c.exec(all, {Param::of(3)}).ok()) << i;
  EXPECT_TRUE(c.run("COMMIT", "T"));
}

TEST_F(PgStatements, WhatIsSentAheadGoesInTheNextStatementsExchange) {
  ASSERT_TRUE(c.run("BEGIN", "T"));
  c.sendAhead("SAVEPOINT a");
  EXPECT_TRUE(c.takeBack("SAVEPOINT a"));
  EXPECT_FALSE(c.takeBack("SAVEPOINT a"));
  c.sendAhead("SAVEPOINT a");
  int64_t before = c.roundTrips();
  ASSERT_TRUE(c.run("INSERT INTO " + table() + " VALUES (100, 'x')", "T"));
  EXPECT_EQ(c.roundTrips() - before, 1);
  EXPECT_FALSE(c.takeBack("SAVEPOINT a")) << "sent";
  ASSERT_TRUE(c.run("ROLLBACK TO a", "T")) << "the savepoint was made before the insert";
  EXPECT_EQ(valueOf(byNumber(), 100), "(no row)");
  // A failure ahead of the statement is the statement's, and leaves the transaction failed.
  c.sendAhead("RELEASE nothing");
  before = c.roundTrips();
  EXPECT_EQ(valueOf(byNumber(), 1), "(failed)");
  EXPECT_EQ(c.roundTrips() - before, 1);
  EXPECT_TRUE(c.inFailedTransaction());
  // The end of the transaction ends what waits for it.
  c.sendAhead("RELEASE a");
  EXPECT_TRUE(c.run("ROLLBACK", "T"));
  EXPECT_FALSE(c.inTransaction());
  EXPECT_FALSE(c.takeBack("RELEASE a"));
  // Nor does anything wait for a transaction that is gone.
  c.sendAhead("RELEASE a");
  EXPECT_EQ(valueOf(byNumber(), 1), "v1");
}

TEST_F(PgStatements, AStatementDroppedInAFailedTransactionGoesAfterItsEnd) {
  for (size_t i = 0; i < Connection::kPreparedKept; ++i) {
    ASSERT_EQ(valueOf(nth(i), 1), "v1");
    ASSERT_EQ(valueOf(nth(i), 1), "v1");
  }
  // This question drops nth(0), the failing statement nth(1), the text after it nth(2).
  ASSERT_EQ(preparedAs(nth(2)), 1);
  ASSERT_TRUE(c.run("BEGIN", "T"));
  EXPECT_FALSE(c.exec("SELECT 1 / 0").ok());
  ASSERT_TRUE(c.inFailedTransaction());
  // A new text drops the least recently run while the transaction cannot take a DEALLOCATE.
  EXPECT_EQ(valueOf(nth(Connection::kPreparedKept), 1), "(failed)");
  EXPECT_TRUE(c.run("ROLLBACK", "T")) << rt::pg::scrubbed(PQerrorMessage(c.get()));
  EXPECT_FALSE(c.inTransaction());
  EXPECT_EQ(preparedAs(nth(2)), 0) << "dropped from the session after all";
  EXPECT_LE(prepared(), static_cast<int64_t>(Connection::kPreparedKept));
}

}  // namespace
