/*
 * Prepares the data files and the fake lp for the report tests and undoes the process-wide changes
 * afterwards. SetUp creates both files, and the helpers fill them through the shared record
 * buffers data::ARC and data::PRI. The progress interval and PATH outlive a single test, so
 * TearDown puts them back.
 */
#include "tests/reports/report_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/files.h"
#include "runtime/base/errors.h"
#include "runtime/files/tempfile.h"
#include "shell/progress.h"

namespace reporttest {

void ReportTest::SetUp() {
  ScreenTest::SetUp();
  // Every count of a run is drawn, so a test sees the status line after each record.
  shell::ProgressCounter::setInterval(std::chrono::milliseconds(0));
  data::ARC_FILE.create();
  // A fatal failure in SetUp makes the test framework skip the test body, so no test runs without
  // its files.
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  data::PRI_FILE.create();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
}

void ReportTest::TearDown() {
  shell::ProgressCounter::setInterval(std::chrono::milliseconds(50));
  if (pathChanged_) ::setenv("PATH", oldPath_.c_str(), 1);
  ScreenTest::TearDown();
}

void ReportTest::addArchive(const ArchiveEntry& e) {
  data::ArchiveRecord& a = data::ARC;
  a.PROJECT.set(e.project);
  a.CLIENT.set(e.client);
  a.DATE.set(e.date);
  a.HOURS.set(e.hours);
  a.JOB.set(e.job);
  a.STATUS.set(e.status);
  a.RATE.set(e.rate);
  a.TOTAL.set(e.total);
  data::ARC_FILE.add();
  // This ends only the helper: a caller adding several entries goes on with the next one.
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
}

void ReportTest::storePrinterCodes(std::string_view comp1, std::string_view reset1) {
  data::PRI_FILE.clear();
  data::PRI.BOLD1.set("B1");
  data::PRI.BOLD2.set("B2");
  data::PRI.COMP1.set(comp1);
  data::PRI.COMP2.set("C2");
  data::PRI.RESET1.set(reset1);
  data::PRI_FILE.add();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  data::PRI_FILE.clear();  // the buffer holds nothing: the report must read the file
}

std::string ReportTest::fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> ReportTest::tempFiles() const {
  std::vector<std::string> names;
  // Subdirectories are not entered, so nothing in fake-lp is counted.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    if (rt::TempFile::isTempName(name)) names.push_back(name);
  }
  return names;
}

void ReportTest::installFakeLp(std::string_view failWith) {
  lpDir_ = (dir_ / "fake-lp").string();
  std::filesystem::create_directories(lpDir_);
  {
    std::ofstream script(lpDir_ + "/lp");
    script << "#!/bin/sh\n";
    if (!failWith.empty()) {
      // The text stands between single quotes in the shell script, so it must not contain one.
      script << "echo '" << failWith << "' >&2\nexit 1\n";
    } else {
      // The empty loop leaves the last argument in "last", which is the file to print. Copying it
      // keeps the job readable after the caller removes its spool file.
      script << "printf '%s\\n' \"$@\" > '" << lpDir_ << "/args'\n"
             << "for last; do :; done\n"
             << "cat \"$last\" > '" << lpDir_ << "/job'\n";
    }
  }
  std::filesystem::permissions(lpDir_ + "/lp", std::filesystem::perms::owner_all);
  // PATH is saved on the first call only; a second call would save one that already has the fake
  // in front.
  if (!pathChanged_) {
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    pathChanged_ = true;
  }
  const std::string path = lpDir_ + ":" + oldPath_;
  ::setenv("PATH", path.c_str(), 1);
}

}  // namespace reporttest
