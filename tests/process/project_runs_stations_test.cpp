// The project runs in shared files while another station works on the log: it deletes, changes
// or adds an entry of the project in the middle of the run, at the instant the run takes up
// the file again after a group commit. Whatever it did, no entry is lost or doubled, the run
// acts on the entries as they are then, and the count shown is what the run really did.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "data/files.h"
#include "process/archive.h"
#include "process/del_mrkd.h"
#include "runtime/base/errors.h"
#include "runtime/base/values.h"
#include "shell/error_report.h"
#include "shell/globals.h"
#include "tests/process/project_run_fixture.h"
#include "tests/support/station.h"
#include "tests/support/vfs_shim.h"

namespace processtest {
namespace {

using LogStation = support::Station<data::LogRecord>;

// What the other station does to the project's last entry ("AB 6"), or beside it.
struct Meddling {
  const char* id;
  std::function<void(LogStation&)> act;
  std::vector<std::string> projectJobs;  // the project's entries the run finds: moved or deleted
  std::vector<std::string> leftInLog;    // besides the other projects' entries
  const char* changedJob = nullptr;      // the job an archived entry carries after a change
};

void onLastEntry(LogStation& other, const std::function<void(data::LogRecord&)>& change) {
  other.file().get(int32_t{6});
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  ASSERT_EQ(other.record.JOB.str(), "AB 6");
  change(other.record);
  other.file().put();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
}

std::vector<Meddling> meddlings() {
  return {
      {"deletes an entry not reached yet",
       [](LogStation& o) {
         o.file().get(int32_t{6});
         o.file().remove();
         ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
       },
       {"AB 1", "AB 2", "AB 3", "AB 4", "AB 5"},
       {}},
      {"changes the description of one",
       [](LogStation& o) { onLastEntry(o, [](data::LogRecord& r) { r.JOB.set("AB 6 changed"); }); },
       {"AB 1", "AB 2", "AB 3", "AB 4", "AB 5", "AB 6 changed"},
       {},
       "AB 6 changed"},
      {"moves one to another project",
       [](LogStation& o) { onLastEntry(o, [](data::LogRecord& r) { r.PROJECT.set("ZZ"); }); },
       {"AB 1", "AB 2", "AB 3", "AB 4", "AB 5"},
       {"AB 6"}},
      // The new entry takes the number of an entry already done (deleted space is reused), so
      // it lies behind the run's position in the key and stays, counted nowhere.
      {"adds one to the project",
       [](LogStation& o) {
         o.file().clear();
         o.record.PROJECT.set("AB");
         o.record.JOB.set("AB new");
         o.record.STATUS.set("N");
         o.file().add();
         ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
       },
       {"AB 1", "AB 2", "AB 3", "AB 4", "AB 5", "AB 6"},
       {"AB new"}},
  };
}

class ProjectRunStationsTest : public ProjectRunTest {
 protected:
  // A log of the project AB (records 1-6) and of ZZ, reopened under the shim so that the other
  // station can step in when the run takes its next read lock on LOG.DAT.
  void prepare() {
    recreateLogAndArchive();
    addProject("AB", 6);
    addEntries({{.project = "ZZ", .job = "ZZ 1"}, {.project = "ABC", .job = "ABC 1"}});
    data::LOG_FILE.close();
    data::ARC_FILE.close();
    shim_.emplace();
    shim_->watchNextMainDb();
    data::LOG_FILE.share();
    data::ARC_FILE.share();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    // Writes of one entry at a time per commit: the run takes the file up again after each.
    data::LOG_FILE.setStreamGroup(2);
  }
  // Runs `run` with the other station stepping in at the run's third read lock; true when it
  // did, in the middle of the run (some of the project already done, not all).
  bool runWithStation(const std::function<void()>& run, const Meddling& m, bool archiving) {
    LogStation other(data::LOG_FILE);
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    bool midRun = false;
    shim_->atReadLock(3, [&] {
      support::Station<data::ArchiveRecord> arc(data::ARC_FILE);
      const int32_t archived = arc.file().records();
      const int32_t inLog = other.file().records();
      midRun = archiving ? archived > 0 && archived < 6 : inLog > 2 && inLog < 8;
      m.act(other);
    });
    keys("");
    g::SelectedProject.set("AB");
    run();
    return midRun;
  }
  void finish() {
    data::LOG_FILE.close();
    data::ARC_FILE.close();
    shim_.reset();
    data::LOG_FILE.share();
    data::ARC_FILE.share();
  }
  std::vector<std::string> jobs(const std::map<std::string, Found>& entries, bool withOthers) {
    std::vector<std::string> out;
    for (const auto& [job, f] : entries)
      if (withOthers || (job != "ZZ 1" && job != "ABC 1")) out.push_back(job);
    return out;
  }
  std::optional<support::VfsShim> shim_;
};

TEST_F(ProjectRunStationsTest, ArchivingWhileAnotherStationWorksOnTheLog) {
  for (const Meddling& m : meddlings()) {
    SCOPED_TRACE(m.id);
    prepare();
    EXPECT_TRUE(runWithStation(ARCHIVE, m, true)) << "the other station worked during the run";
    finish();
    const auto arc = archiveEntries();
    const auto log = logEntries();
    EXPECT_EQ(jobs(arc, true), m.projectJobs);
    EXPECT_EQ(jobs(log, false), m.leftInLog);
    EXPECT_EQ(log.count("ZZ 1") + log.count("ABC 1"), 2u);
    if (m.changedJob) {
      ASSERT_EQ(arc.count(m.changedJob), 1u);
      EXPECT_EQ(arc.at(m.changedJob).project, "AB");
    }
    const std::vector<std::string> shown = bottomRows();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(rt::clip(shown.back()),
              rt::clip(rt::centre("ADDING RECORD #" + std::to_string(m.projectJobs.size()), 80)));
    EXPECT_FALSE(std::filesystem::exists(shell::ErrorLogName));
  }
}

TEST_F(ProjectRunStationsTest, DeletingWhileAnotherStationWorksOnTheLog) {
  for (const Meddling& m : meddlings()) {
    SCOPED_TRACE(m.id);
    prepare();
    EXPECT_TRUE(runWithStation(DEL_MRKD, m, false)) << "the other station worked during the run";
    finish();
    EXPECT_TRUE(archiveEntries().empty());
    const auto log = logEntries();
    EXPECT_EQ(jobs(log, false), m.leftInLog);
    EXPECT_EQ(log.count("ZZ 1") + log.count("ABC 1"), 2u);
    std::string lastCount;
    for (const rt::Screen& s : term_->frames) {
      const std::string c = rt::clip(text(s, 13, 53, 11));
      if (!c.empty()) lastCount = c;
    }
    EXPECT_EQ(lastCount, std::to_string(m.projectJobs.size()));
    EXPECT_FALSE(std::filesystem::exists(shell::ErrorLogName));
  }
}

}  // namespace
}  // namespace processtest
