// nextSkipping: a walk over record numbers that stops only where the caller's test refuses a
// number. Held against next() on the same files: the records stopped on, the counts passed
// over, the buffers and the position left for the reads and writes that follow, the end of
// the file, writes to the stopped-on record, and another station's commits in shared files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/files.h"
#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tests/runtime/files/datafile_test_util.h"

namespace {

using dftest::TempDir;

// Record i: job "r<i>", dates repeating (so a key holds runs of equal values), clients in
// mixed case (so a text key compares without case).
void setEntry(data::LogRecord& rec, int i) {
  const char* clients[] = {"acme", "BETA", "Acme", "gamma"};
  const std::string project = "P" + std::to_string(i % 5), job = "r" + std::to_string(i);
  dftest::setLog(rec, project.c_str(), clients[i % 4], 1000 + (i * 7) % 13, job.c_str());
}

class Skipping : public dftest::OnEachBackend {
 protected:
  void SetUp() override {
    file.setDirectory(dir.path());
    other.setDirectory(dir.path());
    file.create();
    ASSERT_CODE(0);
  }
  void addEntries(int n) {
    file.stream();
    for (int i = 1; i <= n; ++i) {
      setEntry(rec, i);
      file.add();
      ASSERT_CODE(0);
    }
    file.flush();
    ASSERT_CODE(0);
  }
  // The record numbers in `key`'s order (0: physical), as next() reads them.
  std::vector<int32_t> order(int key) {
    std::vector<int32_t> out;
    if (key == 0)
      file.setPhysical();
    else
      file.setKey(key);
    for (file.next(); rt::errorCode() == 0; file.next()) out.push_back(file.pointer());
    EXPECT_CODE(rt::err::RecordNotAvailable);
    return out;
  }
  void start(int key) {
    if (key == 0)
      file.setPhysical();
    else
      file.setKey(key);
    ASSERT_CODE(0);
  }

