// A claim on a piece of work held on the database server that keeps the data set, so that it
// holds across machines as the data files' lock files hold across the processes of one: a
// session-level advisory lock on a connection of its own, keyed on the schema, the file's table
// and the claim's name, taken without waiting and dropped with the session (so also with a
// crashed process, or a machine cut off from the server).
#pragma once
#include <string>
#include <string_view>

#include "runtime/files/data_set.h"
#include "runtime/files/datafile.h"
#include "runtime/files/internal/pg_conn.h"

namespace rt::storage {

class ServerClaim {
 public:
  enum class Result { Taken, InUse, Failed };

  // Failed with the error recorded (the server cannot be reached).
  Result take(const DatabasePlace& place, const FileLayout& layout, std::string_view name);
  void drop() { connection_.finish(); }
  bool held() const { return connection_.connected(); }

 private:
  pg::Connection connection_;
};

}  // namespace rt::storage
