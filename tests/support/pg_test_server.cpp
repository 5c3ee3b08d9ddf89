#include "tests/support/pg_test_server.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <random>

namespace support {
namespace {

// The handles of libpq, owned. The tests read the server's answers as text, which the data
// files' own wrapper (binary results, errors recorded as the runtime's) does not give.
struct ConnectionCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;
using Result = std::unique_ptr<PGresult, ResultClearer>;

// A connection for one statement: the suite's tests share the server's connections, so none
// is kept between statements.
Connection connect() {
  auto conninfo = testServerConninfo();
  if (!conninfo) {
    ADD_FAILURE() << "no test server: SUNDRY_TEST_PG is not set";
    return nullptr;
  }
  Connection connection(PQconnectdb(conninfo->c_str()));
  if (!connection || PQstatus(connection.get()) != CONNECTION_OK) {
    ADD_FAILURE() << "cannot reach the test server (" << *conninfo
                  << "): " << (connection ? PQerrorMessage(connection.get()) : "out of memory");
    return nullptr;
  }
  PQsetNoticeProcessor(
      connection.get(), [](void*, const char*) {}, nullptr);  // a CASCADE's list of what went
  // A schema still in use by a connection a test left open must not stall the suite.
  Result set(PQexec(connection.get(), "SET lock_timeout = '20s'"));
  return connection;
}

// The result of `sql`, or nothing (and a failure) when the server refuses it.
Result execute(const std::string& sql) {
  auto connection = connect();
  if (!connection) return nullptr;
  Result result(PQexec(connection.get(), sql.c_str()));
  const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    ADD_FAILURE() << "the test server refuses " << sql << ": " << PQerrorMessage(connection.get());
    return nullptr;
  }
  return result;
}

// Unique among the processes of one run (the process id) and between runs on a kept server
// (the random part); short of the 63 bytes of an identifier.
std::string freshSchemaName() {
  static std::atomic<unsigned> counter{0};
  static const unsigned long salt = std::random_device{}();
  return "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(salt % 1000000);
}

}  // namespace

std::optional<std::string> testServerConninfo() {
  const char* value = std::getenv("SUNDRY_TEST_PG");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

bool serverRun(const std::string& sql) { return execute(sql) != nullptr; }

std::optional<std::string> serverValue(const std::string& sql) {
  auto result = execute(sql);
  if (!result || PQntuples(result.get()) == 0 || PQnfields(result.get()) == 0 || PQgetisnull(result.get(), 0, 0))
    return std::nullopt;
  return std::string(PQgetvalue(result.get(), 0, 0));
}

ScratchSchema::ScratchSchema() {
  if (!testServerConninfo()) return;
  const std::string name = freshSchemaName();
  if (serverRun("CREATE SCHEMA " + name)) name_ = name;
}

ScratchSchema::~ScratchSchema() {
  if (ok()) serverRun("DROP SCHEMA " + name_ + " CASCADE");
}

rt::DatabasePlace ScratchSchema::place() const { return {testServerConninfo().value_or(""), name_}; }

void ServerTest::SetUp() {
  if (!testServerConninfo()) GTEST_SKIP() << "no test server (SUNDRY_TEST_PG); ctest starts one";
  schema_.emplace();
  ASSERT_TRUE(schema_->ok());
}

void ServerTest::TearDown() { schema_.reset(); }

}  // namespace support
