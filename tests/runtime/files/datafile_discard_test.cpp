// Discarding buffered writing: the writes not yet committed are undone (on both files of a
// joint run), the group commits made before stay, and the file writes one commit per write
// again afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tests/runtime/files/datafile_test_util.h"

namespace {

using dftest::TempDir;

class DataFileDiscard : public dftest::OnEachBackend {};

TEST_P(DataFileDiscard, UndoesTheWritesNotYetCommittedAndEndsBuffering) {
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "exclusive");
    TempDir dir;
    dftest::TwoStations stations(dir.path());
    auto& [rec, theirs, file, other] = stations;
    file.create();
    dftest::setLog(rec, "P", "C", 100, "kept");
    file.add();
    if (shared) {
      file.share();
      other.share();
    }
    ASSERT_CODE(0);
    file.setStreamGroup(2);
    file.stream();
    for (int i = 0; i < 2; ++i) {
      dftest::setLog(rec, "P", "C", 200 + i, "first group");
      file.add();
    }
    file.setPhysical();
    file.next();  // the first group is committed before this read
    file.get(int32_t{1});
    rec.JOB.set("changed, undone");
    file.put();
    dftest::setLog(rec, "P", "C", 300, "added, undone");
    file.add();
    ASSERT_CODE(0);
    file.discard();
    EXPECT_CODE(0);
    EXPECT_EQ(file.pointer(), 0);
    EXPECT_EQ(file.records(), 3) << "the first group stays, the add after it is gone";
    file.get(int32_t{1});
    EXPECT_EQ(rec.JOB.str(), "kept");
    // Buffering has ended: the next add is committed when it returns.
    dftest::setLog(rec, "P", "C", 400, "after");
    file.add();
    ASSERT_CODE(0);
    if (shared) {
      EXPECT_EQ(other.records(), 4);
      other.lock(0);
      EXPECT_CODE(0) << "no write transaction is left open";
      other.unlock();
    }
    other.close();
    file.close();
    EXPECT_CODE(0);
    file.open();
    ASSERT_CODE(0);
    EXPECT_EQ(file.records(), 4);
  }
}

TEST_P(DataFileDiscard, AJointRunIsUndoneInBothFiles) {
  TempDir dir;
  data::LogRecord rec{};
  data::ArchiveRecord arch{};
  rt::DataFile log(data::LOG_LAYOUT, &rec), arc(data::ARC_LAYOUT, &arch);
  log.setDirectory(dir.path());
  arc.setDirectory(dir.path());
  arc.create();
  log.create();
  for (int i = 0; i < 3; ++i) {
    dftest::setLog(rec, "P", "C", 100 + i, "entry");
    log.add();
  }
  ASSERT_CODE(0);
  log.streamJoint(arc);
  ASSERT_CODE(0);
  log.setPhysical();
  log.next();
  std::memcpy(&arch, &rec, sizeof arch);
  arc.add();
  log.remove();
  ASSERT_CODE(0);
  arc.discard();  // from either file of the run
  EXPECT_CODE(0);
  EXPECT_EQ(log.records(), 3);
  EXPECT_EQ(arc.records(), 0);
  // Each file is its own again, and writes on its own.
  arc.add();
  EXPECT_CODE(0);
  log.close();
  arc.close();
  EXPECT_CODE(0);
  arc.open();
  EXPECT_EQ(arc.records(), 1);
}

}  // namespace

DATAFILE_ON_EACH_BACKEND(DataFileDiscard);
