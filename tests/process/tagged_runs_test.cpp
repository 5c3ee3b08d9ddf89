// DEL_TAG and CHG_TAG: their window and counters, exactly the tagged entries changed, another
// station's deletes and changes meanwhile, failures reported, and a delete run killed at every
// point leaving each entry with its tag or neither.
#include "process/tagged_runs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/files.h"
#include "process/station_turns.h"
#include "process/tag_set.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "shell/globals.h"
#include "shell/progress.h"
#include "tests/support/crash_points.h"
#include "tests/support/log_entries.h"
#include "tests/support/on_each_backend.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/power_cut.h"
#include "tests/support/screen_test.h"
#include "tests/support/station.h"
#include "tests/support/vfs_shim.h"

namespace tagtest {
namespace {

using tags::LogTable;
namespace op = tags::op;

class TaggedRunsTest : public support::ScreenTest {
 protected:
  TaggedRunsTest() : ScreenTest("sundry-tagruns-") {}
  void SetUp() override {
    ScreenTest::SetUp();
    g::SingleMulti_ = "M";
    shell::ProgressCounter::setInterval(std::chrono::milliseconds(0));
    support::createShared(data::LOG_FILE);
    support::createShared(data::TF_FILE);
  }
  void TearDown() override {
    shell::ProgressCounter::setInterval(std::chrono::milliseconds(50));
    ScreenTest::TearDown();
  }
  // n entries, entry i (1-based) on day i, so date order is record order; status "Y".
  static void addEntries(int n) {
    for (int i = 1; i <= n; ++i)
      support::addLogEntry({.project = "P" + std::to_string(i),
                            .job = "entry " + std::to_string(i),
                            .date = rt::dayNumber(1992, 1, 1) + i});
  }
  static void tag(std::initializer_list<int32_t> records) {
    for (int32_t r : records) ASSERT_EQ(TAG_(op::Tag, LogTable, r), tags::Mark);
  }
  static std::set<int32_t> logRecords() {
    support::Station<data::LogRecord> other(data::LOG_FILE);
    std::set<int32_t> out;
    other.file().setPhysical();
    for (other.file().next(); rt::errorCode() == 0; other.file().next()) out.insert(other.file().pointer());
    return out;
  }
  static std::string status(int32_t record) {
    support::Station<data::LogRecord> other(data::LOG_FILE);
    other.file().get(record);
    return other.record.STATUS.str();
  }
  // The counters as each frame showed them: "Read" and "Processed" texts of the window's row 3.
  // How the delete run is cut short: through the shim at every change (or, with powerCut,
  // sync), or, with atEntries, by a kill -9 where it has read each entry and is about to act on
  // it, each run on a data set made afresh (in a fresh schema of the test server onDatabase).
  struct Kills {
    bool shared = false, powerCut = false, atEntries = false, onDatabase = false;
  };
  void deleteRunKilledAtAnyPoint(const Kills& kills);
  // The entries and their tags the delete run starts from, in the current directory's data set.
  static void makeTaggedSet(const std::set<int32_t>& chosen, int entries) {
    support::createShared(data::LOG_FILE);
    support::createShared(data::TF_FILE);
    addEntries(entries);
    for (int32_t r : chosen) (void)TAG_(op::Tag, LogTable, r);
    data::LOG_FILE.close();
    data::TF_FILE.close();
  }
  std::vector<std::pair<std::string, std::string>> counters() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const rt::Screen& f : term_->frames) {
      // The 6 x 51 window centred: rows 10-15, columns 15-65; row 3 is screen row 12.
      if (text(f, 12, 24, 6) != "Read :") continue;
      out.emplace_back(rt::clip(text(f, 12, 31, 7)), rt::clip(text(f, 12, 50, 13)));
    }
    return out;
  }
};

