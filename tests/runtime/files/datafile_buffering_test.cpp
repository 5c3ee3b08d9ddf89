// Buffered and joint writing, and what a put writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "data/files.h"
#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tests/runtime/files/datafile_test_util.h"

namespace {

using dftest::TempDir;

// Holds both files with a buffer for each, bound to one directory but not yet opened; each test
// picks create, open or share itself.
struct Pair {
  explicit Pair(const TempDir& dir) {
    log.setDirectory(dir.path());
    arc.setDirectory(dir.path());
  }
  // The buffers stand before the files that take their addresses, so they are built first and
  // destroyed last.
  data::LogRecord logRec{};
  data::ArchiveRecord arcRec{};
  rt::DataFile log{data::LOG_LAYOUT, &logRec};
  rt::DataFile arc{data::ARC_LAYOUT, &arcRec};
};

// Whether another process may open `file` of `dir` exclusively.
bool anotherProgramCanOpen(const TempDir& dir, const rt::FileLayout& layout) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    char buffer[512];
    rt::DataFile f(layout, buffer);
    f.setDirectory(dir.path());
    f.open();
    // Leaves by _exit so that the child runs none of the destructors or exit handlers copied from
    // the test process.
    _exit(rt::errorCode() == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal counts as unable to open, just like one that reported an error.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DataFileBuffering : public dftest::OnEachBackend {};

TEST_P(DataFileBuffering, BufferedWritesAreSeenByOthersOnlyOnceCommitted) {
  TempDir dir;
  Pair p(dir);
  p.log.create();
  p.log.close();
  p.log.share();
  data::LogRecord other{};
  rt::DataFile reader(data::LOG_LAYOUT, &other);
  reader.setDirectory(dir.path());
  reader.share();
  // Five adds exceed the group of 3, yet reaching that size commits nothing by itself: the group
  // only falls due, and the next read commits it.
  p.log.setStreamGroup(3);
  p.log.stream();
  ASSERT_CODE(0);
  for (int i = 0; i < 5; ++i) {
    dftest::setLog(p.logRec, "P", "C", i, "x");
    p.log.add();
    ASSERT_CODE(0);
  }
  EXPECT_EQ(reader.records(), 0) << "nothing committed between writes";
  p.log.setPhysical();
  p.log.next();  // a read: the group of five is due and committed first
  EXPECT_EQ(reader.records(), 5);
  dftest::setLog(p.logRec, "P", "C", 9, "y");
  p.log.add();
  // One write is below the group size, so it is not due and stays invisible until the flush makes
  // the count 6.
  EXPECT_EQ(reader.records(), 5);
  p.log.flush();
  ASSERT_CODE(0);
  EXPECT_EQ(reader.records(), 6);
}

TEST_P(DataFileBuffering, JointWritingCommitsBothFilesAndGivesTheExclusiveLockBack) {
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "exclusive");
    TempDir dir;
    Pair p(dir);
    p.log.create();
    p.arc.create();
    for (int i = 0; i < 4; ++i) {
      dftest::setLog(p.logRec, "P", "C", i, ("e" + std::to_string(i)).c_str());
      p.log.add();
    }
    if (shared) {
      p.log.share();
      p.arc.share();
    }
    p.log.streamJoint(p.arc);
    ASSERT_CODE(0);
    p.log.setKey(data::LOG_LOG_KEY);
    for (p.log.next(); rt::errorCode() == 0; p.log.next()) {
      // Copies as many bytes as the archive record has, so LogRecord must be at least that long
      // and keep its fields at the same offsets.
      std::memcpy(&p.arcRec, &p.logRec, sizeof p.arcRec);
      p.arc.add();
      ASSERT_CODE(0);
      // Deleting the current record must not lose the place in the key: the following next still
      // has to reach e1, e2 and e3.
      p.log.remove();
      ASSERT_CODE(0);
    }
    p.arc.flush();  // either file ends it
    ASSERT_CODE(0);
    EXPECT_EQ(p.log.records(), 0);
    EXPECT_EQ(p.arc.records(), 4);
    // Each file is back on its own connection and usable.
    p.arc.setKey(data::ARC_LOG_KEY);
    p.arc.next();
    EXPECT_CODE(0);
    EXPECT_EQ(p.arcRec.JOB.str(), "e0");
    dftest::setLog(p.logRec, "P", "C", 1, "after");
    p.log.add();
    EXPECT_CODE(0);
    if (!shared) {
      EXPECT_FALSE(anotherProgramCanOpen(dir, data::ARC_LAYOUT)) << "ARCHIVE.DAT is exclusive again";
      EXPECT_FALSE(anotherProgramCanOpen(dir, data::LOG_LAYOUT));
    }
  }
}

