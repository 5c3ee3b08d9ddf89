// Fixture of the report tests: a screen test whose data directory has ARCHIVE.DAT and
// PRINTER.DAT open (single-user), helpers to fill them, and a fake printing program `lp`
// first on PATH that records its arguments and the job it was given.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/screen_test.h"

namespace reporttest {

struct ArchiveEntry {
  std::string_view project = "PRJ1";
  std::string_view client = "CLI1";
  int32_t date = 0;
  int64_t hours = 750;  // hundredths
  std::string_view job = "work";
  std::string_view status = "Y";
  int64_t rate = 6500;    // cents
  int64_t total = 48750;  // cents
};

class ReportTest : public support::ScreenTest {
 protected:
  ReportTest() : ScreenTest("sundry-report-") {}
  void SetUp() override;
  void TearDown() override;

  static void addArchive(const ArchiveEntry& e);
  // The one record of PRINTER.DAT, with these codes for compressed on and reset.
  static void storePrinterCodes(std::string_view comp1, std::string_view reset1);
  // The whole file as bytes ("" when it is missing).
  static std::string fileBytes(const std::string& path);
  // Files of the data directory whose names are temporary files' ("$T123456.TMP").
  std::vector<std::string> tempFiles() const;

  // Puts a fake lp first on PATH: it records its arguments (one a line) in lpArgs() and the
  // file it was given in lpJob(); with `failWith` it prints that on its error output and
  // exits with 1 instead.
  void installFakeLp(std::string_view failWith = "");
  std::string lpArgs() const { return fileBytes(lpDir_ + "/args"); }
  std::string lpJob() const { return fileBytes(lpDir_ + "/job"); }
  std::string lpDir_;

 private:
  std::string oldPath_;
  bool pathChanged_ = false;
};

}  // namespace reporttest
