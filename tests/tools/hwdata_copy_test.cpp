// The data tool's copy of a whole data set, files to files, run as the built program: every
// record under its own number (gaps and all, so that the copy gives out the numbers the source
// would), all or nothing however it ends, and refused where it would mix two data sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "data/files.h"
#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tests/support/crash_points.h"
#include "tests/tools/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using tooltest::DataSetRecords;
using tooltest::dataSetRecords;
using tooltest::removeRecords;
using tooltest::runTool;
using tooltest::TempDir;

// The number the file of `layout` in `dir` gives the next record added (a blank one, which the
// keys that refuse repeats leave out on the files used here).
int32_t nextNumber(const std::string& dir, const rt::FileLayout& layout) {
  std::string record(layout.recordSize, '\0'), memo(layout.memoSize, '\0');
  rt::DataFile file(layout, record.data(), layout.memoSize > 0 ? memo.data() : nullptr);
  file.setDirectory(dir);
  file.open();
  file.clear(rt::Fill::Blank);
  file.add();
  const int32_t number = rt::errorCode() == rt::err::None ? file.pointer() : -1;
  EXPECT_EQ(rt::errorCode(), rt::err::None) << rt::errorText();
  file.close();
  return number;
}

// A demo data set with holes among its record numbers: at the start, in runs, in a file that
// reuses the numbers of deleted records and in one that does not (the clients, with memos), and
// in a file whose key refuses repeats (the projects: several placeholders side by side).
void makeSourceWithGaps(const std::string& dir) {
  const tooltest::RunResult demo = runTool(fs::path(dir).parent_path().string(), {"demo", dir});
  ASSERT_EQ(demo.status, 0) << demo.err;
  removeRecords(dir, data::LOG_LAYOUT, {1, 5, 6, 7, 40});
  removeRecords(dir, data::PRJ_LAYOUT, {2, 3, 4, 9});
  removeRecords(dir, data::CLI_LAYOUT, {1, 3});
}

TEST(HwdataCopy, EveryRecordKeepsItsNumber) {
  TempDir work;
  const std::string src = work.file("src"), dest = work.file("dest");
  makeSourceWithGaps(src);
  const tooltest::RunResult copy = runTool(work.path(), {"copy", "src", "dest"});
  ASSERT_EQ(copy.status, 0) << copy.err;
  const DataSetRecords copied = dataSetRecords(dest);
  EXPECT_EQ(copied, dataSetRecords(src));
  EXPECT_EQ(copied.at("LOG.DAT").front().first, 2);
  EXPECT_FALSE(fs::exists(work.file(".dest.copy-"))) << "nothing left beside";
  EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 2) << "src and dest only";
  // The numbers given out next are the source's: the lowest deleted one where numbers are
  // reused, the one after the highest ever given where they are not.
  EXPECT_EQ(nextNumber(dest, data::LOG_LAYOUT), nextNumber(src, data::LOG_LAYOUT));
  EXPECT_EQ(nextNumber(dest, data::CLI_LAYOUT), nextNumber(src, data::CLI_LAYOUT));
  const tooltest::RunResult check = runTool(work.path(), {"check", "dest"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// The owner file, encrypted, is copied under its password, asked once; a wrong one copies nothing.
TEST(HwdataCopy, TheOwnerFileKeepsItsPassword) {
  TempDir work;
  const std::string password = "314159265";
  ASSERT_EQ(runTool(work.path(), {"demo", "src", "--password-fd", "3"}, "", password).status, 0);
  const tooltest::RunResult wrong =
      runTool(work.path(), {"copy", "src", "dest", "--password-fd", "3"}, "", "271828182");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("OWNER.DAT"), std::string::npos) << wrong.err;
  EXPECT_FALSE(fs::exists(work.file("dest")));
  const tooltest::RunResult copy = runTool(work.path(), {"copy", "src", "dest", "--password-fd", "3"}, "", password);
  ASSERT_EQ(copy.status, 0) << copy.err;
  const tooltest::RunResult before =
      runTool(work.path(), {"dump", "src/OWNER.DAT", "--password-fd", "3"}, "", password);
  const tooltest::RunResult after =
      runTool(work.path(), {"dump", "dest/OWNER.DAT", "--password-fd", "3"}, "", password);
  ASSERT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out, before.out);
  EXPECT_NE(after.out.find('\n'), after.out.size() - 1) << "a record, not only the header";
}

