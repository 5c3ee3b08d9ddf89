// The data tool's backup, run as the built program: a copy taken again and again while another
// process moves entries between the log and the archive (committing both files together) and
// marks them, all in shared mode, holds every entry in exactly one of the two files, restores
// to a data set that checks clean, and that process never sees an error; the copy opens as a data directory as it is,
// its owner file still encrypted; a backup refused changes nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/files.h"
#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tests/tools/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using tooltest::runTool;
using tooltest::TempDir;

constexpr const char* Password = "314159265";

std::map<std::string, std::string> filesOf(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = tooltest::readFileBytes(e.path().string());
  return files;
}

// Every entry of the log and the archive by what both files keep of it (the posted flag, which
// the archive lacks and the marking changes, left out), with the number of copies found.
std::map<std::string, int> entriesOf(const std::string& dir) {
  std::map<std::string, int> out;
  const size_t kept = data::ARC_LAYOUT.recordSize;
  for (const auto& r : tooltest::readRecords(dir, data::LOG_LAYOUT)) ++out[r.bytes.substr(0, kept)];
  for (const auto& r : tooltest::readRecords(dir, data::ARC_LAYOUT)) ++out[r.bytes.substr(0, kept)];
  return out;
}

// How `found` departs from `before`: the number of entries lost and of copies too many.
std::string departures(const std::map<std::string, int>& before, const std::map<std::string, int>& found) {
  int lost = 0, doubled = 0;
  for (const auto& [entry, n] : before) {
    const auto f = found.find(entry);
    const int m = f == found.end() ? 0 : f->second;
    if (m < n) lost += n - m;
    if (m > n) doubled += m - n;
  }
  for (const auto& [entry, m] : found)
    if (!before.count(entry)) doubled += m;
  if (lost == 0 && doubled == 0) return "";
  return std::to_string(lost) + " lost, " + std::to_string(doubled) + " doubled";
}

// Another station's work until `stop` exists: moves a few entries from the log to the archive
// and back, each move of an entry one commit over both files, as the archive run makes them,
// and flips the posted flag of a few, as a marking run does. Counts its rounds in `rounds`.
// Exit status 0 when no operation failed.
int stationWork(const std::string& dir, const std::string& stop, const std::string& rounds) {
  data::LogRecord log{};
  data::ArchiveRecord arc{};
  rt::DataFile l(data::LOG_LAYOUT, &log), a(data::ARC_LAYOUT, &arc);
  l.setDirectory(dir);
  a.setDirectory(dir);
  l.share();
  if (rt::errorCode() != 0) return 3;
  a.share();
  if (rt::errorCode() != 0) return 3;
  auto failed = [] { return rt::errorCode() != 0 && rt::errorCode() != rt::err::RecordNotAvailable; };
  int done = 0;
  while (!fs::exists(stop)) {
    l.streamJoint(a);
    if (rt::errorCode() != 0) return 4;
    l.setStreamGroup(2);
    l.setPhysical();
    for (int n = 0; n < 6; ++n) {
      l.next();
      if (rt::errorCode() != 0) break;
      a.clear();
      static_assert(sizeof(arc) + 1 == sizeof(log));
      std::memcpy(&arc, &log, sizeof arc);
      a.add();
      if (rt::errorCode() != 0) return 5;
      l.remove();
      if (rt::errorCode() != 0) return 5;
    }
    if (failed()) return 6;
    l.flush();
    if (rt::errorCode() != 0) return 7;
    a.streamJoint(l);
    if (rt::errorCode() != 0) return 8;
    a.setStreamGroup(2);
    a.setKeyEnd(1);
    for (int n = 0; n < 6; ++n) {
      a.previous();
      if (rt::errorCode() != 0) break;
      l.clear();
      std::memcpy(&log, &arc, sizeof arc);
      log.POSTED.set("N");
      l.add();
      if (rt::errorCode() != 0) return 9;
      a.remove();
      if (rt::errorCode() != 0) return 9;
    }
    if (failed()) return 10;
    a.flush();
    if (rt::errorCode() != 0) return 11;
    l.stream();
    l.setKey(1);
    for (int n = 0; n < 10; ++n) {
      l.next();
      if (rt::errorCode() != 0) break;
      log.POSTED.set(log.POSTED.str() == "Y" ? "N" : "Y");
      l.put();
      if (rt::errorCode() != 0) return 12;
    }
    if (failed()) return 13;
    l.flush();
    if (rt::errorCode() != 0) return 14;
    tooltest::writeFileBytes(rounds, std::to_string(++done));
  }
  l.close();
  a.close();
  return rt::errorCode() == 0 ? 0 : 15;
}

class HwdataBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto made = runTool(dir_.path(), {"demo", ".", "--password-fd", "3"}, "", Password);
    ASSERT_EQ(made.status, 0) << made.err;
  }
  TempDir dir_, out_;
};