TEST_P(DataFileBuffering, JointWritingNeedsTwoOpenFilesOfOneMode) {
  TempDir dir;
  Pair p(dir);
  p.log.create();
  p.arc.create();
  // The log stays exclusive from its create while the archive is reopened shared, which gives the
  // mixed pair.
  p.arc.close();
  p.arc.share();
  p.log.streamJoint(p.arc);
  EXPECT_NE(rt::errorCode(), 0) << "exclusive with shared";
  p.log.streamJoint(p.log);
  EXPECT_NE(rt::errorCode(), 0) << "a file with itself";
  p.log.close();
  p.log.share();
  p.log.streamJoint(p.arc);
  EXPECT_CODE(0);
  p.log.close();  // closing one end commits and ends the joint
  EXPECT_CODE(0);
  p.arc.setPhysical();
  p.arc.next();
  // Nothing was added, so the end of an empty file is the right answer; another code would mean
  // the archive did not get back to working alone.
  EXPECT_CODE(rt::err::RecordNotAvailable);
}

TEST_P(DataFileBuffering, APutWritesOnlyTheFieldsThatChanged) {
  TempDir dir;
  Pair p(dir);
  p.log.create();
  dftest::setLog(p.logRec, "P", "C", 5, "original");
  p.log.add();
  const int32_t n = p.log.pointer();
  p.log.close();
  p.log.share();
  data::LogRecord other{};
  rt::DataFile station(data::LOG_LAYOUT, &other);
  station.setDirectory(dir.path());
  station.share();
  // Both stations read before either writes, so this buffer still holds "original" when the other
  // station changes JOB.
  p.log.get(n);
  station.get(n);
  other.JOB.set("changed by the other station");
  station.put();
  ASSERT_CODE(0);
  p.logRec.HOURS.set(800);
  // Only HOURS differs from what was read; writing the whole buffer would put "original" back over
  // the other station's JOB.
  p.log.put();
  ASSERT_CODE(0);
  station.get(n);
  EXPECT_EQ(other.JOB.str(), "changed by the other station");
  EXPECT_EQ(other.HOURS.get(), 800);
  // A change of a key field is written and moves the record in that key.
  p.log.get(n);
  p.logRec.DATE.set(1);
  p.log.put();
  // Empties the buffer so that the lookup rests on the new date 1 and not on values left from the
  // put.
  p.log.clear();
  p.logRec.DATE.set(1);
  p.log.get(data::LOG_LOG_KEY);
  EXPECT_CODE(0);
  EXPECT_EQ(p.log.pointer(), n);
}

TEST_P(DataFileBuffering, GetByKeyMovesThePositionInTheOrderLastSet) {
  TempDir dir;
  Pair p(dir);
  p.log.create();
  // Records 1 to 4 get projects B, A, C, A, so "A" is held by records 2 and 4.
  for (const char* prj : {"B", "A", "C", "A"}) {
    dftest::setLog(p.logRec, prj, "C", 1, prj);
    p.log.add();
  }
  p.log.setKey(data::LOG_LOG_KEY);  // all of one date: in record-number order
  p.log.clear();
  // Lower case on purpose: the key must match "a" with the stored "A".
  p.logRec.PROJECT.set("a");
  p.log.get(data::LOG_PROJEXT_KEY);
  ASSERT_CODE(0);
  EXPECT_EQ(p.log.pointer(), 2) << "the first record of the value";
  p.log.next();
  // Following the project key instead would give 4, the second "A".
  EXPECT_EQ(p.log.pointer(), 3) << "next goes on in date order from the record got";
  p.log.get(int32_t{4});
  p.log.previous();
  // A get by record number moves the position too: one step back from 4 in date order is 3, where
  // the project key would give 2.
  EXPECT_EQ(p.log.pointer(), 3);
}

}  // namespace

DATAFILE_ON_EACH_BACKEND(DataFileBuffering);
