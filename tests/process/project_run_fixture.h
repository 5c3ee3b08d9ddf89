// Fixture of the project runs (archiving and deleting a project's log entries): a fresh run in
// a scratch directory with LOG.DAT and ARCHIVE.DAT made and shared (multi-user mode), every
// progress count drawn, and helpers that add full log entries and read back where each entry
// lies.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/layouts.h"
#include "tests/support/screen_test.h"
#include "tests/support/vfs_shim.h"

namespace processtest {

// One log entry with every field a test may want to follow through a run.
struct Entry {
  std::string project;
  std::string job;  // tells entries apart
  std::string client = "CLI1";
  int32_t date = 80000;
  int64_t hours = 150;  // hundredths
  std::string status = "N";
  int64_t rate = 4250;
  int64_t total = 6375;
  std::string posted = "Y";
};

// An entry as read back from either file (the log's posted flag; blank from the archive).
struct Found {
  std::string project, client, job, status, posted;
  int32_t date = 0;
  int64_t hours = 0, rate = 0, total = 0;
};

class ProjectRunTest : public support::ScreenTest {
 protected:
  ProjectRunTest() : ScreenTest("sundry-process-") {}
  void SetUp() override;
  void TearDown() override;

  // Adds the entries to LOG.DAT (one commit) and returns their record numbers.
  std::vector<int32_t> addEntries(const std::vector<Entry>& entries);
  // LOG.DAT and ARCHIVE.DAT made anew, empty, and opened shared.
  static void recreateLogAndArchive();
  // `n` entries of `project`, jobs "<project> 1" .. "<project> n".
  void addProject(std::string_view project, int n);
  // Every entry of each file by its job.
  std::map<std::string, Found> logEntries();
  std::map<std::string, Found> archiveEntries();

  // Reopens LOG.DAT and ARCHIVE.DAT under `shim` (which must outlive them: close them before
  // it goes) so that the run's second commit fails, once, as it writes the database: the
  // entries of that commit are undone, the first commit's stay.
  void failTheSecondCommit(support::VfsShim& shim);

  // The locations of the ERROR.LOG entries, in order.
  static std::vector<std::string> loggedLocations();

  // The bottom row of every frame presented, in order, with blank rows left out.
  std::vector<std::string> bottomRows() const;
};

// An entry's fields as a test expects them after it moved to the archive.
Found archived(const Entry& e);
Found inLog(const Entry& e);
bool operator==(const Found& a, const Found& b);
std::ostream& operator<<(std::ostream& out, const Found& f);

}  // namespace processtest
