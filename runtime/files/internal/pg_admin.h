// The handles of libpq, owned: a connection finished and a result cleared when they go. For
// the staging of copies (pg_admin.cpp) and the tests' look at the server.
#pragma once
#include <libpq-fe.h>

#include <memory>

namespace rt::pgadmin {

struct ConnectionCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;
using Result = std::unique_ptr<PGresult, ResultClearer>;

}  // namespace rt::pgadmin