// The destination named with a slash after it, beside the staging a killed copy left there.
TEST(HwdataCopy, ANewDirectoryNamedWithASlashTakesTheCopyAndAKilledOnesStagingGoes) {
  TempDir work;
  const std::string src = work.file("src");
  makeSourceWithGaps(src);
  fs::create_directories(work.file(".fresh.copy-Ab12Cd/half"));
  const tooltest::RunResult copy = runTool(work.path(), {"copy", "src", "fresh/"});
  ASSERT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(dataSetRecords(work.file("fresh")), dataSetRecords(src));
  EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 2) << "src and fresh only";
}

TEST(HwdataCopy, ACopyThatWouldMixTwoDataSetsIsRefusedChangingNothing) {
  TempDir work;
  const std::string src = work.file("src");
  makeSourceWithGaps(src);
  fs::create_directory(work.file("with_files"));
  ASSERT_EQ(runTool(work.path(), {"demo", "with_files"}).status, 0);
  fs::create_directory(work.file("with_other"));
  std::ofstream(work.file("with_other/notes.txt")) << "kept\n";
  std::ofstream(work.file("plain_file")) << "kept\n";
  const struct {
    const char* id;
    std::vector<std::string> args;
    int status;
    const char* says;
  } rows[] = {
      {"a destination with data files", {"copy", "src", "with_files"}, 1, "already holds data files"},
      {"a destination with other files", {"copy", "src", "with_other"}, 1, "new or empty directory"},
      {"a destination that is a file", {"copy", "src", "plain_file"}, 1, "is not a directory"},
      {"the data set itself", {"copy", "src", "./src/"}, 1, "same data set"},
      {"a source that does not exist", {"copy", "nowhere", "new"}, 2, "does not exist"},
  };
  const DataSetRecords before = dataSetRecords(work.file("with_files"));
  const DataSetRecords source = dataSetRecords(src);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    const tooltest::RunResult run = runTool(work.path(), r.args);
    EXPECT_EQ(run.status, r.status);
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
  }
  EXPECT_EQ(dataSetRecords(work.file("with_files")), before);
  EXPECT_EQ(dataSetRecords(src), source);
  EXPECT_EQ(std::distance(fs::directory_iterator(work.file("with_other")), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(work.file("new")));
}

// Another station in the source: the copy would not be of one instant.
TEST(HwdataCopy, ASourceInUseIsRefused) {
  TempDir work;
  const std::string src = work.file("src");
  makeSourceWithGaps(src);
  std::string record(data::LOG_LAYOUT.recordSize, '\0');
  rt::DataFile station(data::LOG_LAYOUT, record.data());
  station.setDirectory(src);
  station.share();
  ASSERT_EQ(rt::errorCode(), rt::err::None);
  const tooltest::RunResult run = runTool(work.path(), {"copy", "src", "dest"});
  station.close();
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("copy needs the data files alone"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(work.file("dest")));
}

// Killed at any of its changes of a file, the copy leaves the destination (an empty directory
// here) empty, or holding the whole data set.
TEST(HwdataCopy, ACopyKilledAtAnyChangeLeavesTheDestinationEmptyOrWhole) {
  TempDir scratch;
  const fs::path tmpl = scratch.file("template");
  fs::create_directory(tmpl);
  makeSourceWithGaps((tmpl / "src").string());
  fs::create_directory(tmpl / "dest");
  const DataSetRecords whole = dataSetRecords((tmpl / "src").string());

  support::CrashRun test;
  test.templateDir = tmpl;
  test.runDir = scratch.file("run");
  test.program = {tooltest::toolPath(), "copy", "src", "dest"};
  // Every change of the first files, then a sample through the log's pages.
  test.nextPoint = [](long n) { return n < 60 ? n + 1 : n + n / 4; };
  int leftEmpty = 0;
  test.check = [&](const fs::path& dir, bool completed) {
    const fs::path dest = dir / "dest";
    ASSERT_TRUE(fs::is_directory(dest));
    const bool empty = fs::directory_iterator(dest) == fs::directory_iterator();
    if (completed || !empty) {
      EXPECT_EQ(dataSetRecords(dest.string()), whole) << (completed ? "completed" : "killed");
      return;
    }
    ++leftEmpty;
  };
  const support::CrashResult result = support::killAtEveryChange(test);
  EXPECT_TRUE(result.completed);
  EXPECT_GT(leftEmpty, 20);
}

}  // namespace
