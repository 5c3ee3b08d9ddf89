// The data tool's load, run in the test process on a failing file system (the test shim):
// a load of more rows than one group of buffered writing leaves nothing of itself in the
// file whichever write fails (a full disk) and whatever instant it is killed at.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/vfs_shim.h"
#include "tools/catalogue.h"
#include "tools/dump_load.h"

namespace {

// More rows than one group commit of buffered writing holds.
constexpr int kRows = rt::DataFile::DefaultStreamGroup + 2000;
constexpr int kKept = 3;  // entries in the file before the load

void writeLogCsv(const std::string& path, int rows, const char* job) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("PROJECT,CLIENT,DATE,HOURS,JOB,STATUS,RATE,TOTAL,POSTED\r\n", out);
  for (int i = 0; i < rows; ++i)
    std::fprintf(out, "P%d,C%d,%02d/%02d/2025,1.50,%s %d,N,50.00,75.00,N\r\n", i % 40, i % 12, 1 + i % 12, 1 + i % 28,
                 job, i);
  std::fclose(out);
}

// Loads the CSV at `csv` (of `rows` rows) into LOG.DAT in `dir`; true when it loaded.
bool load(const std::string& dir, const std::string& csv, int rows = kRows, std::string* why = nullptr) {
  data::LogRecord rec{};
  rt::DataFile file(data::LOG_LAYOUT, &rec);
  file.setDirectory(dir);
  file.open();
  if (rt::errorCode() != rt::err::None) return false;
  std::FILE* in = std::fopen(csv.c_str(), "rb");
  if (in == nullptr) return false;
  long added = 0;
  std::vector<std::string> errors;
  bool ok = hwdata::loadFile(file, hwdata::dateFields(data::LOG_LAYOUT), in, "in.csv", added, errors);
  std::fclose(in);
  file.close();
  ok = ok && rt::errorCode() == rt::err::None && added == rows;
  if (why != nullptr)
    for (const std::string& e : errors) *why += e + "\n";
  return ok;
}

// The jobs of the entries in LOG.DAT in `dir`, after SQLite has rolled back what a crash left.
std::vector<std::string> jobs(const std::string& dir) {
  std::vector<std::string> out;
  data::LogRecord rec{};
  rt::DataFile file(data::LOG_LAYOUT, &rec);
  file.setDirectory(dir);
  file.open();
  EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
  file.setPhysical();
  for (file.next(); rt::errorCode() == 0; file.next()) out.push_back(rec.JOB.str());
  EXPECT_EQ(file.records(), static_cast<int32_t>(out.size())) << "the kept count agrees with the records";
  return out;
}

// A directory with LOG.DAT holding kKept entries, and the CSV of the load.
struct LoadScene {
  support::ScratchDir dir;
  LoadScene() {
    data::LogRecord rec{};
    rt::DataFile file(data::LOG_LAYOUT, &rec);
    file.setDirectory(dir.path());
    file.create();
    file.close();
    writeLogCsv(dir.file("kept.csv"), kKept, "kept");
    std::string why;
    EXPECT_TRUE(load(dir.path(), dir.file("kept.csv"), kKept, &why)) << why;
    writeLogCsv(dir.file("in.csv"), kRows, "loaded");
  }
};

void expectOnlyTheKeptEntries(const std::string& dir) {
  const std::vector<std::string> left = jobs(dir);
  ASSERT_EQ(left.size(), static_cast<size_t>(kKept));
  for (const std::string& job : left) EXPECT_EQ(job.substr(0, 4), "kept");
}