  TempDir dir;
  data::LogRecord rec{}, theirs{};
  rt::DataFile file{data::LOG_LAYOUT, &rec};
  rt::DataFile other{data::LOG_LAYOUT, &theirs};
};

// One stop of a walk: the record stopped on and the records passed over before it.
using Stop = std::pair<int32_t, int64_t>;

TEST_P(Skipping, StopsWhereNextWouldReadTheRefusedRecordsCountingThosePassed) {
  // 1500 records, so that the walk crosses batches of numbers of every size.
  constexpr int kRecords = 1500;
  addEntries(kRecords);
  struct Case {
    const char* id;
    int key;
    bool (*wanted)(int32_t);
  } cases[] = {
      {"date key, every 97th", data::LOG_LOG_KEY, [](int32_t r) { return r % 97 == 0; }},
      {"date key, every record", data::LOG_LOG_KEY, [](int32_t) { return true; }},
      {"date key, the first and the last", data::LOG_LOG_KEY, [](int32_t r) { return r == 1 || r == kRecords; }},
      {"client key (text), every 250th", data::LOG_CLIENT_KEY, [](int32_t r) { return r % 250 == 0; }},
      {"client key, a run of neighbours", data::LOG_CLIENT_KEY, [](int32_t r) { return r >= 700 && r < 720; }},
      {"physical, every 64th", 0, [](int32_t r) { return r % 64 == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::vector<int32_t> inOrder = order(c.key);
    ASSERT_EQ(inOrder.size(), static_cast<size_t>(kRecords));
    std::vector<Stop> want;
    int64_t gap = 0;
    for (int32_t r : inOrder) {
      if (c.wanted(r)) {
        want.emplace_back(r, gap);
        gap = 0;
      } else {
        ++gap;
      }
    }

    start(c.key);
    std::vector<Stop> got;
    std::vector<int32_t> asked;
    const int64_t readBefore = file.recordsRead();
    const rt::DataFile::NumberTest passOver = [&](int32_t r) {
      asked.push_back(r);
      return !c.wanted(r);
    };
    for (;;) {
      const int64_t passed = file.nextSkipping(passOver);
      if (rt::errorCode() != 0) {
        EXPECT_CODE(rt::err::RecordNotAvailable);
        EXPECT_EQ(passed, gap) << "the records after the last stop are passed over too";
        break;
      }
      got.emplace_back(file.pointer(), passed);
      ASSERT_EQ(rec.JOB.str(), "r" + std::to_string(file.pointer())) << "the stopped-on record is read whole";
      data::LogRecord stored{};
      setEntry(stored, file.pointer());
      EXPECT_EQ(rec.DATE.get(), stored.DATE.get());
      EXPECT_EQ(rec.CLIENT.str(), stored.CLIENT.str());
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(asked, inOrder) << "each record asked about once, in order";
    EXPECT_EQ(file.recordsRead() - readBefore, static_cast<int64_t>(want.size())) << "only the stops are read";
  }
}

TEST_P(Skipping, NextAndPreviousGoOnFromTheRecordStoppedOn) {
  addEntries(300);
  for (int key : {0, int{data::LOG_LOG_KEY}, int{data::LOG_CLIENT_KEY}}) {
    SCOPED_TRACE(key);
    const std::vector<int32_t> inOrder = order(key);
    start(key);
    const auto at = [&](int32_t r) { return std::find(inOrder.begin(), inOrder.end(), r) - inOrder.begin(); };
    // Alternating: a walk to every 40th, then a next(); then a previous() goes back to the stop.
    for (;;) {
      file.nextSkipping([](int32_t r) { return r % 40 != 0; });
      if (rt::errorCode() != 0) break;
      const int32_t stop = file.pointer();
      const auto i = at(stop);
      file.next();
      if (static_cast<size_t>(i) + 1 == inOrder.size()) {
        EXPECT_CODE(rt::err::RecordNotAvailable);
        break;
      }
      ASSERT_CODE(0);
      EXPECT_EQ(file.pointer(), inOrder[static_cast<size_t>(i) + 1]) << "next() after the stop at " << stop;
      file.previous();
      ASSERT_CODE(0);
      EXPECT_EQ(file.pointer(), stop) << "previous() after that next()";
      file.next();  // on again, so that the walk goes on after the record next() read
      ASSERT_CODE(0);
    }
    EXPECT_CODE(rt::err::RecordNotAvailable);
  }
}

TEST_P(Skipping, PassingOverEverythingEndsAtTheEndWithTheBuffersUntouched) {
  addEntries(200);
  const std::vector<int32_t> inOrder = order(data::LOG_LOG_KEY);
  start(data::LOG_LOG_KEY);
  file.nextSkipping([](int32_t r) { return r != 5; });
  ASSERT_CODE(0);
  ASSERT_EQ(file.pointer(), 5);
  rec.JOB.set("in the buffer");
  const int64_t passed = file.nextSkipping([](int32_t) { return true; });
  EXPECT_CODE(rt::err::RecordNotAvailable);
  const auto i = std::find(inOrder.begin(), inOrder.end(), 5) - inOrder.begin();
  EXPECT_EQ(passed, static_cast<int64_t>(inOrder.size()) - i - 1);
  EXPECT_EQ(file.pointer(), 5) << "pointer() as after a next() that failed at the end";
  EXPECT_EQ(rec.JOB.str(), "in the buffer");
  EXPECT_EQ(file.nextSkipping([](int32_t) { return false; }), 0);
  EXPECT_CODE(rt::err::RecordNotAvailable) << "still at the end";
  file.previous();
  ASSERT_CODE(0);
  EXPECT_EQ(file.pointer(), inOrder.back()) << "reading back starts from the end";
  start(data::LOG_LOG_KEY);
  EXPECT_EQ(file.nextSkipping({}), 0) << "an empty test passes over nothing";
  ASSERT_CODE(0);
  EXPECT_EQ(file.pointer(), inOrder.front());
  // An empty range: a file without records.
  rt::DataFile::NumberTest never = [](int32_t) -> bool {
    ADD_FAILURE() << "asked about a record of an empty file";
    return true;
  };
  file.stream();
  start(data::LOG_LOG_KEY);
  for (file.next(); rt::errorCode() == 0; file.next()) file.remove();
  file.flush();
  start(data::LOG_LOG_KEY);
  EXPECT_EQ(file.nextSkipping(never), 0);
  EXPECT_CODE(rt::err::RecordNotAvailable);
}

TEST_P(Skipping, WritesToTheStoppedOnRecordActAsAfterNext) {
  // Each write made at every stop, once after nextSkipping and once after a next() loop that
  // tests the number itself: the two runs must end with the same file and the same stops.
  struct Case {
    const char* id;
    void (*write)(rt::DataFile&, data::LogRecord&);
  } cases[] = {
      {"remove", [](rt::DataFile& f, data::LogRecord&) { f.remove(); }},
      {"put of a field outside the key",
       [](rt::DataFile& f, data::LogRecord& r) {
         r.STATUS.set("X");
         f.put();
       }},
      {"put moving it later in the order (met again)",
       [](rt::DataFile& f, data::LogRecord& r) {
         if (r.DATE.get() < 1020) r.DATE.set(r.DATE.get() + 10);
         f.put();
       }},
      {"put moving it earlier in the order",
       [](rt::DataFile& f, data::LogRecord& r) {
         r.DATE.set(r.DATE.get() - 20);
         f.put();
       }},
  };
  const auto wanted = [](int32_t r) { return r % 7 == 3; };
  for (const Case& c : cases) {
    for (const bool buffered : {false, true}) {
      SCOPED_TRACE(std::string(c.id) + (buffered ? ", buffered" : ""));
      struct Outcome {
        std::vector<int32_t> stops;
        std::vector<std::pair<int32_t, std::string>> file;
      };
      const auto run = [&](bool skipping) {
        file.close();
        std::filesystem::remove(dir.path() + "/LOG.DAT");
        file.create();
        addEntries(400);
        if (buffered) {
          file.setStreamGroup(3);  // group commits fall among the stops
          file.stream();
        }
        start(data::LOG_LOG_KEY);
        Outcome out;
        for (;;) {
          if (skipping) {
            file.nextSkipping([&](int32_t r) { return !wanted(r); });
          } else {
            do file.next();
            while (rt::errorCode() == 0 && !wanted(file.pointer()));
          }
          if (rt::errorCode() != 0) break;
          out.stops.push_back(file.pointer());
          c.write(file, rec);
          EXPECT_CODE(0);
        }
        EXPECT_CODE(rt::err::RecordNotAvailable);
        file.flush();
        file.setStreamGroup(rt::DataFile::DefaultStreamGroup);
        file.setPhysical();
        for (file.next(); rt::errorCode() == 0; file.next())
          out.file.emplace_back(file.pointer(), std::to_string(rec.DATE.get()) + rec.STATUS.str());
        return out;
      };
      const Outcome byNext = run(false), bySkipping = run(true);
      EXPECT_EQ(bySkipping.stops, byNext.stops);
      EXPECT_EQ(bySkipping.file, byNext.file);
      EXPECT_FALSE(byNext.stops.empty());
    }
  }
}

TEST_P(Skipping, ASharedFileSeesAnotherStationsCommitsMadeBetweenWalks) {
  addEntries(100);
  file.close();
  file.share();
  other.share();
  ASSERT_CODE(0);
  const std::vector<int32_t> inOrder = order(data::LOG_LOG_KEY);
  // The first walk stops early in its batch of numbers; the rest of the batch is kept.
  const std::set<int32_t> wanted = {inOrder[3], inOrder[10], inOrder[20]};
  std::vector<int32_t> asked;
  const auto passOver = [&](int32_t r) {
    asked.push_back(r);
    return !wanted.count(r);
  };
  start(data::LOG_LOG_KEY);
  file.nextSkipping(passOver);
  ASSERT_CODE(0);
  ASSERT_EQ(file.pointer(), inOrder[3]);
  // Meanwhile: a record added dated as inOrder[15] (after it: its number is the highest), one
  // to be passed over deleted, the next stop deleted, the one after it changed.
  other.get(inOrder[15]);
  theirs.JOB.set("added");
  other.add();
  const int32_t added = other.pointer();
  for (size_t gone : {size_t{6}, size_t{10}}) {
    other.get(inOrder[gone]);
    other.remove();
  }
  other.get(inOrder[20]);
  theirs.JOB.set("theirs");
  other.put();
  ASSERT_CODE(0);
  const int64_t passed = file.nextSkipping(passOver);
  ASSERT_CODE(0);
  EXPECT_EQ(file.pointer(), inOrder[20]) << "the deleted record is not stopped on";
  EXPECT_EQ(rec.JOB.str(), "theirs");
  file.nextSkipping(passOver);
  EXPECT_CODE(rt::err::RecordNotAvailable);
  // What the walks were asked about and passed over: the first walk's records, then the file
  // as the other station left it.
  const std::vector<int32_t> after = order(data::LOG_LOG_KEY);
  const auto place = [&](int32_t r) { return std::find(after.begin(), after.end(), r); };
  EXPECT_EQ(passed, place(inOrder[20]) - place(inOrder[3]) - 1) << "the deleted records are not passed over";
  std::vector<int32_t> want(inOrder.begin(), inOrder.begin() + 4);
  want.insert(want.end(), place(inOrder[3]) + 1, after.end());
  EXPECT_EQ(asked, want);
  EXPECT_NE(std::find(asked.begin(), asked.end(), added), asked.end());
}

TEST_P(Skipping, ASharedFileSeesAnotherStationsCommitsMadeDuringAWalk) {
  addEntries(100);
  file.close();
  file.share();
  other.share();
  ASSERT_CODE(0);
  const std::vector<int32_t> inOrder = order(data::LOG_LOG_KEY);
  std::vector<int32_t> dates;
  for (int32_t r : inOrder) {
    other.get(r);
    dates.push_back(theirs.DATE.get());
  }
  // g: the first record of a date, far enough on that the walk's first numbers hold it.
  size_t g = 10;
  while (dates[g] == dates[g - 1]) ++g;
  ASSERT_LT(g + 6, size_t{64});
  // While the walk passes over inOrder[5], another station adds a record dated the day before
  // inOrder[g] (so it comes just before it), deletes inOrder[g + 3] and changes inOrder[g + 6],
  // all of which the walk is to stop on, with inOrder[g] itself.
  const int32_t added = static_cast<int32_t>(inOrder.size()) + 1;
  const std::set<int32_t> wanted = {inOrder[g], inOrder[g + 3], inOrder[g + 6], added};
  std::vector<int32_t> asked;
  bool done = false;
  const auto passOver = [&](int32_t r) {
    asked.push_back(r);
    if (r == inOrder[5] && !done) {
      done = true;
      other.get(inOrder[g]);
      theirs.DATE.set(dates[g] - 1);
      theirs.JOB.set("added");
      other.add();
      EXPECT_EQ(other.pointer(), added);
      other.get(inOrder[g + 3]);
      other.remove();
      other.get(inOrder[g + 6]);
      theirs.JOB.set("changed");
      other.put();
      EXPECT_CODE(0);
    }
    return !wanted.count(r);
  };
  start(data::LOG_LOG_KEY);
  std::vector<int32_t> stops;
  std::vector<std::string> jobs;
  for (file.nextSkipping(passOver); rt::errorCode() == 0; file.nextSkipping(passOver)) {
    stops.push_back(file.pointer());
    jobs.push_back(rec.JOB.str());
  }
  EXPECT_CODE(rt::err::RecordNotAvailable);
  ASSERT_TRUE(done);
  EXPECT_EQ(stops, (std::vector<int32_t>{added, inOrder[g], inOrder[g + 6]}));
  EXPECT_EQ(jobs, (std::vector<std::string>{"added", "r" + std::to_string(inOrder[g]), "changed"}));
  // inOrder[g] was asked about before the commit was seen; the walk then read its numbers
  // again, and the added record came before it, but it was not asked about a second time. The
  // deleted record was gone from the numbers read again.
  std::vector<int32_t> wantAsked = inOrder;
  wantAsked.erase(wantAsked.begin() + static_cast<std::ptrdiff_t>(g + 3));
  wantAsked.insert(wantAsked.begin() + static_cast<std::ptrdiff_t>(g + 1), added);
  EXPECT_EQ(asked, wantAsked) << "each record of the walk asked about once";
}

TEST_P(Skipping, ARecordChangedJustAsItIsRefusedIsReadAsChangedAndAskedAboutOnce) {
  addEntries(50);
  file.close();
  file.share();
  other.share();
  ASSERT_CODE(0);
  const std::vector<int32_t> inOrder = order(data::LOG_LOG_KEY);
  const int32_t target = inOrder[7];
  int askedAboutTarget = 0;
  start(data::LOG_LOG_KEY);
  file.nextSkipping([&](int32_t r) {
    if (r != target) return true;
    ++askedAboutTarget;
    // Another station's commit between the refusal and the read of the record.
    other.get(target);
    theirs.JOB.set("changed now");
    other.put();
    EXPECT_CODE(0);
    return false;
  });
  ASSERT_CODE(0);
  EXPECT_EQ(file.pointer(), target);
  EXPECT_EQ(rec.JOB.str(), "changed now");
  EXPECT_EQ(askedAboutTarget, 1);
}

}  // namespace

DATAFILE_ON_EACH_BACKEND(Skipping);
