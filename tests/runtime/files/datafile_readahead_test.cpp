// Rows read ahead inside a buffered pass over a shared file: they are trusted while the pass's
// own write transaction lasts (no other station can commit meanwhile), and read again after a
// group commit, at which another station may have committed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tests/runtime/files/datafile_test_util.h"
#include "tests/support/vfs_shim.h"

namespace {

using dftest::TempDir;

class DataFileReadAhead : public dftest::OnEachBackend {};

TEST_P(DataFileReadAhead, ABufferedPassSeesWhatAnotherStationCommittedAtAGroupCommit) {
  TempDir dir;
  support::VfsShim shim;
  dftest::TwoStations stations(dir.path());
  auto& [rec, theirs, file, other] = stations;
  file.create();
  for (int i = 1; i <= 6; ++i) {
    dftest::setLog(rec, "P", "C", 100 + i, ("r" + std::to_string(i)).c_str());
    file.add();
  }
  file.close();
  shim.watchNextMainDb();
  file.share();
  other.share();
  ASSERT_CODE(0);
  file.setStreamGroup(1);
  file.stream();
  file.setPhysical();
  file.next();
  file.next();  // r2, with r3 to r6 read ahead
  ASSERT_EQ(rec.JOB.str(), "r2");
  rec.JOB.set("r2 ours");
  file.put();
  ASSERT_CODE(0);
  // The group commit falls due at the next read; just before the pass takes the file again,
  // the other station changes r4, which the pass had read ahead.
  shim.atReadLock(1, [&] {
    other.get(int32_t{4});
    theirs.JOB.set("r4 theirs");
    other.put();
  });
  std::vector<std::string> seen;
  for (file.next(); rt::errorCode() == 0; file.next()) seen.push_back(rec.JOB.str());
  EXPECT_CODE(rt::err::RecordNotAvailable);
  file.flush();
  EXPECT_CODE(0);
  other.get(int32_t{4});
  ASSERT_EQ(theirs.JOB.str(), "r4 theirs") << "the other station's change took place";
  EXPECT_EQ(seen, (std::vector<std::string>{"r3", "r4 theirs", "r5", "r6"}));
}

}  // namespace

DATAFILE_ON_FILES(DataFileReadAhead);
