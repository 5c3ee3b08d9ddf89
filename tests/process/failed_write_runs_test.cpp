// Every batch run over the log when the disk refuses its first write: the failure is reported
// once, with the location of the write that failed, the run shows no "nothing found" notice,
// and every file holds what it held before (nothing lost, nothing doubled).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "data/files.h"
#include "process/archive.h"
#include "process/del_mrkd.h"
#include "process/mark_print.h"
#include "process/tag_set.h"
#include "process/tagged_runs.h"
#include "runtime/base/errors.h"
#include "runtime/base/values.h"
#include "shell/error_report.h"
#include "shell/globals.h"
#include "tests/process/project_run_fixture.h"
#include "tests/support/station.h"
#include "tests/support/vfs_shim.h"

namespace processtest {
namespace {

class FailedWriteRunsTest : public ProjectRunTest {
 protected:
  void SetUp() override {
    ProjectRunTest::SetUp();
    support::createShared(data::TF_FILE);
  }
  // The tags in the file, by record number, read by another station.
  static std::set<int32_t> tagsInFile() {
    support::Station<data::TagRecord> other(data::TF_FILE);
    std::set<int32_t> out;
    other.file().setKey(data::TF_PTRKEY);
    for (other.file().next(); rt::errorCode() == 0; other.file().next()) out.insert(other.record.PTR.get());
    rt::clearError();
    return out;
  }
};

TEST_F(FailedWriteRunsTest, TheFailedWriteIsReportedOnceWhereItFailedAndNothingChanges) {
  struct Case {
    const char* id;
    std::function<void()> run;
    const char* location;  // of the write that fails first
  } cases[] = {
      {"archive", ARCHIVE, "SUBS2/ADD"},
      {"delete a project", DEL_MRKD, "SUBS23/DELETE"},
      {"mark printed", MARK_INV, "SUBS21/REWRITE"},
      {"reprint the tagged", CHG_TAG, "CHG_TAG: put"},
      {"delete the tagged", DEL_TAG, "TAG_: untag"},
      {"tag all", [] { tags::runOverLog(tags::op::Tag, "Tagging All: "); }, "TAG_: add"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    for (const char* f : {"LOG.DAT", "ARCHIVE.DAT", "TagFile_.DAT", shell::ErrorLogName}) std::filesystem::remove(f);
    support::resetRunState();
    g::SingleMulti_ = "M";
    support::createShared(data::LOG_FILE);
    support::createShared(data::ARC_FILE);
    support::createShared(data::TF_FILE);
    // Entries to archive, delete, mark ("N") and reprint (tagged, "Y").
    addEntries({{.project = "AB", .job = "AB 1", .status = "N"},
                {.project = "AB", .job = "AB 2", .status = "Y"},
                {.project = "AB", .job = "AB 3", .status = "N"},
                {.project = "ZZ", .job = "ZZ 1", .status = "Y"}});
    for (int32_t r : {2, 4}) ASSERT_EQ(TAG_(tags::op::Tag, tags::LogTable, r), tags::Mark);
    const auto logBefore = logEntries();
    const std::set<int32_t> tagsBefore = tagsInFile();
    data::LOG_FILE.close();
    data::ARC_FILE.close();
    data::TF_FILE.close();
    {
      // Reopened through the shim, whose writes then fail as on a full disk.
      support::VfsShim shim;
      data::LOG_FILE.share();
      data::ARC_FILE.share();
      data::TF_FILE.share();
      ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
      shim.failWrites(true, SQLITE_FULL);
      keys("Enter Enter Enter");
      g::SelectedProject.set("AB");
      c.run();
      shim.failWrites(false);
      data::LOG_FILE.close();
      data::ARC_FILE.close();
      data::TF_FILE.close();
    }
    data::LOG_FILE.share();
    data::ARC_FILE.share();
    data::TF_FILE.share();

    EXPECT_EQ(loggedLocations(), std::vector<std::string>{c.location}) << "one report, with the write's location";
    EXPECT_EQ(term_->keysRead(), 1u) << "one warning waited for its key";
    for (const rt::Screen& s : term_->frames)
      EXPECT_EQ(s.dump().find("NO RECORDS FOUND"), std::string::npos) << "a failure is not \"nothing found\"";
    const auto logAfter = logEntries();
    EXPECT_EQ(logAfter.size(), logBefore.size());
    for (const auto& [job, f] : logBefore) {
      ASSERT_EQ(logAfter.count(job), 1u) << job;
      EXPECT_EQ(logAfter.at(job), f) << job;
    }
    EXPECT_TRUE(archiveEntries().empty());
    EXPECT_EQ(tagsInFile(), tagsBefore);
  }
}

// Marking when a group commit fails in the middle of the run: the failure is reported once (a
// group commit falls just before a read), no notice follows, and each entry is either marked,
// in the commit that went through, or still to be marked.
TEST_F(FailedWriteRunsTest, MarkingWhenACommitFailsMidRunKeepsTheFirstCommitAndShowsNoNotice) {
  std::vector<Entry> entries;
  for (int i = 1; i <= 6; ++i) entries.push_back({.project = "AB", .job = "AB " + std::to_string(i), .status = "N"});
  addEntries(entries);
  support::VfsShim shim;
  failTheSecondCommit(shim);
  keys("Enter Enter Enter");
  MARK_INV();
  data::LOG_FILE.close();
  data::ARC_FILE.close();
  data::LOG_FILE.share();
  data::ARC_FILE.share();

  EXPECT_EQ(loggedLocations(), std::vector<std::string>{"SUBS21/READ"});
  EXPECT_EQ(term_->keysRead(), 1u);
  for (const rt::Screen& s : term_->frames) EXPECT_EQ(s.dump().find("NO RECORDS FOUND"), std::string::npos);
  const auto log = logEntries();
  ASSERT_EQ(log.size(), entries.size());
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.job);
    const bool inFirstCommit = e.job == "AB 1" || e.job == "AB 2";
    EXPECT_EQ(log.at(e.job).status, inFirstCommit ? "Y" : "N");
  }
  data::LOG_FILE.close();
  data::ARC_FILE.close();
}

}  // namespace
}  // namespace processtest
