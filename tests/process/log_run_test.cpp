// The one policy of a long run over the log, through the run object: whichever step fails (the
// start of buffered writing, a step of the run's own, a write, a turn's commit or new
// buffering, the final commit) is reported once with its own location, is not counted, and
// stops the run; the count is what the file really kept, and a stopped run is not complete.
#include "process/log_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/files.h"
#include "process/project_entries.h"
#include "process/station_turns.h"
#include "runtime/base/errors.h"
#include "shell/error_report.h"
#include "tests/process/project_run_fixture.h"
#include "tests/support/station.h"
#include "tests/support/vfs_shim.h"

namespace processtest {
namespace {

using process::LogRun;
using process::Step;

bool isLog(const support::VfsShim::File& f) {
  return f.mainDb() && f.path && std::string_view(f.path).ends_with("LOG.DAT");
}

// The write lock on the log (BEGIN IMMEDIATE takes it to begin buffered writing) refused at its
// n-th taking from now.
void refuseWriteLock(support::VfsShim& shim, int n) {
  auto left = std::make_shared<int>(n);
  shim.onLock = [left](const support::VfsShim::File& f, int level) {
    if (!isLog(f) || level != SQLITE_LOCK_RESERVED) return SQLITE_OK;
    return --*left == 0 ? SQLITE_IOERR_LOCK : SQLITE_OK;
  };
}

// The first write of the log's own pages refused, which a commit makes; its journal is written,
// so each step's delete goes through and only the commit fails (and is undone).
void refuseACommit(support::VfsShim& shim) {
  auto refused = std::make_shared<bool>(false);
  shim.onWrite = [refused](const support::VfsShim::File& f) {
    if (!isLog(f) || *refused) return SQLITE_OK;
    *refused = true;
    return SQLITE_IOERR_WRITE;
  };
}

// Every write of the log's own pages refused, from the commit on: neither the commit nor its
// undoing can write them, so the journal stays behind until the disk recovers.
void refuseEveryCommitWrite(support::VfsShim& shim) {
  shim.onWrite = [](const support::VfsShim::File& f) { return isLog(f) ? SQLITE_IOERR_WRITE : SQLITE_OK; };
}

void diskFull(support::VfsShim& shim) { shim.failWrites(true, SQLITE_FULL); }

struct TurnKept {
  ~TurnKept() { process::StationTurns::setTurn(std::chrono::milliseconds(1000)); }
};

class LogRunTest : public ProjectRunTest {};

TEST_F(LogRunTest, AFailedStepIsReportedWhereItFailedNotCountedAndStopsTheRun) {
  struct Case {
    const char* id;
    std::function<void(support::VfsShim&)> fault;  // set once the log is open through the shim
    bool everyStepATurn;
    int failingStep;       // the step that fails on its own (0: none)
    const char* location;  // the one report
    int steps;             // steps tried before the run stopped
    int64_t counted;       // what the run counts: what the log really lost
  } cases[] = {
      {"buffering cannot begin", [](auto& shim) { refuseWriteLock(shim, 1); }, false, 0, "T/BUFFER", 0, 0},
      {"a step fails", nullptr, false, 3, "T/STEP", 3, 2},
      {"the disk refuses the first write", diskFull, false, 0, "T/DELETE", 1, 0},
      {"the final commit fails", refuseACommit, false, 0, "T/COMMIT", 4, 0},
      {"a turn's commit fails", refuseACommit, true, 0, "T/COMMIT", 1, 0},
      {"every write of the final commit is refused", refuseEveryCommitWrite, false, 0, "T/COMMIT", 4, 0},
      {"every write of a turn's commit is refused", refuseEveryCommitWrite, true, 0, "T/COMMIT", 1, 0},
      {"a turn's new buffering fails", [](auto& shim) { refuseWriteLock(shim, 2); }, true, 0, "T/BUFFER", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::filesystem::remove(shell::ErrorLogName);
    data::LOG_FILE.close();
    std::filesystem::remove("LOG.DAT");
    support::createShared(data::LOG_FILE);
    addProject("AB", 4);
    const TurnKept turnKept;
    if (c.everyStepATurn) process::StationTurns::setTurn(std::chrono::milliseconds(0));
    keys("Enter Enter Enter");
    std::vector<int64_t> drawn;
    int steps = 0;
    bool begun = false, completed = true;
    int64_t counted = -1;
    {
      support::VfsShim shim;
      data::LOG_FILE.close();
      data::LOG_FILE.share();
      ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
      if (c.fault) c.fault(shim);
      ASSERT_TRUE(process::positionAtProject("AB"));
      LogRun::Settings settings("T/BUFFER", "T/READ", "T/COMMIT");
      settings.tally = {&data::LOG_FILE, -1};
      LogRun run(settings, [&drawn](int64_t n) { drawn.push_back(n); });
      begun = run.begun();
      run.over([] { return process::nextOfProject("AB"); },
               [&] {
                 if (++steps == c.failingStep) {
                   data::LOG_FILE.get(int32_t{999});  // 35: a step's own failure
                   return process::failedAt("T/STEP");
                 }
                 data::LOG_FILE.remove();
                 return process::afterWrite("T/DELETE");
               });
      completed = run.end();
      counted = run.count();
      EXPECT_EQ(rt::errorCode(), 0) << "the failure was reported and is not left behind";
      shim.onLock = nullptr;
      shim.onWrite = nullptr;
      data::LOG_FILE.close();
    }
    data::LOG_FILE.share();

    EXPECT_EQ(loggedLocations(), std::vector<std::string>{c.location}) << "one report, where it failed";
    EXPECT_EQ(begun, c.steps > 0);
    EXPECT_FALSE(completed) << "a stopped run is not complete";
    EXPECT_EQ(steps, c.steps) << "the run stops at the failure";
    EXPECT_EQ(counted, c.counted);
    EXPECT_EQ(static_cast<int64_t>(logEntries().size()), 4 - c.counted) << "the count is what the log lost";
    if (c.steps > 0) {
      ASSERT_FALSE(drawn.empty());
      EXPECT_EQ(drawn.back(), c.counted) << "the count shown last is the count kept";
    } else {
      EXPECT_TRUE(drawn.empty()) << "a run that never began counts nothing";
    }
  }
}

TEST_F(LogRunTest, ARunToItsEndCommitsOnceCountsEveryStepDoneAndNotThosePassedOver) {
  addProject("AB", 5);
  std::vector<int64_t> drawn;
  int steps = 0;
  ASSERT_TRUE(process::positionAtProject("AB"));
  LogRun run(LogRun::Settings("T/BUFFER", "T/READ", "T/COMMIT"), [&drawn](int64_t n) { drawn.push_back(n); });
  ASSERT_TRUE(run.begun());
  run.over([] { return process::nextOfProject("AB"); },
           [&] {
             // Every second entry is "gone": passed over, uncounted, and the run goes on.
             if (++steps % 2 == 0) return Step::Passed;
             data::LOG_FILE.remove();
             return process::afterWrite("T/DELETE");
           });
  EXPECT_TRUE(run.end());
  EXPECT_TRUE(run.end()) << "a second end changes nothing";
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(run.count(), 3);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back(), 3);
  EXPECT_EQ(logEntries().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(shell::ErrorLogName));
}

// A run in shared files with every step a turn: it pauses only at the turns after another
// station waited for the log, here one in this process whose hold meets the run's write lock
// and gives up after its time-out.
TEST_F(LogRunTest, ARunInSharedFilesPausesAtItsTurnsOnlyWhenAnotherStationWaited) {
  struct Case {
    const char* id;
    bool stationWaits;
  } cases[] = {{"nobody waits", false}, {"another station waits", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    addProject("AB", 4);
    const TurnKept turnKept;
    process::StationTurns::setTurn(std::chrono::milliseconds(0));
    const process::StationTurns::Counts before = process::StationTurns::counts();
    int steps = 0, waited = -1;
    ASSERT_TRUE(process::positionAtProject("AB"));
    {
      LogRun run(LogRun::Settings("T/BUFFER", "T/READ", "T/COMMIT"), [](int64_t) {});
      ASSERT_TRUE(run.begun());
      run.over([] { return process::nextOfProject("AB"); },
               [&] {
                 if (c.stationWaits && ++steps == 2) {
                   support::Station<data::LogRecord> other(data::LOG_FILE);
                   other.file().hold(1);
                   waited = rt::errorCode();
                   rt::clearError();
                 }
                 data::LOG_FILE.remove();
                 return process::afterWrite("T/DELETE");
               });
      EXPECT_TRUE(run.end());
    }
    const process::StationTurns::Counts after = process::StationTurns::counts();
    EXPECT_EQ(waited, c.stationWaits ? rt::err::HeldByAnother : -1) << "the station met the run's write lock";
    EXPECT_EQ(after.turns - before.turns, 4) << "every step a turn";
    EXPECT_EQ(after.pauses > before.pauses, c.stationWaits);
    EXPECT_TRUE(logEntries().empty());
  }
}

}  // namespace
}  // namespace processtest
