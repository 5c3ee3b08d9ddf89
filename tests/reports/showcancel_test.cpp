/*
 * Runs SHOWCANCEL_ with g::ReportDestination set to a disk file, an unwritable path, a second name
 * of a data file and a printer. The outcome is read back from the file itself, the error log or
 * the captured print job.
 */
#include "reports/showcancel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/error_report.h"
#include "shell/globals.h"
#include "tests/reports/report_fixture.h"

namespace reporttest {
namespace {

class ShowCancelTest : public ReportTest {};

TEST_F(ShowCancelTest, AppendsTheNoticeToADiskFile) {
  std::ofstream("OUT.TXT", std::ios::binary) << "report so far\r\n\f";
  g::ReportDestination.set("OUT.TXT");
  keys("");
  SHOWCANCEL_();
  EXPECT_EQ(fileBytes("OUT.TXT"), std::string("report so far\r\n\f") + reports::CancelNotice);
  // Spelled out in full because the check above uses the same constant and would pass whatever
  // text it held.
  EXPECT_EQ(std::string(reports::CancelNotice),
            "**********************\r\n*  REPORT CANCELLED  *\r\n**********************\r\n\f\r\n");
  EXPECT_FALSE(std::filesystem::exists(shell::ErrorLogName));
}

TEST_F(ShowCancelTest, ADestinationThatCannotBeWrittenIsReportedLineByLine) {
  g::ReportDestination.set("nodir/OUT.TXT");
  keys("");
  SHOWCANCEL_();
  const std::string log = fileBytes(shell::ErrorLogName);
  ASSERT_EQ(log.size(), 4 * shell::ErrorLogEntrySize);
  // The notice has four lines and each failed write logs one fixed-size entry. The location sits
  // at offset 55 of an entry, so the entries read SHWCNCL_/29 to SHWCNCL_/32 in order.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(log.substr(i * shell::ErrorLogEntrySize + 55, 11), "SHWCNCL_/" + std::to_string(29 + i));
  }
}

TEST_F(ShowCancelTest, ANamedFileThatBecameAnotherNameOfADataFileIsLeftAlone) {
  // The report went to OUT.TXT; before the notice, OUT.TXT was made a link to the archive.
  std::filesystem::create_hard_link("ARCHIVE.DAT", "OUT.TXT");
  const std::string before = fileBytes("ARCHIVE.DAT");
  g::ReportDestination.set("OUT.TXT");
  keys("");
  SHOWCANCEL_();
  EXPECT_EQ(fileBytes("ARCHIVE.DAT"), before);
  EXPECT_EQ(fileBytes(shell::ErrorLogName).size(), 4 * shell::ErrorLogEntrySize) << "each line said it failed";
}

TEST_F(ShowCancelTest, APrinterIsSentTheNoticeAsAJob) {
  installFakeLp();
  g::ReportDestination.set("LPT1");
  keys("");
  SHOWCANCEL_();
  EXPECT_EQ(lpJob(), reports::CancelNotice);
  EXPECT_TRUE(tempFiles().empty());
}

}  // namespace
}  // namespace reporttest
