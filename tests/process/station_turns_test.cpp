// A long project run in shared files lets another station write while it goes on: the other
// station holds and rewrites an entry of another project with a time-out shorter than the run,
// and gets its turn; the run still moves or deletes every entry of its project exactly once.
#include "process/station_turns.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "data/files.h"
#include "process/archive.h"
#include "process/del_mrkd.h"
#include "runtime/base/errors.h"
#include "runtime/term/terminal.h"
#include "runtime/term/terminal_script.h"
#include "shell/globals.h"
#include "tests/process/project_run_fixture.h"
#include "tests/support/station.h"

namespace processtest {
namespace {

constexpr int kLong = 100000;  // entries: a run of a second or more

class StationTurnsTest : public ProjectRunTest {
 protected:
  // Runs `run` over project BIG in a child process (the program's own files, shared), and
  // while it goes on, another station holds entry `other` with a 1 s time-out and rewrites it.
  // Returns the error of the hold and of the rewrite.
  std::pair<int, int> holdDuringRun(void (*run)(), int32_t other, const std::function<bool()>& runHasBegun) {
    data::LOG_FILE.close();
    data::ARC_FILE.close();
    const pid_t pid = ::fork();
    if (pid == 0) {
      rt::ScriptTerminal terminal("");
      rt::setTerminal(&terminal);
      data::LOG_FILE.share();
      data::ARC_FILE.share();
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

}  // namespace
}  // namespace processtest
