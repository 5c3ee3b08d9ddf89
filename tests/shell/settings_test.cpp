/*
 * Checks how settings text becomes the g:: settings, and how a bad line is reported. The first two
 * tests pass text straight to applySettings; the last two go through loadSettings and a real file
 * in the current directory. Both ways report through a SettingsError, whose line is 0 when
 * applySettings finds nothing wrong.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/globals.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

class SettingsTest : public ShellTest {};

TEST_F(SettingsTest, GoodFilesSetTheSettings) {
  struct Row {
    const char* id;
    const char* text;
    std::string mode;
    uint8_t date, time;
  };
  // Mode, date and time are the values expected after the text is applied. In "DateSwitch=1# on"
  // the comment begins right after the value, with no blank needed, and the switch is still 1.
  const Row rows[] = {
      {"empty file keeps the start values", "", "S", 0, 0},
      {"comments and blank lines", "# installation\n\n   # indented comment\n", "S", 0, 0},
      {"multi-user", "SingleMulti = M\n", "M", 0, 0},
      {"no blanks, CRLF, case of names", "singlemulti=M\r\nDATESWITCH=1\r\n", "M", 1, 0},
      {"both switches", "DateSwitch = 1\nTimeSwitch = 1", "S", 1, 1},
      {"comments after the value", "SingleMulti = M   # shared\nDateSwitch=1# on\n", "M", 1, 0},
      {"later line wins", "TimeSwitch = 1\nTimeSwitch = 0\n", "S", 0, 0},
      {"an unknown mode is kept for the opening to refuse", "SingleMulti = X\n", "X", 0, 0},
      {"byte-order mark before the first line", "\xEF\xBB\xBFSingleMulti = M\nTimeSwitch = 1\n", "M", 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // Text that doesn't name a setting leaves it alone, so each row needs the start values again;
    // otherwise an "M" from one row would show up in the next.
    g::SingleMulti_ = "S";
    g::DateSwitch = g::TimeSwitch = 0;
    const shell::SettingsError e = shell::applySettings(r.text);
    EXPECT_EQ(e.line, 0) << e.message;
    EXPECT_EQ(g::SingleMulti_, r.mode);
    EXPECT_EQ(g::DateSwitch, r.date);
    EXPECT_EQ(g::TimeSwitch, r.time);
  }
}

TEST_F(SettingsTest, MalformedLinesAreNamedByNumber) {
  struct Row {
    const char* id;
    const char* text;
    int line;
    const char* message;
  };
  const Row rows[] = {
      {"no equals sign", "SingleMulti M\n", 1, "SUNDRY.INI line 1: expected name = value"},
      {"no name", "# ok\n = 1\n", 2, "SUNDRY.INI line 2: expected name = value"},
      {"unknown name", "\n\nPrinterQ = LPT1\n", 3, "SUNDRY.INI line 3: unknown setting PrinterQ"},
      {"switch out of range", "DateSwitch = 2", 1, "SUNDRY.INI line 1: DateSwitch must be 0 or 1"},
      {"switch not a number", "TimeSwitch = yes", 1, "SUNDRY.INI line 1: TimeSwitch must be 0 or 1"},
      {"empty mode", "DateSwitch = 1\nSingleMulti =\n", 2, "SUNDRY.INI line 2: SingleMulti needs a value (S or M)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    const shell::SettingsError e = shell::applySettings(r.text);
    EXPECT_EQ(e.line, r.line);
    EXPECT_EQ(e.message, r.message);
  }
}

TEST_F(SettingsTest, LoadsTheFileOfTheCurrentDirectoryWhenThereIsOne) {
  shell::SettingsError e;
  // A missing file is no error; the settings simply stay as they are.
  EXPECT_TRUE(shell::loadSettings(e)) << "no file: start values";
  EXPECT_EQ(g::SingleMulti_, "S");
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // loadSettings reads it.
  std::ofstream(shell::SettingsFileName) << "# shared installation\nSingleMulti = M\nTimeSwitch = 1\n";
  EXPECT_TRUE(shell::loadSettings(e)) << e.message;
  EXPECT_EQ(g::SingleMulti_, "M");
  EXPECT_EQ(g::TimeSwitch, 1);
  // Opening the stream again truncates the file, which makes the bad line number 2.
  std::ofstream(shell::SettingsFileName) << "TimeSwitch = 0\nbad line\n";
  EXPECT_FALSE(shell::loadSettings(e));
  EXPECT_EQ(e.line, 2);
}

TEST_F(SettingsTest, ADirectoryInPlaceOfTheFileIsAnError) {
  // The name now exists but can't be read as a file, which must not pass for a missing one.
  std::filesystem::create_directory(shell::SettingsFileName);
  shell::SettingsError e;
  EXPECT_FALSE(shell::loadSettings(e));
  // The fault lies with the whole file, so the message names no line.
  EXPECT_EQ(e.message, "SUNDRY.INI cannot be read");
}

}  // namespace
}  // namespace shelltest
