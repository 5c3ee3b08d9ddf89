// A long project run in shared files lets another station write while it goes on: the other
// station holds and rewrites an entry of another project with a time-out shorter than the run,
// and gets its turn; the run still moves or deletes every entry of its project exactly once. So
// do the runs over the tagged entries.
#include "process/station_turns.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "data/files.h"
#include "process/archive.h"
#include "process/del_mrkd.h"
#include "process/tag_set.h"
#include "process/tagged_runs.h"
#include "runtime/base/errors.h"
#include "runtime/term/terminal.h"
#include "runtime/term/terminal_script.h"
#include "shell/globals.h"
#include "tests/process/project_run_fixture.h"
#include "tests/support/station.h"

namespace processtest {
namespace {

constexpr int kLong = 100000;                // entries: a run of a second or more
constexpr int kTagged = 2500;                // tagged entries, each step of their run 1 ms slower
constexpr const char* kBegun = "RUN.BEGUN";  // made by a run over the tagged entries at its first step

class StationTurnsTest : public ProjectRunTest {
 protected:
  // Runs `run` over project BIG in a child process (the program's own files, shared), and
  // while it goes on, another station holds entry `other` with a 1 s time-out and rewrites it.
  // Returns the error of the hold and of the rewrite. `withTags`: a run over the tagged entries,
  // with the tag file open, no group commits, each step 1 ms slower, and kBegun made at its
  // first step.
  std::pair<int, int> holdDuringRun(void (*run)(), int32_t other, const std::function<bool()>& runHasBegun,
                                    bool withTags = false) {
    data::LOG_FILE.close();
    data::ARC_FILE.close();
    if (withTags) data::TF_FILE.close();
    const pid_t pid = ::fork();
    if (pid == 0) {
      rt::ScriptTerminal terminal("");
      rt::setTerminal(&terminal);
      data::LOG_FILE.share();
      data::ARC_FILE.share();
      if (rt::errorCode() == 0 && withTags) {
        data::TF_FILE.share();
        // No group commits: only the run's turns can let the other station in.
        data::LOG_FILE.setStreamGroup(std::numeric_limits<int>::max());
        // Each step a little slower, so that a few thousand entries make a run of seconds.
        process::setBetweenReadAndWrite([] {
          if (!std::filesystem::exists(kBegun)) std::ofstream{kBegun};
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
      }
      if (rt::errorCode() != 0) _exit(2);
      process::StationTurns::setTurn(std::chrono::milliseconds(200));
      g::SelectedProject.set("BIG");
      run();
      data::LOG_FILE.close();
      data::ARC_FILE.close();
      _exit(rt::errorCode() == 0 ? 0 : 3);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!runHasBegun() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int held = -1, written = -1;
    {
      support::Station<data::LogRecord> station(data::LOG_FILE);
      station.file().hold(1);
      held = rt::errorCode();
      station.file().get(other);
      station.record.JOB.set("changed meanwhile");
      station.file().put();
      written = rt::errorCode();
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run failed";
    data::LOG_FILE.share();
    data::ARC_FILE.share();
    if (withTags) data::TF_FILE.share();
    return {held, written};
  }
};

TEST_F(StationTurnsTest, AnotherStationWritesDuringALongArchiveRun) {
  addProject("BIG", kLong);
  const std::vector<int32_t> others = addEntries({{.project = "OTHER", .job = "other 1"}});
  const auto [held, written] = holdDuringRun(ARCHIVE, others[0], [] {
    support::Station<data::ArchiveRecord> arc(data::ARC_FILE);
    return arc.file().records() > 0;
  });
  EXPECT_EQ(held, 0) << "the other station got its turn within its time-out";
  EXPECT_EQ(written, 0);
  support::Station<data::ArchiveRecord> arc(data::ARC_FILE);
  EXPECT_EQ(arc.file().records(), kLong) << "every entry of the project moved";
  const auto log = logEntries();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.begin()->first, "changed meanwhile");
}

TEST_F(StationTurnsTest, AnotherStationWritesDuringALongDeleteRun) {
  addProject("BIG", kLong);
  const std::vector<int32_t> others = addEntries({{.project = "OTHER", .job = "other 1"}});
  const auto [held, written] = holdDuringRun(DEL_MRKD, others[0], [] {
    support::Station<data::LogRecord> log(data::LOG_FILE);
    return log.file().records() < kLong;
  });
  EXPECT_EQ(held, 0) << "the other station got its turn within its time-out";
  EXPECT_EQ(written, 0);
  const auto log = logEntries();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.begin()->first, "changed meanwhile");
}

TEST_F(StationTurnsTest, AnotherStationWritesDuringALongRunOverTheTaggedEntries) {
  struct Case {
    const char* id;
    void (*run)();
    size_t left;  // entries in the log afterwards
  } cases[] = {{"CHG_TAG", CHG_TAG, kTagged + 1}, {"DEL_TAG", DEL_TAG, 1}};
  support::createShared(data::TF_FILE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    data::LOG_FILE.close();
    std::filesystem::remove("LOG.DAT");
    support::createShared(data::LOG_FILE);
    (void)TAG_(tags::op::ClearAll);
    std::vector<Entry> big(kTagged, Entry{.project = "BIG", .job = "big", .status = "Y"});
    addEntries(big);
    tags::runOverLog(tags::op::Tag, "Tagging All: ");
    const std::vector<int32_t> others = addEntries({{.project = "OTHER", .job = "other 1", .status = "Y"}});
    std::filesystem::remove(kBegun);
    const auto [held, written] = holdDuringRun(
        c.run, others[0], [] { return std::filesystem::exists(kBegun); }, true);
    EXPECT_EQ(held, 0) << "the other station got its turn within its time-out";
    EXPECT_EQ(written, 0);
    support::Station<data::LogRecord> log(data::LOG_FILE);
    EXPECT_EQ(static_cast<size_t>(log.file().records()), c.left) << "the run went to its end";
    log.file().get(others[0]);
    EXPECT_EQ(log.record.JOB.view(), "changed meanwhile");
    EXPECT_EQ(log.record.STATUS.view(), "Y") << "an untagged entry is not the run's";
  }
}

}  // namespace
}  // namespace processtest