TEST_F(TaggedRunsTest, TheWindowAndItsCounters) {
  addEntries(8);
  tag({2, 5, 6});
  patternScreen();
  const rt::Screen before = rt::screen();
  keys("");
  DEL_TAG();
  const std::vector<std::pair<std::string, std::string>> want = {{"2", "1"}, {"5", "2"}, {"6", "3"}};
  EXPECT_EQ(counters(), want) << "Read stops at the last tagged entry, not at the end of the file";
  ASSERT_FALSE(term_->frames.empty());
  const rt::Screen& s = term_->frames.back();
  EXPECT_EQ(
      text(s, 10, 15, 49), "┌" + [] {
        std::string l;
        for (int i = 0; i < 47; ++i) l += "─";
        return l;
      }() + "┐");
  EXPECT_EQ(s.at(10, 15).attr, 0x70);
  EXPECT_EQ(text(s, 12, 38, 11), "Processed :");
  EXPECT_EQ(s.at(12, 31).attr, 0x1F);
  EXPECT_EQ(s.at(11, 64).attr, 0x08) << "the shadow, right";
  EXPECT_EQ(s.at(15, 17).attr, 0x08) << "the shadow, below";
  EXPECT_EQ(s.at(10, 64).ch, before.at(10, 64).ch) << "the free corner shows what lies beneath";
  EXPECT_FALSE(s.cursorVisible());
  EXPECT_EQ(rt::screen().at(12, 24).ch, before.at(12, 24).ch) << "the window is gone";
  EXPECT_EQ(logRecords(), (std::set<int32_t>{1, 3, 4, 7, 8}));
}

TEST_F(TaggedRunsTest, TheLastCountsShownStopAtTheLastTaggedEntryWheneverTheyAreDrawn) {
  // Counts drawn only at the first and at the end: the end shows the entries read up to the
  // last tagged one, not the size of the log, for either run.
  shell::ProgressCounter::setInterval(std::chrono::hours(1));
  for (void (*run)() : {CHG_TAG, DEL_TAG}) {
    term_->frames.clear();
    if (logRecords().empty()) addEntries(9);
    (void)TAG_(op::ClearAll);
    tag({3, 4, 6});
    keys("");
    run();
    ASSERT_FALSE(counters().empty());
    EXPECT_EQ(counters().front(), (std::pair<std::string, std::string>{"3", "1"}));
    EXPECT_EQ(counters().back(), (std::pair<std::string, std::string>{"6", "3"}));
  }
}

TEST_F(TaggedRunsTest, NothingTaggedChangesNothingAndShowsNoCounter) {
  addEntries(4);
  keys("");
  DEL_TAG();
  CHG_TAG();
  EXPECT_TRUE(counters().empty());
  EXPECT_EQ(logRecords().size(), 4u);
  for (int32_t r = 1; r <= 4; ++r) EXPECT_EQ(status(r), "Y");
}

TEST_F(TaggedRunsTest, ChgTagMarksExactlyTheTaggedEntriesEvenWhenAlreadyMarked) {
  addEntries(6);
  {
    support::Station<data::LogRecord> other(data::LOG_FILE);
    other.file().get(int32_t{3});
    other.record.STATUS.set("N");
    other.file().put();
  }
  tag({3, 4});
  keys("");
  CHG_TAG();
  for (int32_t r = 1; r <= 6; ++r) EXPECT_EQ(status(r), (r == 3 || r == 4) ? "N" : "Y") << r;
  EXPECT_EQ(counters().back(), (std::pair<std::string, std::string>{"4", "2"}));
  EXPECT_EQ(TAG_(op::IsTagged, LogTable, 3), tags::Mark) << "the tags stay";
}