TEST_F(HwdataBackup, CopiesTakenWhileAStationMovesEntriesHoldEachEntryOnceAndCheckClean) {
  const std::map<std::string, int> before = entriesOf(dir_.path());
  ASSERT_FALSE(before.empty());
  const std::string stop = out_.file("stop"), rounds = out_.file("rounds");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(stationWork(dir_.path(), stop, rounds));
  // The station is under way before the first copy.
  for (int k = 0; k < 2000 && !fs::exists(rounds); ++k) ::usleep(1000);

  for (int k = 0; k < 12; ++k) {
    const std::string copy = out_.file("copy" + std::to_string(k));
    const auto made = runTool(dir_.path(), {"backup", ".", copy});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(departures(before, entriesOf(copy)), "") << "copy " << k;
    // Restored into a directory of its own, the copy is a data set that checks clean.
    TempDir restored;
    const auto put = runTool(restored.path(), {"restore", copy, "."});
    ASSERT_EQ(put.status, 0) << put.err;
    EXPECT_EQ(departures(before, entriesOf(restored.path())), "") << "copy " << k << " restored";
    const auto checked = runTool(restored.path(), {"check", "."});
    EXPECT_EQ(checked.status, 0) << "copy " << k << ": " << checked.out << checked.err;
  }
  tooltest::writeFileBytes(stop, "");
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the station saw an error";
  EXPECT_GT(std::stoi(tooltest::readFileBytes(rounds)), 1) << "the station did no work beside the copies";
  EXPECT_EQ(departures(before, entriesOf(dir_.path())), "");
}

TEST_F(HwdataBackup, TheCopyOpensAsADataDirectoryWithItsSettingsHelpAndOwnerFile) {
  tooltest::writeFileBytes(dir_.file("SUNDRY.INI"), "QUEUE=office\r\n");
  tooltest::writeFileBytes(dir_.file("LOG.HLP"), "help bytes\r\n");
  const std::string copy = out_.file("copy");
  const auto made = runTool(dir_.path(), {"backup", ".", copy});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(tooltest::readFileBytes(copy + "/SUNDRY.INI"), "QUEUE=office\r\n");
  EXPECT_EQ(tooltest::readFileBytes(copy + "/LOG.HLP"), "help bytes\r\n");
  for (const data::FileEntry& e : data::allFiles()) {
    const rt::FileLayout& layout = e.file->layout();
    if (layout.attributes & rt::fileattr::Owned) continue;
    const auto original = tooltest::readRecords(dir_.path(), layout);
    const auto copied = tooltest::readRecords(copy, layout);
    ASSERT_EQ(copied.size(), original.size()) << layout.fileName;
    for (size_t k = 0; k < original.size(); ++k) {
      EXPECT_EQ(copied[k].number, original[k].number) << layout.fileName;
      EXPECT_EQ(copied[k].bytes, original[k].bytes) << layout.fileName;
      EXPECT_EQ(copied[k].memo, original[k].memo) << layout.fileName;
    }
  }
  // The owner record reads back under the password only: still encrypted.
  const auto owner = runTool(dir_.path(), {"dump", "OWNER.DAT", "--password-fd", "3"}, "", Password);
  const auto copied = runTool(copy, {"dump", "OWNER.DAT", "--password-fd", "3"}, "", Password);
  ASSERT_EQ(owner.status, 0) << owner.err;
  EXPECT_EQ(copied.status, 0) << copied.err;
  EXPECT_EQ(copied.out, owner.out);
  const auto wrong = runTool(copy, {"dump", "OWNER.DAT", "--password-fd", "3"}, "", "271828182");
  EXPECT_NE(wrong.status, 0);
  EXPECT_EQ(runTool(copy, {"check", "."}).status, 0);
}

TEST_F(HwdataBackup, ARefusedBackupChangesNothing) {
  struct Case {
    const char* what;
    void (*prepare)(const std::string& dir, const std::string& dest);
    bool destExists;
  };
  const Case cases[] = {
      {"the destination exists",
       [](const std::string&, const std::string& dest) {
         fs::create_directory(dest);
         tooltest::writeFileBytes(dest + "/keep", "kept");
       },
       true},
      {"the destination is the data directory itself", [](const std::string&, const std::string&) {}, true},
      {"a data file is missing", [](const std::string& dir, const std::string&) { fs::remove(dir + "/TERMS.DAT"); },
       false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_.path()))
      fs::copy_file(e.path(), fs::path(dir.path()) / e.path().filename());
    const bool intoItself = std::string(c.what).find("itself") != std::string::npos;
    const std::string dest = intoItself ? dir.path() : out_.file("dest");
    fs::remove_all(out_.file("dest"));
    c.prepare(dir.path(), dest);
    const auto files = filesOf(dir.path());
    const auto destFiles = c.destExists ? filesOf(dest) : std::map<std::string, std::string>{};
    const auto result = runTool(dir.path(), {"backup", ".", dest});
    EXPECT_EQ(result.status, 1) << c.what << ": " << result.err;
    EXPECT_FALSE(result.err.empty()) << c.what;
    EXPECT_EQ(filesOf(dir.path()), files) << c.what;
    if (c.destExists)
      EXPECT_EQ(filesOf(dest), destFiles) << c.what;
    else
      EXPECT_FALSE(fs::exists(dest)) << c.what;
  }
}

TEST_F(HwdataBackup, AFileAStationHasExclusivelyRefusesTheBackup) {
  data::LogRecord log{};
  rt::DataFile l(data::LOG_LAYOUT, &log);
  l.setDirectory(dir_.path());
  l.open();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  const std::string dest = out_.file("dest");
  const auto result = runTool(dir_.path(), {"backup", ".", dest});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("File In Use: LOG.DAT"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(dest));
  l.close();
}

}  // namespace
