// Crash safety of a run that moves entries from LOG.DAT to ARCHIVE.DAT in joint buffered
// writing: a child process runs the move under the test file-system shim, which kills it
// (SIGKILL) at its Nth write, sync, truncate or delete, for every N until the run completes.
// After each crash, both files open cleanly and every entry is in exactly one of them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "data/files.h"
#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tests/runtime/files/datafile_test_util.h"
#include "tests/support/crash_points.h"

namespace {

using dftest::TempDir;

constexpr int kEntries = 10;

void makeFiles(const std::string& dir) {
  data::LogRecord log{};
  data::ArchiveRecord arc{};
  rt::DataFile l(data::LOG_LAYOUT, &log), a(data::ARC_LAYOUT, &arc);
  l.setDirectory(dir);
  a.setDirectory(dir);
  l.create();
  a.create();
  for (int i = 0; i < kEntries; ++i) {
    dftest::setLog(log, i % 2 ? "MOVE" : "KEEP", "C", 100 + i, ("entry " + std::to_string(i)).c_str());
    l.add();
  }
}

// The archive run: every MOVE entry is added to the archive and deleted from the log, in joint
// buffered writing with small groups so that the run makes several commits.
int archiveRun(const std::string& dir, bool shared) {
  data::LogRecord log{};
  data::ArchiveRecord arc{};
  rt::DataFile l(data::LOG_LAYOUT, &log), a(data::ARC_LAYOUT, &arc);
  l.setDirectory(dir);
  a.setDirectory(dir);
  shared ? l.share() : l.open();
  shared ? a.share() : a.open();
  if (rt::errorCode() != 0) return 2;
  l.setStreamGroup(3);
  l.streamJoint(a);
  if (rt::errorCode() != 0) return 3;
  l.setKey(data::LOG_PROJEXT_KEY);
  std::memset(&log, ' ', sizeof log);
  log.PROJECT.set("MOVE");
  l.setKeyAtBuffer(data::LOG_PROJEXT_KEY);
  for (l.next(); rt::errorCode() == 0 && log.PROJECT.str() == "MOVE"; l.next()) {
    std::memcpy(&arc, &log, sizeof arc);
    a.add();
    if (rt::errorCode() != 0) return 4;
    l.remove();
    if (rt::errorCode() != 0) return 5;
  }
  l.flush();
  return rt::errorCode() == 0 ? 0 : 6;
}

// Where each entry lies after a run or a crash: "entry i" -> count in LOG, count in ARCHIVE.
std::map<std::string, std::pair<int, int>> whereabouts(const std::string& dir) {
  std::map<std::string, std::pair<int, int>> out;
  data::LogRecord log{};
  data::ArchiveRecord arc{};
  rt::DataFile l(data::LOG_LAYOUT, &log), a(data::ARC_LAYOUT, &arc);
  l.setDirectory(dir);
  a.setDirectory(dir);
  l.share();
  EXPECT_CODE(0);
  a.share();
  EXPECT_CODE(0);
  for (l.next(); rt::errorCode() == 0; l.next()) ++out[log.JOB.str()].first;
  EXPECT_CODE(rt::err::RecordNotAvailable);
  for (a.next(); rt::errorCode() == 0; a.next()) ++out[arc.JOB.str()].second;
  EXPECT_CODE(rt::err::RecordNotAvailable);
  return out;
}

void crashAtEveryPoint(bool shared) {
  TempDir base;
  const std::string tmpl = base.path() + "/template";
  std::filesystem::create_directory(tmpl);
  makeFiles(tmpl);
  int partial = 0;
  support::CrashRun test;
  test.templateDir = tmpl;
  test.runDir = base.path() + "/run";
  test.lastPoint = 3000;
  test.run = [shared](const std::filesystem::path& dir) { return archiveRun(dir.string(), shared); };
  test.check = [&](const std::filesystem::path& dir, bool completed) {
    const auto where = whereabouts(dir.string());
    ASSERT_EQ(where.size(), static_cast<size_t>(kEntries));
    int moved = 0;
    for (const auto& [job, counts] : where) {
      SCOPED_TRACE(job);
      EXPECT_EQ(counts.first + counts.second, 1) << "in the log " << counts.first << ", archived " << counts.second;
      moved += counts.second;
    }
    if (moved > 0 && moved < kEntries / 2) ++partial;
    if (completed) { EXPECT_EQ(moved, kEntries / 2); }
  };
  const support::CrashResult result = support::killAtEveryChange(test);
  EXPECT_TRUE(result.completed);
  EXPECT_GT(result.crashes, 50) << "the run crashed at many points";
  EXPECT_GT(partial, 0) << "some crashes fell between group commits";
}

class DataFileCrash : public dftest::OnEachBackend {};

// One test per mode, so that they run side by side.
TEST_P(DataFileCrash, JointMoveInExclusiveFilesLeavesEveryEntryInExactlyOneFile) { crashAtEveryPoint(false); }
TEST_P(DataFileCrash, JointMoveInSharedFilesLeavesEveryEntryInExactlyOneFile) { crashAtEveryPoint(true); }

}  // namespace

DATAFILE_ON_EACH_BACKEND(DataFileCrash);
