// Data files under injected file-system events, through the test file-system shim: it fails
// every write with an I/O error (SQLite answers that inside a transaction by rolling the
// whole transaction back; buffered writing and locks must carry on in a new one rather than
// let later writes commit one by one unseen), or it lets another station commit at the very
// moment one connection takes its read lock.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/files.h"
#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tests/runtime/files/datafile_test_util.h"
#include "tests/support/vfs_shim.h"

namespace {

using dftest::TempDir;

constexpr int kEntries = 600;  // enough for the first and the last entry to lie on other pages

std::string jobOf(rt::DataFile& file, data::LogRecord& rec, int32_t number) {
  file.get(number);
  return rt::errorCode() == 0 ? rec.JOB.str() : "(error " + std::to_string(rt::errorCode()) + ")";
}

class DataFileFaults : public dftest::OnEachBackend {};

TEST_P(DataFileFaults, AWriteThatFailsInsideBufferingOrALockKeepsItGoing) {
  struct Row {
    const char* id;
    bool buffered;  // else locked
  } rows[] = {{"buffered writing", true}, {"locked file", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    TempDir dir;
    support::VfsShim shim;
    dftest::TwoStations stations(dir.path());
    auto& [rec, theirs, file, other] = stations;
    dftest::makeSharedLog(stations, kEntries, 1);
    ASSERT_CODE(0);

    if (r.buffered)
      file.stream();
    else
      file.lock(1);
    ASSERT_CODE(0);
    file.get(int32_t{1});
    rec.JOB.set("undone");
    file.put();
    ASSERT_CODE(0);
    // A rewrite of a page not written yet in this transaction must write the journal: it fails.
    shim.failWrites(true);
    file.get(int32_t{kEntries});
    rec.JOB.set("failed");
    file.put();
    EXPECT_EQ(rt::errorCode(), rt::err::DiskError);
    EXPECT_NE(rt::errorText().find("undone"), std::string::npos) << rt::errorText();
    shim.failWrites(false);

    file.get(int32_t{2});
    rec.JOB.set("after the failure");
    file.put();
    ASSERT_CODE(0);
    // Still grouped (the other station sees nothing of it yet), or still locked: the other
    // station cannot write meanwhile.
    EXPECT_EQ(jobOf(other, theirs, 2), r.buffered ? "entry 1" : "after the failure");
    other.lock(0);
    EXPECT_CODE(rt::err::FileLocked);

    if (r.buffered)
      file.flush();
    else
      file.unlock();
    EXPECT_CODE(0);
    // Under a lock each write commits when it returns; buffered, the group was undone.
    EXPECT_EQ(jobOf(other, theirs, 1), r.buffered ? "entry 0" : "undone");
    EXPECT_EQ(jobOf(other, theirs, 2), "after the failure");
    EXPECT_EQ(jobOf(other, theirs, kEntries), "entry " + std::to_string(kEntries - 1));
    file.close();
    other.close();
  }
}

TEST_P(DataFileFaults, AGroupCommitThatFailsIsReportedAndEndsBuffering) {
  TempDir dir;
  support::VfsShim shim;
  dftest::TwoStations stations(dir.path());
  auto& [rec, theirs, file, other] = stations;
  file.create();
  dftest::setLog(rec, "P", "C", 100, "first");
  file.add();
  file.close();
  file.share();
  other.share();
  ASSERT_CODE(0);
  file.setStreamGroup(2);
  file.stream();
  for (int i = 0; i < 2; ++i) {
    dftest::setLog(rec, "P", "C", 200 + i, "grouped");
    file.add();
  }
  ASSERT_CODE(0);
  shim.failWrites(true);
  file.setPhysical();
  file.next();  // the group commit falls due before this read, and fails
  EXPECT_CODE(rt::err::DiskError);
  shim.failWrites(false);
  EXPECT_EQ(other.records(), 1) << "the failed group is not in the file";
  dftest::setLog(rec, "P", "C", 300, "after");
  file.add();
  ASSERT_CODE(0);
  EXPECT_EQ(other.records(), 2) << "buffering ended: the next add is committed when it returns";
  EXPECT_EQ(jobOf(other, theirs, file.pointer()), "after");
  other.lock(0);
  EXPECT_CODE(0) << "no write transaction is left open";
  other.unlock();
  file.close();
  EXPECT_CODE(0);
}

TEST_P(DataFileFaults, ErrorTextsNameTheCauseAndTheFileWithinALogEntrysText) {
  // The error log keeps 32 characters of a text: the cause and the file must be in them, for
  // the longest file name too.
  constexpr size_t kLogText = 32;
  struct Row {
    const char* id;
    int code;
    const char* text;
    std::function<void(support::VfsShim&, rt::DataFile&, data::ProjectRecord&)> act;
  } rows[] = {
      {"disk full", rt::err::DiskError, "Disk full: PROJECTS.DAT",
       [](support::VfsShim& shim, rt::DataFile& f, data::ProjectRecord& r) {
         shim.failWrites(true, SQLITE_FULL);
         r.CODE.set("FULL");
         f.add();
       }},
      {"write error", rt::err::DiskError, "Write Error: PROJECTS.DAT",
       [](support::VfsShim& shim, rt::DataFile& f, data::ProjectRecord& r) {
         shim.failWrites(true);
         r.CODE.set("IOERR");
         f.add();
       }},
      {"duplicate found by a key rebuild", rt::err::DuplicateKey, "Duplicate Key: PROJECTS.DAT", nullptr},
      {"not open", rt::err::FileNotOpen, "File Not Open: PROJECTS.DAT",
       [](support::VfsShim&, rt::DataFile& f, data::ProjectRecord&) {
         f.close();
         f.next();
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    TempDir dir;
    support::VfsShim shim;
    data::ProjectRecord rec{};
    rt::DataFile f(data::PRJ_LAYOUT, &rec);
    f.setDirectory(dir.path());
    f.create();
    std::memset(&rec, ' ', sizeof rec);
    rec.CODE.set("A");
    f.add();
    rec.CODE.set("B");
    f.add();
    ASSERT_CODE(0);
    if (!r.act) {
      // Two records of one code, as another tool could leave them with the key dropped.
      f.close();
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(dir.file("PROJECTS.DAT").c_str(), &db), SQLITE_OK);
      ASSERT_EQ(
          sqlite3_exec(db, "DROP INDEX \"PRJ:PRJ_KEY\"; UPDATE records SET CODE = 'A'", nullptr, nullptr, nullptr),
          SQLITE_OK);
      sqlite3_close(db);
      f.buildKeys();
    } else {
      r.act(shim, f, rec);
    }
    shim.failWrites(false);
    EXPECT_EQ(rt::errorCode(), r.code) << rt::errorText();
    EXPECT_EQ(rt::errorText().substr(0, kLogText).substr(0, std::strlen(r.text)), r.text);
    EXPECT_LE(std::strlen(r.text), kLogText);
  }
}

TEST_P(DataFileFaults, ClosingAFileWhoseLastCommitFailsSaysSo) {
  struct Row {
    const char* id;
    bool buffered;  // else held
  } rows[] = {{"buffered writes", true}, {"a hold", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    TempDir dir;
    support::VfsShim shim;
    data::LogRecord rec{};
    rt::DataFile file(data::LOG_LAYOUT, &rec);
    file.setDirectory(dir.path());
    file.create();
    dftest::setLog(rec, "P", "C", 100, "kept");
    file.add();
    if (r.buffered) {
      file.stream();
      dftest::setLog(rec, "P", "C", 101, "lost");
      file.add();
    } else {
      file.hold();
    }
    ASSERT_CODE(0);
    shim.failWrites(true);
    file.close();
    if (r.buffered)
      EXPECT_EQ(rt::errorCode(), rt::err::DiskError) << "the buffered add was never committed";
    else
      EXPECT_CODE(0) << "a hold with nothing written has nothing to commit";
    shim.failWrites(false);
    EXPECT_FALSE(file.isOpen());
    file.open();
    ASSERT_CODE(0);
    EXPECT_EQ(file.records(), 1);
  }
}

TEST_P(DataFileFaults, ARecordMovedByAnotherStationDuringOneReadIsNeverSkipped) {
  // One read in key order may take two statements (the rest of the position's value, then the
  // values beyond); another station's commit between them must not make a record fall
  // between the two.
  TempDir dir;
  support::VfsShim shim;
  dftest::TwoStations stations(dir.path());
  auto& [rec, theirs, file, other] = stations;
  file.create();
  const struct {
    int32_t date;
    const char* job;
  } entries[] = {{10, "r1"}, {20, "r2"}, {30, "r3"}};
  for (const auto& e : entries) {
    dftest::setLog(rec, "P", "C", e.date, e.job);
    file.add();
  }
  file.close();
  shim.watchNextMainDb();
  file.share();
  other.share();
  ASSERT_CODE(0);
  file.setKey(data::LOG_LOG_KEY);
  file.next();
  ASSERT_EQ(rec.JOB.str(), "r1");
  // The second read takes one read lock for both statements (the position's value and the
  // values beyond): the other station moves r2, the next entry, to date 10 (still after r1)
  // just before it. Read before or after the move, r2 comes next either way.
  shim.atReadLock(1, [&] {
    other.get(int32_t{2});
    theirs.DATE.set(10);
    other.put();
  });
  std::vector<std::string> seen{rec.JOB.str()};
  for (file.next(); rt::errorCode() == 0; file.next()) seen.push_back(rec.JOB.str());
  EXPECT_CODE(rt::err::RecordNotAvailable);
  other.get(int32_t{2});
  EXPECT_EQ(theirs.DATE.get(), 10) << "the other station's move took place";
  EXPECT_EQ(seen, (std::vector<std::string>{"r1", "r2", "r3"}));
}

}  // namespace

DATAFILE_ON_FILES(DataFileFaults);