TEST_F(TaggedRunsTest, AnotherStationDeletingAndChangingEntriesMeanwhileLosesNothing) {
  addEntries(10);
  tag({2, 4, 6, 8});
  keys("");
  // At the first count another station, in a thread of its own, deletes entries 2 and 4 and
  // changes the hours of entry 6. The run's buffered writes keep other stations' writes
  // waiting until its commit; then theirs go in, and neither side's change is lost.
  std::thread station;
  term_->onPresent = [&](const rt::Screen&) {
    if (station.joinable()) return;
    station = std::thread([] {
      support::Station<data::LogRecord> other(data::LOG_FILE);
      for (int32_t r : {2, 4}) {
        other.file().get(r);
        other.file().remove();
        EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
      }
      other.file().get(int32_t{6});
      other.record.HOURS.set(725);
      other.file().put();
      EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    });
  };
  CHG_TAG();
  ASSERT_TRUE(station.joinable());
  station.join();
  EXPECT_EQ(counters().back(), (std::pair<std::string, std::string>{"8", "4"}));
  EXPECT_EQ(logRecords(), (std::set<int32_t>{1, 3, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(status(6), "N") << "the run's change is kept";
  EXPECT_EQ(status(8), "N");
  support::Station<data::LogRecord> other(data::LOG_FILE);
  other.file().get(int32_t{6});
  EXPECT_EQ(other.record.HOURS.get(), 725) << "the other station's change is kept";
  EXPECT_FALSE(std::filesystem::exists("ERROR.LOG"));
}

// Another station deletes a tagged entry after the run read it and before the run acted on it:
// the run passes over it without a report, goes on, and counts only what it did.
TEST_F(TaggedRunsTest, AnEntryDeletedBetweenItsReadAndItsWriteIsPassedOver) {
  struct Case {
    const char* id;
    void (*run)();
    bool joint;  // the log and the tag file buffered together
  } cases[] = {{"CHG_TAG", CHG_TAG, false}, {"DEL_TAG", DEL_TAG, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::filesystem::remove("ERROR.LOG");
    (void)TAG_(op::ClearAll);
    for (int32_t r : logRecords()) {
      support::Station<data::LogRecord> other(data::LOG_FILE);
      other.file().get(r);
      other.file().remove();
    }
    addEntries(6);
    const std::set<int32_t> numbers = logRecords();
    const std::vector<int32_t> ordered(numbers.begin(), numbers.end());
    for (size_t i : {1u, 3u, 5u}) ASSERT_EQ(TAG_(op::Tag, LogTable, ordered[i]), tags::Mark);
    support::Station<data::LogRecord> other(data::LOG_FILE);
    const auto seen = support::deleteAtRead(data::LOG_FILE, other.file(), 2, c.joint ? &data::TF_FILE : nullptr);
    keys("");
    c.run();
    process::setBetweenReadAndWrite(nullptr);
    EXPECT_EQ(seen->reads, 3);
    const int32_t gone = seen->gone;
    EXPECT_EQ(gone, ordered[3]);
    ASSERT_FALSE(counters().empty());
    EXPECT_EQ(counters().back().second, "2") << "only what the run did";
    EXPECT_EQ(logRecords().count(gone), 0u);
    if (c.joint) {
      EXPECT_EQ(logRecords().size(), 3u);
    } else {
      EXPECT_EQ(status(ordered[1]), "N");
      EXPECT_EQ(status(ordered[5]), "N");
    }
    EXPECT_FALSE(std::filesystem::exists("ERROR.LOG"));
    EXPECT_EQ(term_->keysRead(), 0u);
  }
}

// In shared files a run over the tagged entries commits at the other stations' turns only,
// whatever the log's group size: a group commit between two turns would write most of the
// log's pages again. What another station sees of the first entry's change when the run has
// read the third tells whether a commit fell between them.
TEST_F(TaggedRunsTest, ASharedRunCommitsAtItsTurnsOnly) {
  struct Case {
    const char* id;
    std::chrono::milliseconds turn;
    const char* seen;  // the first entry's status for another station at the third step
  } cases[] = {{"no turn due: nothing committed yet", std::chrono::milliseconds(60000), "Y"},
               {"a turn at every step: each step committed", std::chrono::milliseconds(0), "N"}};
  addEntries(4);
  tag({1, 2, 3, 4});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    for (int32_t r = 1; r <= 4; ++r) {
      support::Station<data::LogRecord> other(data::LOG_FILE);
      other.file().get(r);
      other.record.STATUS.set("Y");
      other.file().put();
    }
    data::LOG_FILE.setStreamGroup(1);  // were group commits kept, one would fall before each read
    process::StationTurns::setTurn(c.turn);
    process::StationTurns::setPause(std::chrono::milliseconds(0));
    int steps = 0;
    std::string seen;
    process::setBetweenReadAndWrite([&] {
      if (++steps == 3) seen = status(1);
    });
    keys("");
    CHG_TAG();
    process::setBetweenReadAndWrite(nullptr);
    process::StationTurns::setTurn(std::chrono::milliseconds(1000));
    process::StationTurns::setPause(std::chrono::milliseconds(120));
    data::LOG_FILE.setStreamGroup(rt::DataFile::DefaultStreamGroup);
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(seen, c.seen);
    for (int32_t r = 1; r <= 4; ++r) EXPECT_EQ(status(r), "N") << r;
    EXPECT_FALSE(std::filesystem::exists("ERROR.LOG"));
  }
}

TEST_F(TaggedRunsTest, AnEntryNumberedFarAboveTheOthersIsActedOnInItsDatePlace) {
  // Entry 3 renumbered far above the numbers the run keeps a bit for, as another tool may
  // number an entry: it is still found tagged, in its place in date order.
  constexpr int32_t kFar = 2000000003;
  struct Case {
    const char* id;
    void (*run)();
  } cases[] = {{"CHG_TAG", CHG_TAG}, {"DEL_TAG", DEL_TAG}};
  addEntries(5);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(data::LOG_FILE.path().c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE records SET rec = 2000000003 WHERE rec = 3", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  tag({2, kFar, 5});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    term_->frames.clear();
    keys("");
    c.run();
    const std::vector<std::pair<std::string, std::string>> want = {{"2", "1"}, {"3", "2"}, {"5", "3"}};
    EXPECT_EQ(counters(), want);
  }
  EXPECT_EQ(logRecords(), (std::set<int32_t>{1, 4}));
  EXPECT_TRUE(TAG_(op::IsTagged, LogTable, kFar).empty()) << "its tag went with it";
  EXPECT_FALSE(std::filesystem::exists("ERROR.LOG"));
}

TEST_F(TaggedRunsTest, AFailedDeleteOrRewriteIsReportedAndNotCounted) {
  struct Case {
    const char* id;
    void (*run)();
  } cases[] = {{"DEL_TAG", DEL_TAG}, {"CHG_TAG", CHG_TAG}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::filesystem::remove("ERROR.LOG");
    if (logRecords().empty()) addEntries(3);
    (void)TAG_(op::Tag, LogTable, 2);
    keys("Enter Enter Enter Enter");
    {
      support::VfsShim shim;
      // Reopened through the shim, whose writes then fail.
      data::LOG_FILE.close();
      data::LOG_FILE.share();
      shim.failWrites(true);
      c.run();
      shim.failWrites(false);
      data::LOG_FILE.close();
    }
    data::LOG_FILE.share();
    EXPECT_TRUE(std::filesystem::exists("ERROR.LOG"));
    EXPECT_GE(term_->keysRead(), 1u) << "the warning waited for a key";
    EXPECT_EQ(logRecords(), (std::set<int32_t>{1, 2, 3}));
    EXPECT_EQ(status(2), "Y");
    ASSERT_FALSE(counters().empty());
    EXPECT_EQ(counters().back().second, "0") << "what was not done is not counted";
    EXPECT_EQ(TAG_(op::IsTagged, LogTable, 2), tags::Mark) << "the entry kept, and its tag with it";
  }
}

// The delete run in a child killed at every change point: each entry is either still in the log
// with its tag as it was, or gone with its tag; no untagged entry goes. In shared files the run
// commits at its turns (here one after every entry, without a pause: no other station waits); in
// files opened exclusively it commits once.
TEST_F(TaggedRunsTest, ADeleteRunKilledAtAnyPointLeavesEachEntryWithItsTagOrNeither) {
  struct Mode {
    const char* id;
    bool shared, powerCut;
  } modes[] = {{"shared, a commit a turn", true, false},
               {"exclusive, one commit", false, false},
               {"shared, a commit a turn, a power cut at each sync", true, true},
               {"exclusive, one commit, a power cut at each sync", false, true}};
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.id);
    if (&mode != modes) {  // the next mode starts again from empty files
      for (rt::DataFile* f : {&data::LOG_FILE, &data::TF_FILE}) {
        f->close();
        f->setDirectory("");
        std::filesystem::remove(f->path());
        support::createShared(*f);
      }
      std::filesystem::remove_all(dir_ / "run");
      std::filesystem::remove_all(dir_ / "template");
      g::SingleMulti_ = "M";
    }
    deleteRunKilledAtAnyPoint({.shared = mode.shared, .powerCut = mode.powerCut});
    if (HasFatalFailure()) return;
  }
}

void TaggedRunsTest::deleteRunKilledAtAnyPoint(const Kills& kills) {
  constexpr int kEntries = 6;
  const std::set<int32_t> chosen = {2, 3, 6};
  const bool shared = kills.shared;
  support::CrashRun test;
  test.runDir = dir_ / "run";
  test.powerCut = kills.powerCut;
  std::vector<std::unique_ptr<support::ScratchSchema>> schemas;
  if (kills.atEntries) {
    data::LOG_FILE.close();
    data::TF_FILE.close();
    test.prepare = [&](const std::filesystem::path& dir) {
      if (kills.onDatabase) {
        schemas.push_back(std::make_unique<support::ScratchSchema>());
        if (!schemas.back()->ok()) return;
        rt::keepDataSetIn(dir.string(), schemas.back()->place());
      }
      support::InDirectory in(dir);
      for (rt::DataFile* f : {&data::LOG_FILE, &data::TF_FILE}) f->setDirectory("");
      makeTaggedSet(chosen, kEntries);
    };
    test.armKill = support::killAtRead;
  } else {
    addEntries(kEntries);
    for (int32_t r : chosen) (void)TAG_(op::Tag, LogTable, r);
    data::LOG_FILE.close();
    data::TF_FILE.close();
    const std::filesystem::path tmpl = dir_ / "template";
    std::filesystem::create_directory(tmpl);
    for (const char* f : {"LOG.DAT", "TagFile_.DAT"}) std::filesystem::copy(dir_ / f, tmpl / f);
    test.templateDir = tmpl;
  }
  test.run = [shared](const std::filesystem::path& dir) {
    if (::chdir(dir.c_str()) != 0) return 2;
    g::SingleMulti_ = shared ? "M" : "S";
    for (rt::DataFile* f : {&data::LOG_FILE, &data::TF_FILE}) {
      if (shared)
        f->share();
      else
        f->open();
      if (rt::errorCode() != 0) return 3;
    }
    if (shared) {
      process::StationTurns::setTurn(std::chrono::milliseconds(0));
      process::StationTurns::setPause(std::chrono::milliseconds(0));
    }
    DEL_TAG();
    return std::filesystem::exists("ERROR.LOG") ? 4 : 0;
  };
  test.check = [&, shared](const std::filesystem::path& dir, bool completed) {
    data::LOG_FILE.setDirectory(dir.string());
    data::TF_FILE.setDirectory(dir.string());
    data::LOG_FILE.share();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    data::TF_FILE.share();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    std::set<int32_t> present;
    data::LOG_FILE.setPhysical();
    for (data::LOG_FILE.next(); rt::errorCode() == 0; data::LOG_FILE.next()) present.insert(data::LOG_FILE.pointer());
    data::TF.PTR.set(-1);  // nothing cached
    for (int32_t r = 1; r <= kEntries; ++r) {
      SCOPED_TRACE(r);
      const bool isTagged = !TAG_(op::IsTagged, LogTable, r).empty();
      if (!chosen.count(r)) {
        EXPECT_TRUE(present.count(r)) << "an untagged entry was deleted";
        EXPECT_FALSE(isTagged);
      } else {
        EXPECT_EQ(present.count(r) == 1, isTagged) << "an entry and its tag went apart";
      }
    }
    if (completed) { EXPECT_EQ(present.size(), static_cast<size_t>(kEntries) - chosen.size()); }
    if (!shared) {
      EXPECT_TRUE(present.size() == static_cast<size_t>(kEntries) ||
                  present.size() == static_cast<size_t>(kEntries) - chosen.size())
          << "one commit: every tagged entry deleted or none (" << present.size() << " left)";
    }
    data::LOG_FILE.close();
    data::TF_FILE.close();
    if (kills.onDatabase) return;
    for (const char* file : {"LOG.DAT", "TagFile_.DAT"}) EXPECT_EQ(support::integrityCheck(dir / file), "ok") << file;
  };
  const support::CrashResult result = support::killAtEveryChange(test);
  if (kills.onDatabase) rt::keepDataSetInFiles(test.runDir.string());
  EXPECT_TRUE(result.completed);
  EXPECT_GT(result.crashes, kills.atEntries ? static_cast<int>(chosen.size()) - 1 : kills.powerCut ? 3 : 10);
}

// A kill -9 of the station is the same on either back end: on the server it ends the
// station's session, and the server undoes its open transaction.
class TaggedRunsKilled : public support::OnEachBackend<TaggedRunsTest> {};

TEST_P(TaggedRunsKilled, ADeleteRunKilledAtEachEntryLeavesEachEntryWithItsTagOrNeither) {
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared, group commits" : "exclusive, one commit");
    g::SingleMulti_ = "M";
    deleteRunKilledAtAnyPoint({.shared = shared, .atEntries = true, .onDatabase = onDatabase()});
    if (HasFatalFailure()) return;
  }
}

ON_EACH_BACKEND(TaggedRunsKilled);

}  // namespace
}  // namespace tagtest
