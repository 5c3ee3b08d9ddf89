// The data tool's load run as the real program and killed at each of its changes of a file,
// through the file-system shim preloaded into it: whatever instant it dies at, the file holds
// every row of the CSV or none of them, into a file that held entries before as into one the
// load made. A power cut at each of its syncs leaves the same, in a sound file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/layouts.h"
#include "tests/support/crash_points.h"
#include "tests/support/power_cut.h"
#include "tests/support/scratch_dir.h"
#include "tests/tools/tool_runner.h"

namespace {

constexpr int kKept = 3;    // entries in the file before the load, when it has one
constexpr int kRows = 400;  // rows of the load: its commit writes many pages

std::string logCsv(int rows, const char* job) {
  std::string csv = "PROJECT,CLIENT,DATE,HOURS,JOB,STATUS,RATE,TOTAL,POSTED\r\n";
  for (int i = 0; i < rows; ++i) {
    csv += "P" + std::to_string(i % 40) + ",C" + std::to_string(i % 12) + ",0" + std::to_string(1 + i % 9) + "/1" +
           std::to_string(i % 10) + "/2025,1.50," + job + " " + std::to_string(i) + ",N,50.00,75.00,N\r\n";
  }
  return csv;
}

// The jobs of the entries in LOG.DAT in `dir`, in record-number order; none when there is no
// LOG.DAT.
std::vector<std::string> jobs(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  if (!std::filesystem::exists(dir / "LOG.DAT")) return out;
  for (const tooltest::StoredRecord& r : tooltest::readRecords(dir.string(), data::LOG_LAYOUT)) {
    data::LogRecord rec{};
    std::memcpy(&rec, r.bytes.data(), sizeof rec);
    out.push_back(rec.JOB.str());
  }
  return out;
}

TEST(HwdataLoadCrash, ALoadKilledAtAnyChangeLeavesEveryRowOrNone) {
  const struct {
    const char* id;
    bool fileExists, powerCut;
  } rows[] = {{"into a file with entries", true, false},
              {"into a file the load makes", false, false},
              {"into a file with entries, a power cut at each sync", true, true},
              {"into a file the load makes, a power cut at each sync", false, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    support::ScratchDir scratch;
    const std::filesystem::path tmpl = scratch.file("template");
    std::filesystem::create_directory(tmpl);
    std::vector<std::string> before;
    if (r.fileExists) {
      tooltest::writeFileBytes((tmpl / "kept.csv").string(), logCsv(kKept, "kept"));
      const tooltest::RunResult made = tooltest::runTool(tmpl.string(), {"load", "LOG.DAT", "kept.csv"});
      ASSERT_EQ(made.status, 0) << made.err;
      std::filesystem::remove(tmpl / "kept.csv");
      before = jobs(tmpl);
      ASSERT_EQ(before.size(), static_cast<size_t>(kKept));
    }
    tooltest::writeFileBytes((tmpl / "in.csv").string(), logCsv(kRows, "loaded"));
    std::vector<std::string> all = before;
    for (int i = 0; i < kRows; ++i) all.push_back("loaded " + std::to_string(i));

    support::CrashRun test;
    test.templateDir = tmpl;
    test.runDir = scratch.file("run");
    test.program = {tooltest::toolPath(), "load", "LOG.DAT", "in.csv"};
    test.powerCut = r.powerCut;
    int killedBeforeItsCommit = 0;
    test.check = [&](const std::filesystem::path& dir, bool completed) {
      const std::vector<std::string> left = jobs(dir);
      if (std::filesystem::exists(dir / "LOG.DAT")) { EXPECT_EQ(support::integrityCheck(dir / "LOG.DAT"), "ok"); }
      if (completed) {
        EXPECT_EQ(left, all);
        return;
      }
      // Killed after the instant of its commit, a load has loaded every row.
      EXPECT_TRUE(left == before || left == all) << left.size() << " entries left";
      if (left == before) ++killedBeforeItsCommit;
    };
    const support::CrashResult result = support::killAtEveryChange(test);
    EXPECT_TRUE(result.completed);
    EXPECT_GT(killedBeforeItsCommit, r.powerCut ? 1 : 20);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
