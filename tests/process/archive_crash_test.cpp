// Crash safety of the real archive run: a child process runs ARCHIVE on a copy of a small log
// under the test file-system shim, which kills it (SIGKILL) at its Nth write, sync, truncate
// or delete, for every N until the run completes. After each crash both files open cleanly,
// every entry lies in exactly one of them with every field as it was, only the project's
// entries have moved, and at the end all of them have. The same holds after a power cut at
// each of its syncs (the files keep only what was synced), and both files are sound then.
// On either back end the same holds when the run is killed (kill -9) where it has read an
// entry and is about to move it: on a server the server undoes the open transaction.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "data/files.h"
#include "process/archive.h"
#include "runtime/base/errors.h"
#include "runtime/term/terminal.h"
#include "runtime/term/terminal_script.h"
#include "shell/error_report.h"
#include "shell/globals.h"
#include "tests/runtime/files/datafile_test_util.h"
#include "tests/support/crash_points.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/power_cut.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/station.h"

namespace {

// Every field an archive record keeps, as text, by the entry's job.
using Fields = std::tuple<std::string, std::string, int32_t, int64_t, std::string, int64_t, int64_t>;

struct Planned {
  const char* project;
  const char* job;
  int32_t date;
  int64_t hours;
  const char* status;
};
constexpr Planned kEntries[] = {
    {"MOVE", "m1", 80001, 100, "N"},  {"KEEP", "k1", 80002, 200, "Y"}, {"MOVE", "m2", 80003, 300, "Y"},
    {"MOVEX", "x1", 80004, 400, "N"}, {"MOVE", "m3", 80005, 500, "N"}, {"move", "c1", 80006, 600, "N"},
    {"MOV", "p1", 80008, 800, "N"},   {"MOVE", "m4", 80009, 900, "N"},
};
constexpr int kMoving = 4;

Fields fieldsOf(const Planned& p) { return {p.project, "CLNT", p.date, p.hours, p.status, p.hours * 45, 4500}; }

template <typename Record>
Fields fieldsOf(const Record& r) {
  return {r.PROJECT.str(), r.CLIENT.str(), r.DATE.get(), r.HOURS.get(), r.STATUS.str(), r.TOTAL.get(), r.RATE.get()};
}

void makeFiles(const std::string& dir) {
  data::LogRecord log{};
  data::ArchiveRecord arc{};
  rt::DataFile l(data::LOG_LAYOUT, &log), a(data::ARC_LAYOUT, &arc);
  l.setDirectory(dir);
  a.setDirectory(dir);
  l.create();
  a.create();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  for (const Planned& p : kEntries) {
    l.clear();
    log.PROJECT.set(p.project);
    log.CLIENT.set("CLNT");
    log.DATE.set(p.date);
    log.HOURS.set(p.hours);
    log.JOB.set(p.job);
    log.STATUS.set(p.status);
    log.RATE.set(int64_t{4500});
    log.TOTAL.set(p.hours * 45);
    log.POSTED.set("Y");
    l.add();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  }
}

// The child: the program's own files and ARCHIVE, as the pick list calls it.
int archiveChild(const std::string& dir, bool shared, int group) {
  rt::ScriptTerminal terminal("");
  rt::setTerminal(&terminal);
  if (::chdir(dir.c_str()) != 0) return 2;
  g::SingleMulti_ = shared ? "M" : "S";
  for (rt::DataFile* f : {&data::LOG_FILE, &data::ARC_FILE}) {
    shared ? f->share() : f->open();
    if (rt::errorCode() != 0) return 3;
  }
  // Small groups, so that the run makes many commits to be killed between and inside.
  data::LOG_FILE.setStreamGroup(group);
  g::SelectedProject.set("MOVE");
  ARCHIVE();
  data::LOG_FILE.close();
  data::ARC_FILE.close();
  if (std::filesystem::exists(shell::ErrorLogName)) return 4;
  return rt::errorCode() == 0 ? 0 : 5;
}

struct Where {
  int inLog = 0, inArchive = 0;
  Fields fields;
};

std::map<std::string, Where> whereabouts(const std::string& dir) {
  std::map<std::string, Where> out;
  data::LogRecord log{};
  data::ArchiveRecord arc{};
  rt::DataFile l(data::LOG_LAYOUT, &log), a(data::ARC_LAYOUT, &arc);
  l.setDirectory(dir);
  a.setDirectory(dir);
  l.share();
  EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
  a.share();
  EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
  for (l.next(); rt::errorCode() == 0; l.next()) {
    Where& w = out[log.JOB.str()];
    ++w.inLog;
    w.fields = fieldsOf(log);
    EXPECT_EQ(log.POSTED.str(), "Y") << log.JOB.str();
  }
  EXPECT_EQ(rt::errorCode(), rt::err::RecordNotAvailable);
  for (a.next(); rt::errorCode() == 0; a.next()) {
    Where& w = out[arc.JOB.str()];
    ++w.inArchive;
    w.fields = fieldsOf(arc);
  }
  EXPECT_EQ(rt::errorCode(), rt::err::RecordNotAvailable);
  EXPECT_EQ(l.records() + a.records(), static_cast<int32_t>(std::size(kEntries))) << "the kept record counts";
  return out;
}

// How the runs end before their end: through the shim at every change of a file (or, with
// powerCut, at every sync), or, on either back end, by a kill of the process at each point
// where the run has read an entry and is about to move it.
struct Crashes {
  bool shared = false;
  bool powerCut = false;
  bool betweenReadAndWrite = false;
  bool onDatabase = false;  // the data set of each run kept in a fresh schema of the test server
};

// The run's data set goes back to its files while the run's directory is still there.
struct KeptInFiles {
  std::string dir;
  ~KeptInFiles() {
    if (rt::databaseOf(dir)) rt::keepDataSetInFiles(dir);
  }
};

void crashAtEveryPoint(const Crashes& way) {
  support::ScratchDir base("sundry-archive-crash-");
  ASSERT_TRUE(base.ok());
  const std::string tmpl = base.path() + "/template";
  std::vector<std::unique_ptr<support::ScratchSchema>> schemas;
  KeptInFiles forget{base.path() + "/run"};
  int partial = 0;
  support::CrashRun test;
  test.runDir = forget.dir;
  test.powerCut = way.powerCut;
  // Where the run is killed at its entries, a commit after every second one: the kills fall
  // both with an entry's writes open and just after a commit.
  const int group = way.betweenReadAndWrite ? 2 : 4;
  test.run = [&way, group](const std::filesystem::path& dir) { return archiveChild(dir.string(), way.shared, group); };
  if (way.betweenReadAndWrite) {
    test.prepare = [&](const std::filesystem::path& dir) {
      if (way.onDatabase) {
        schemas.push_back(std::make_unique<support::ScratchSchema>());
        if (!schemas.back()->ok()) return;
        rt::keepDataSetIn(dir.string(), schemas.back()->place());
      }
      makeFiles(dir.string());
    };
    test.armKill = support::killAtRead;
  } else {
    std::filesystem::create_directory(tmpl);
    makeFiles(tmpl);
    if (::testing::Test::HasFatalFailure()) return;
    test.templateDir = tmpl;
  }
  test.check = [&](const std::filesystem::path& dir, bool completed) {
    const auto where = whereabouts(dir.string());
    if (!way.onDatabase) {
      for (const char* file : {"LOG.DAT", "ARCHIVE.DAT"}) EXPECT_EQ(support::integrityCheck(dir / file), "ok") << file;
    }
    ASSERT_EQ(where.size(), std::size(kEntries));
    int moved = 0;
    for (const Planned& p : kEntries) {
      SCOPED_TRACE(p.job);
      const Where& w = where.at(p.job);
      EXPECT_EQ(w.inLog + w.inArchive, 1) << "in the log " << w.inLog << ", archived " << w.inArchive;
      EXPECT_EQ(w.fields, fieldsOf(p));
      if (w.inArchive == 1) {
        EXPECT_EQ(std::string(p.project), "MOVE") << "only the project's entries move";
        ++moved;
      }
    }
    if (moved > 0 && moved < kMoving) ++partial;
    if (completed) { EXPECT_EQ(moved, kMoving); }
  };
  const support::CrashResult result = support::killAtEveryChange(test);
  EXPECT_TRUE(result.completed);
  const int least = way.betweenReadAndWrite ? kMoving - 1 : way.powerCut ? 10 : 50;
  EXPECT_GT(result.crashes, least) << "the run crashed at many points";
  EXPECT_GT(partial, 0) << "some crashes fell between group commits";
}

TEST(ArchiveCrash, ExclusiveFilesKeepEveryEntryInExactlyOneFileWhereverTheRunIsKilled) {
  crashAtEveryPoint({.shared = false});
}
TEST(ArchiveCrash, SharedFilesKeepEveryEntryInExactlyOneFileWhereverTheRunIsKilled) {
  crashAtEveryPoint({.shared = true});
}
TEST(ArchiveCrash, ExclusiveFilesKeepEveryEntryInExactlyOneFileWhereverThePowerIsCut) {
  crashAtEveryPoint({.shared = false, .powerCut = true});
}
TEST(ArchiveCrash, SharedFilesKeepEveryEntryInExactlyOneFileWhereverThePowerIsCut) {
  crashAtEveryPoint({.shared = true, .powerCut = true});
}

// A kill -9 of the station is the same on either back end: on the server it ends the station's
// session, and the server undoes its open transaction.
class ArchiveKilled : public dftest::OnEachBackend {};

TEST_P(ArchiveKilled, ExclusiveFilesKeepEveryEntryInExactlyOneFileWhereverTheRunIsKilled) {
  crashAtEveryPoint({.shared = false, .betweenReadAndWrite = true, .onDatabase = onDatabase()});
}
TEST_P(ArchiveKilled, SharedFilesKeepEveryEntryInExactlyOneFileWhereverTheRunIsKilled) {
  crashAtEveryPoint({.shared = true, .betweenReadAndWrite = true, .onDatabase = onDatabase()});
}

DATAFILE_ON_EACH_BACKEND(ArchiveKilled);

}  // namespace
