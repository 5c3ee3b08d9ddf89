// Rewrites inside buffered writing that set the same fields of no key to the same values are
// made together, a group at a time. Nothing may tell that from a write a put: every read of the
// file sees the rewrites put before it, the commit keeps them all and a discard none, and a
// write the disk refuses is reported by a put (never by the read after it), the transaction
// undone.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/files.h"
#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tests/runtime/files/datafile_test_util.h"
#include "tests/support/vfs_shim.h"

namespace {

using dftest::TempDir;

constexpr int kEntries = 600;  // many pages, and many rows read ahead at a time

class DataFileGroupedPuts : public dftest::OnEachBackend {};

// The log of kEntries entries, all "N", shared by both stations, and a buffered pass of the
// first begun in record-number order.
void beginPass(dftest::TwoStations& s) {
  dftest::makeSharedLog(s, kEntries, 1);
  ASSERT_CODE(0);
  s.file.setPhysical();
  s.file.stream();
}

// Entry n is record n: the jobs count from 0.
int entryNumber(const data::LogRecord& r) { return std::stoi(r.JOB.str().substr(6)) + 1; }

// The status of every entry as a station reads it in record-number order, one letter each.
std::string statuses(rt::DataFile& f, data::LogRecord& r) {
  std::string out;
  f.setPhysical();
  for (f.next(); rt::errorCode() == 0; f.next()) out += r.STATUS.view();
  rt::clearError();
  return out;
}

TEST_P(DataFileGroupedPuts, EveryReadSeesTheRewritesPutBeforeItAndTheCommitKeepsThemAll) {
  // At entry 301, halfway through a pass that marks the even entries, something else is done
  // with the file; it sees the marks put so far, and the pass goes on.
  struct Case {
    const char* id;
    std::function<void(rt::DataFile&, data::LogRecord&)> between;
    char expected301;  // entry 301's status in the end ("N": not marked by the pass)
  } cases[] = {
      {"nothing", [](rt::DataFile&, data::LogRecord&) {}, 'N'},
      {"reading back the entry before",
       [](rt::DataFile& f, data::LogRecord& r) {
         f.previous();
         EXPECT_CODE(0);
         EXPECT_EQ(entryNumber(r), 300);
         EXPECT_EQ(r.STATUS.view(), "Y");
         f.next();  // the pass goes on after it
         EXPECT_EQ(entryNumber(r), 301);
       },
       'N'},
      {"reading a marked entry by number",
       [](rt::DataFile& f, data::LogRecord& r) {
         f.get(int32_t{2});
         EXPECT_CODE(0);
         EXPECT_EQ(r.STATUS.view(), "Y");
         f.get(int32_t{301});
       },
       'N'},
      {"reading the whole file in a key's order",
       [](rt::DataFile& f, data::LogRecord& r) {
         f.setKey(data::LOG_LOG_KEY);
         int marked = 0;
         for (f.next(); rt::errorCode() == 0; f.next()) marked += r.STATUS.view() == "Y";
         rt::clearError();
         EXPECT_EQ(marked, 150);
         f.setPhysical();
         f.get(int32_t{301});
       },
       'N'},
      {"rewriting a key field of the entry",
       [](rt::DataFile& f, data::LogRecord& r) {
         r.DATE.set(99);
         r.STATUS.set("Y");
         f.put();
         EXPECT_CODE(0);
       },
       'Y'},
      {"rewriting the entry to other values",
       [](rt::DataFile& f, data::LogRecord& r) {
         r.STATUS.set("X");
         f.put();
         EXPECT_CODE(0);
       },
       'X'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir dir;
    dftest::TwoStations stations(dir.path());
    auto& [rec, theirs, file, other] = stations;
    beginPass(stations);
    for (file.next(); rt::errorCode() == 0; file.next()) {
      const int n = entryNumber(rec);
      if (n == 301) c.between(file, rec);
      ASSERT_CODE(0);
      if (n % 2 != 0) continue;
      rec.STATUS.set("Y");
      file.put();
      ASSERT_CODE(0);
    }
    ASSERT_CODE(rt::err::RecordNotAvailable);
    std::string expected;
    for (int n = 1; n <= kEntries; ++n) expected += n == 301 ? c.expected301 : n % 2 == 0 ? 'Y' : 'N';
    EXPECT_EQ(statuses(file, rec), expected) << "inside the transaction";
    EXPECT_EQ(statuses(other, theirs), std::string(kEntries, 'N')) << "nothing committed yet";
    file.flush();
    EXPECT_CODE(0);
    EXPECT_EQ(statuses(other, theirs), expected);
    file.close();
    other.close();
  }
}

TEST_P(DataFileGroupedPuts, DiscardedRewritesAreNoneOfThem) {
  TempDir dir;
  dftest::TwoStations stations(dir.path());
  auto& [rec, theirs, file, other] = stations;
  beginPass(stations);
  for (file.next(); rt::errorCode() == 0; file.next()) {
    rec.STATUS.set("Y");
    file.put();
    ASSERT_CODE(0);
    if (entryNumber(rec) == 100) break;
  }
  file.discard();
  EXPECT_CODE(0);
  EXPECT_EQ(statuses(file, rec), std::string(kEntries, 'N'));
  file.close();
  other.close();
}

TEST_P(DataFileGroupedPuts, AWriteTheDiskRefusesIsReportedByAPutAndUndoesTheTransaction) {
  SKIP_ON_DATABASE();
  TempDir dir;
  support::VfsShim shim;
  dftest::TwoStations stations(dir.path());
  auto& [rec, theirs, file, other] = stations;
  beginPass(stations);
  bool failedByPut = false;
  for (file.next(); rt::errorCode() == 0; file.next()) {
    // From entry 200 on, every page not yet written in this transaction fails to journal.
    const int n = entryNumber(rec);
    if (n == 200) shim.failWrites(true);
    if (n % 2 != 0) continue;  // groups that end where the rows read ahead do, not when full
    rec.STATUS.set("Y");
    file.put();
    if (rt::errorCode() != 0) {
      failedByPut = true;
      break;
    }
  }
  EXPECT_TRUE(failedByPut) << "reported by " << (failedByPut ? "a put" : "a read") << ": " << rt::errorText();
  EXPECT_EQ(rt::errorCode(), rt::err::DiskError);
  EXPECT_NE(rt::errorText().find("undone"), std::string::npos) << rt::errorText();
  shim.failWrites(false);
  file.flush();
  EXPECT_EQ(statuses(other, theirs), std::string(kEntries, 'N')) << "the transaction undone, none of it kept";
  file.close();
  other.close();
}

DATAFILE_ON_EACH_BACKEND(DataFileGroupedPuts);

}  // namespace
