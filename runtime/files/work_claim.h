// A claim on a piece of work that one station at a time may do over shared files: the tagging
// table, whose tags are one set for every station, so that a second operator tagging at the
// same time would change what the first one's batch run acts on. The claim is a lock on a
// companion file beside a data file ("<data file>-<name>-lock"), held from take() until the
// claim is dropped or destroyed; the kernel drops it with the process, so a crash leaves
// nothing claimed. Where the directory's data set is kept in a database, the claim is held on
// the server instead (internal/pg_claim.h), so it holds across machines. Taking it never waits.
#pragma once
#include <memory>
#include <string_view>

#include "runtime/files/datafile.h"

namespace rt {

namespace storage {
class StationLock;
class ServerClaim;
}  // namespace storage

class WorkClaim {
 public:
  WorkClaim();
  ~WorkClaim();
  WorkClaim(const WorkClaim&) = delete;
  WorkClaim& operator=(const WorkClaim&) = delete;

  // Takes the claim `name` beside `file`. True when taken (also where no station can write,
  // a read-only place: there is nothing to claim). False with 5 when another station holds
  // it, or with the cause when the lock file cannot be made; `text` names the work in the
  // error ("Tags In Use: TagFile_.DAT").
  [[nodiscard]] bool take(const DataFile& file, std::string_view name, std::string_view text);
  void drop();

 private:
  std::unique_ptr<storage::StationLock> lock_;
  // In place of the lock file where the data set is kept in a database (data_set.h).
  std::unique_ptr<storage::ServerClaim> server_;
};

}  // namespace rt
