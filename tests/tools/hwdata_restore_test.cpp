// The data tool's restore, run as the built program: the backup's files replace the
// directory's, and a restore killed before any of its steps, or at any change of a file or
// power cut in its staging (the file-system shim), leaves the old set or the new one once the
// next restore has settled it, never a mixture, and until then no program opens the files; a
// restore refused (a station working, a backup missing a file or holding a foreign
// one) changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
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
using tooltest::runTool;
using tooltest::TempDir;

using Records = std::vector<std::pair<int32_t, std::string>>;

// Every data file of `dir` by its records.
std::map<std::string, Records> recordsOf(const std::string& dir) {
  std::map<std::string, Records> out;
  for (const data::FileEntry& e : data::allFiles()) {
    Records& r = out[e.file->layout().fileName];
    for (const auto& rec : tooltest::readRecords(dir, e.file->layout()))
      r.emplace_back(rec.number, rec.bytes + rec.memo);
  }
  return out;
}

std::map<std::string, std::string> filesOf(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file())
      files[e.path().lexically_relative(dir).string()] = tooltest::readFileBytes(e.path().string());
  return files;
}

bool leftovers(const std::string& dir) {
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(".restore")) return true;
  return false;
}

class HwdataRestore : public ::testing::Test {
 protected:
  // The old set: a demo set. The new one: its backup with the first log entry gone and a tag
  // added, the first and the last of the files the restore moves.
  void SetUp() override {
    const auto made = runTool(old_.path(), {"demo", "."});
    ASSERT_EQ(made.status, 0) << made.err;
    backup_ = out_.file("backup");
    const auto copied = runTool(old_.path(), {"backup", ".", backup_});
    ASSERT_EQ(copied.status, 0) << copied.err;
    data::LogRecord log{};
    rt::DataFile l(data::LOG_LAYOUT, &log);
    l.setDirectory(backup_);
    l.open();
    l.get(int32_t{1});
    l.remove();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    l.close();
    data::TagRecord tag{};
    rt::DataFile t(data::TF_LAYOUT, &tag);
    t.setDirectory(backup_);
    t.open();
    tag.TBL.set(int16_t{207});
    tag.PTR.set(int32_t{2});
    t.add();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    t.close();
    oldSet_ = recordsOf(old_.path());
    newSet_ = recordsOf(backup_);
    ASSERT_NE(oldSet_, newSet_);
  }
  // "old", "new" or what the files are.
  std::string whichSet(const std::string& dir) {
    const auto found = recordsOf(dir);
    if (found == oldSet_) return "old";
    if (found == newSet_) return "new";
    std::string mixture = "a mixture:";
    for (const auto& [name, records] : found)
      mixture += " " + name + (records == oldSet_[name] ? "" : records == newSet_[name] ? "=new" : "=neither");
    return mixture;
  }

  // A restore into `dir` was killed (`at` says where): until it is settled no program opens
  // the files, and the next restore (of an empty backup, which it then refuses) settles it to
  // the old set or the new one, whole, leaving nothing of it behind. Which one, "old" or "new".
  std::string settledAfterAKill(const std::string& dir, const std::string& at) {
    if (fs::exists(fs::path(dir) / ".restore-new")) {
      // Unsettled, the files may be a mixture: no program opens them.
      data::LogRecord log{};
      rt::DataFile l(data::LOG_LAYOUT, &log);
      l.setDirectory(dir);
      l.share();
      EXPECT_EQ(rt::errorCode(), rt::err::AccessDenied) << at;
      EXPECT_NE(rt::errorText().find("Restore Unfinished"), std::string::npos) << rt::errorText();
      l.close();
    } else {
      EXPECT_EQ(whichSet(dir), "old") << at;
    }
    TempDir empty;
    const auto next = runTool(dir, {"restore", empty.path(), "."});
    EXPECT_EQ(next.status, 1) << at << ": " << next.err;
    const std::string settled = whichSet(dir);
    EXPECT_TRUE(settled == "old" || settled == "new") << at << ": " << settled;
    EXPECT_FALSE(leftovers(dir)) << at;
    EXPECT_EQ(runTool(dir, {"check", "."}).status, 0) << at;
    return settled;
  }

  TempDir old_, out_;
  std::string backup_;
  std::map<std::string, Records> oldSet_, newSet_;
};

TEST_F(HwdataRestore, ARestoreKilledAtAnyStepLeavesTheOldSetOrTheNewOneOnceSettled) {
  bool sawOld = false, sawUnsettled = false;
  for (int killAt = 1;; ++killAt) {
    ASSERT_LT(killAt, 200) << "the restore never completed";
    TempDir dir;
    for (const fs::directory_entry& e : fs::directory_iterator(old_.path()))
      fs::copy_file(e.path(), fs::path(dir.path()) / e.path().filename());
    ::setenv("SUNDRY_KILL_AT_STEP", std::to_string(killAt).c_str(), 1);
    const auto run = runTool(dir.path(), {"restore", backup_, "."});
    ::unsetenv("SUNDRY_KILL_AT_STEP");
    if (run.status == 0) {
      EXPECT_EQ(whichSet(dir.path()), "new");
      EXPECT_FALSE(leftovers(dir.path()));
      EXPECT_EQ(runTool(dir.path(), {"check", "."}).status, 0);
      break;
    }
    ASSERT_EQ(run.status, -1) << "kill at " << killAt << ": " << run.err;
    sawUnsettled = sawUnsettled || fs::exists(dir.file(".restore-new"));
    const std::string settled = settledAfterAKill(dir.path(), "kill at step " + std::to_string(killAt));
    sawOld = sawOld || settled == "old";
  }
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(sawUnsettled);
}