TEST(HwdataLoadFaults, ADiskThatFillsAtAnyWriteLeavesNothingOfTheLoad) {
  // The writes a sound load makes, counted.
  long writes = 0;
  {
    LoadScene s;
    support::VfsShim shim;
    shim.onWrite = [&](const support::VfsShim::File&) {
      ++writes;
      return SQLITE_OK;
    };
    std::string why;
    ASSERT_TRUE(load(s.dir.path(), s.dir.file("in.csv"), kRows, &why)) << why;
  }
  ASSERT_GT(writes, 10);
  for (const long failAt : {1L, 2L, writes / 4, writes / 2, writes - 1, writes}) {
    SCOPED_TRACE("the disk is full from write " + std::to_string(failAt) + " of " + std::to_string(writes));
    LoadScene s;
    long seen = 0;
    std::string why;
    {
      support::VfsShim shim;
      shim.onWrite = [&](const support::VfsShim::File&) { return ++seen >= failAt ? SQLITE_FULL : SQLITE_OK; };
      EXPECT_FALSE(load(s.dir.path(), s.dir.file("in.csv"), kRows, &why));
    }
    EXPECT_NE(why.find("failed"), std::string::npos) << why;
    expectOnlyTheKeptEntries(s.dir.path());
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(HwdataLoadFaults, ALoadKilledAtAnyInstantLeavesAllOrNothing) {
  LoadScene s;
  const std::string tmpl = s.dir.file("LOG.DAT.template");
  std::filesystem::copy_file(s.dir.file("LOG.DAT"), tmpl);
  int crashes = 0;
  bool completed = false;
  // Every change point at the start of the commit (the journal), a sample after it (the
  // file's pages, the sync, the journal's removal), up to a load that completes.
  for (long killAt = 1; !completed && killAt < 100000; killAt += killAt < 12 ? 1 : 29) {
    SCOPED_TRACE("killed at change " + std::to_string(killAt));
    std::filesystem::remove(s.dir.file("LOG.DAT-journal"));
    std::filesystem::copy_file(tmpl, s.dir.file("LOG.DAT"), std::filesystem::copy_options::overwrite_existing);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      support::VfsShim shim;
      shim.killAtChange(killAt);
      _exit(load(s.dir.path(), s.dir.file("in.csv")) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0) << "the load failed without a crash";
      completed = true;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      ++crashes;
    }
    const size_t entries = jobs(s.dir.path()).size();
    if (completed) {
      EXPECT_EQ(entries, static_cast<size_t>(kKept + kRows));
    } else {
      EXPECT_EQ(entries, static_cast<size_t>(kKept)) << "a killed load leaves nothing of itself";
    }
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(crashes, 15);
}

}  // namespace

namespace {

// A pipe cannot be read twice: the load checks it while copying it aside, then adds from the
// copy.
TEST(HwdataLoadFaults, ALoadFromAPipeAddsWhatItChecked) {
  support::ScratchDir dir;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string csv =
      "PROJECT,CLIENT,DATE,HOURS,JOB,STATUS,RATE,TOTAL,POSTED\r\n"
      "P1,C1,03/04/2025,1.25,first,N,65.00,81.25,N\r\n"
      "P2,C2,03/05/2025,2.00,\"second, with a comma\",N,65.00,130.00,N\r\n";
  ASSERT_EQ(::write(fds[1], csv.data(), csv.size()), static_cast<ssize_t>(csv.size()));
  ::close(fds[1]);
  std::FILE* in = ::fdopen(fds[0], "rb");
  ASSERT_NE(in, nullptr);
  data::LogRecord rec{};
  rt::DataFile file(data::LOG_LAYOUT, &rec);
  file.setDirectory(dir.path());
  file.create();
  long added = 0;
  std::vector<std::string> errors;
  EXPECT_TRUE(hwdata::loadFile(file, hwdata::dateFields(data::LOG_LAYOUT), in, "pipe", added, errors))
      << (errors.empty() ? "" : errors.front());
  std::fclose(in);
  EXPECT_EQ(added, 2);
  file.setPhysical();
  std::vector<std::string> jobs;
  for (file.next(); rt::errorCode() == 0; file.next()) jobs.push_back(rec.JOB.str());
  EXPECT_EQ(jobs, (std::vector<std::string>{"first", "second, with a comma"}));
}

}  // namespace
