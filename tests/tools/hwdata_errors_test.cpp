// The data tool's view of ERROR.LOG, run as the built program on entries written by the
// program's own error report: one line (or CSV record) an entry in the order written, the
// log never changed, a missing log nothing, a partial last entry said and exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/base/clock.h"
#include "shell/error_report.h"
#include "tests/tools/tool_runner.h"

namespace {

using tooltest::runTool;
using tooltest::TempDir;

// Three entries as CHKERR writes them, the newest last: a code above a byte, a negative one,
// a text with a comma, quotes and a code page 437 letter, a location cut to its 15
// characters, and one with no location.
std::string plantedLog() {
  const int32_t day = rt::dayNumber(2026, 3, 9);
  const auto entries = {
      shell::makeErrorLogEntry(day, (8 * 60 + 5) * 6000, 47, "Invalid Data File: LOG.DAT", "SUBS2/35"),
      shell::makeErrorLogEntry(day, (13 * 60 + 59) * 6000 + 5999, -2, "Caf\x82, \"R\x82sum\x82\"", ""),
      shell::makeErrorLogEntry(day + 1, 0, 300, "File System Error", "A Place Named Much Too Long"),
  };
  std::string log;
  for (const shell::ErrorLogEntry& e : entries) log.append(reinterpret_cast<const char*>(e.data()), e.size());
  return log;
}

TEST(HwdataErrors, EachEntryIsOneLineInTheOrderWritten) {
  TempDir dir;
  const std::string log = plantedLog();
  tooltest::writeFileBytes(dir.file("ERROR.LOG"), log);
  const auto result = runTool(dir.path(), {"errors", "."});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "26/03/09 08:05  error 47: Invalid Data File: LOG.DAT  (at SUBS2/35)\n"
            "26/03/09 13:59  error -2: Café, \"Résumé\"\n"
            "26/03/10 00:00  error 300: File System Error  (at A Place Named M)\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(tooltest::readFileBytes(dir.file("ERROR.LOG")), log);
}

TEST(HwdataErrors, CsvQuotesAsTheDumpDoes) {
  TempDir dir;
  const std::string log = plantedLog();
  tooltest::writeFileBytes(dir.file("ERROR.LOG"), log);
  const auto result = runTool(dir.path(), {"errors", ".", "--csv"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "DATE,TIME,CODE,TEXT,LOCATION\r\n"
            "26/03/09,08:05,47,Invalid Data File: LOG.DAT,SUBS2/35\r\n"
            "26/03/09,13:59,-2,\"Café, \"\"Résumé\"\"\",\r\n"
            "26/03/10,00:00,300,File System Error,A Place Named M\r\n");
  EXPECT_EQ(tooltest::readFileBytes(dir.file("ERROR.LOG")), log);
}

TEST(HwdataErrors, NoLogPrintsNothing) {
  TempDir dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"errors", "."}, {"errors", ".", "--csv"}}) {
    const auto result = runTool(dir.path(), args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

TEST(HwdataErrors, APartialLastEntryIsSaidAfterTheWholeOnes) {
  TempDir dir;
  const std::string log = plantedLog() + plantedLog().substr(0, 30);
  tooltest::writeFileBytes(dir.file("ERROR.LOG"), log);
  const auto result = runTool(dir.path(), {"errors", "."});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 3) << result.out;
  EXPECT_NE(result.err.find("ends in part of an entry: 30 of 70 bytes after 3 whole entries"), std::string::npos)
      << result.err;
  EXPECT_EQ(tooltest::readFileBytes(dir.file("ERROR.LOG")), log);
}

}  // namespace