// The restore killed at each of its changes of a file through the shim preloaded into it (all
// of them the staging's copies, made before the mark that makes the staging ready), or with a
// power cut at each of its syncs: once settled, the files are the old set.
TEST_F(HwdataRestore, ARestoreKilledAtAnyChangeOfItsStagingLeavesTheOldSetOnceSettled) {
  const struct {
    const char* id;
    bool powerCut;
  } rows[] = {{"killed at each change", false}, {"a power cut at each sync", true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    support::CrashRun test;
    test.templateDir = old_.path();
    test.runDir = out_.file("run");
    test.program = {tooltest::toolPath(), "restore", backup_, "."};
    test.powerCut = r.powerCut;
    int point = 0;
    test.check = [&](const fs::path& dir, bool completed) {
      ++point;
      if (completed) {
        EXPECT_EQ(whichSet(dir.string()), "new");
        EXPECT_FALSE(leftovers(dir.string()));
        return;
      }
      EXPECT_TRUE(fs::exists(dir / ".restore-new")) << "killed at " << point << " inside the staging";
      EXPECT_EQ(settledAfterAKill(dir.string(), "point " + std::to_string(point)), "old");
    };
    const support::CrashResult result = support::killAtEveryChange(test);
    EXPECT_TRUE(result.completed);
    EXPECT_GE(result.crashes, 12) << "at least one in the staging of each file";
  }
}

// The mark of a ready staging names where the old files go; a mark that names anything but a
// directory of the old set (the data directory's parent, say) is refused, and nothing moves.
TEST_F(HwdataRestore, AReadyMarkNamingNoOldSetDirectoryIsRefusedAndNothingMoves) {
  TempDir parent;
  const std::string dir = parent.file("data");
  fs::create_directory(dir);
  for (const fs::directory_entry& e : fs::directory_iterator(old_.path()))
    fs::copy_file(e.path(), fs::path(dir) / e.path().filename());
  tooltest::writeFileBytes(parent.file("keep"), "kept");
  fs::create_directory(dir + "/.restore-new");
  fs::copy_file(backup_ + "/LOG.DAT", dir + "/.restore-new/LOG.DAT");
  tooltest::writeFileBytes(dir + "/.restore-new/READY", "..");
  auto names = [&parent] {
    std::vector<std::string> found;
    for (const auto& [name, bytes] : filesOf(parent.path())) found.push_back(name);
    return found;
  };
  const auto before = names();
  const auto run = runTool(dir, {"restore", backup_, "."});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("READY is damaged"), std::string::npos) << run.err;
  EXPECT_EQ(names(), before);
  EXPECT_EQ(tooltest::readFileBytes(parent.file("keep")), "kept");
}

TEST_F(HwdataRestore, ARefusedRestoreChangesNothing) {
  struct Case {
    const char* what;
    const char* said;
    void (*prepare)(const std::string& backup);
    bool stationWorking;
  };
  const Case cases[] = {
      {"a station has a file open", "File In Use", [](const std::string&) {}, true},
      {"the backup lacks a file", "TERMS.DAT: missing",
       [](const std::string& backup) { fs::remove(backup + "/TERMS.DAT"); }, false},
      {"the backup holds a foreign file", "PROJECTS.DAT: not a data file",
       [](const std::string& backup) { tooltest::writeFileBytes(backup + "/PROJECTS.DAT", "not a database\n"); },
       false},
  };
  for (const Case& c : cases) {
    TempDir dir, backup;
    for (const fs::directory_entry& e : fs::directory_iterator(old_.path()))
      fs::copy_file(e.path(), fs::path(dir.path()) / e.path().filename());
    for (const fs::directory_entry& e : fs::directory_iterator(backup_))
      fs::copy_file(e.path(), fs::path(backup.path()) / e.path().filename());
    c.prepare(backup.path());
    data::StatusRecord status{};
    rt::DataFile station(data::STA_LAYOUT, &status);
    station.setDirectory(dir.path());
    if (c.stationWorking) {
      station.share();
      ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    }
    const auto before = filesOf(dir.path());
    const auto result = runTool(dir.path(), {"restore", backup.path(), "."});
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << c.what << ": " << result.err;
    EXPECT_EQ(filesOf(dir.path()), before) << c.what;
    station.close();
    EXPECT_EQ(whichSet(dir.path()), "old") << c.what;
  }
}

}  // namespace
