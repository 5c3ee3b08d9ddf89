/*
 * Tries for the lock on a fresh session and keeps that session open only when it wins, since
 * held() takes an open connection for the claim.
 */
#include "runtime/files/internal/pg_claim.h"

#include "runtime/files/internal/pg_schema.h"

namespace rt::storage {

ServerClaim::Result ServerClaim::take(const DatabasePlace& place, const FileLayout& layout, std::string_view name) {
  // A claim already held is given up even if this take then fails.
  drop();
  if (!connection_.connect(place.conninfo, layout.fileName)) return Result::Failed;
  const pgschema::Names n = pgschema::namesOf(connection_, place.schema, layout);
  const pg::Result r = connection_.exec("SELECT pg_try_advisory_lock(hashtextextended($1, 0))",
                                        {pg::Param::text(n.station + "-" + std::string(name) + "-claim")});
  if (!r.ok()) {
    // Must come before the drop: the error is chosen from the connection's state.
    pg::failFrom(connection_, r, layout.fileName);
    drop();
    return Result::Failed;
  }
  if (r.integer(0, 0)) return Result::Taken;
  drop();
  return Result::InUse;
}

}  // namespace rt::storage
