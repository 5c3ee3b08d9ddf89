// Every command of the data tool that takes a data directory reads where the directory keeps
// its data set (SUNDRY.INI's Database and Schema) before it opens a file, as the program's
// start-up does: refused settings stop it with nothing made, and backup and restore, which
// copy data files, are refused for a data set kept in a database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using tooltest::runTool;
using tooltest::TempDir;

struct CommandRow {
  const char* id;
  std::vector<std::string> args;  // "D" stands for the data directory
};

std::vector<std::string> withDir(std::vector<std::string> args, const std::string& dir) {
  for (std::string& a : args) {
    if (a == "D") a = dir;
    if (a == "D/LOG.DAT") a = dir + "/LOG.DAT";
  }
  return args;
}

const std::vector<CommandRow>& commandsOnADirectory() {
  static const std::vector<CommandRow> rows = {
      {"dump", {"dump", "D/LOG.DAT"}},
      {"load", {"load", "D/LOG.DAT", "in.csv"}},
      {"demo", {"demo", "D"}},
      {"check", {"check", "D"}},
      {"backup", {"backup", "D", "copy"}},
      {"restore", {"restore", "backup", "D"}},
  };
  return rows;
}

TEST(HwdataDataPlace, RefusedSettingsStopEveryCommandWithNothingMade) {
  TempDir work;
  const std::string dir = work.file("data");
  fs::create_directory(dir);
  fs::create_directory(work.file("backup"));
  std::ofstream(work.file("in.csv")) << "RECNO,PROJECT\n";
  std::ofstream(dir + "/SUNDRY.INI") << "SingleMulti = M\nDatabase = host=db password=Sec9ret\n";
  for (const CommandRow& r : commandsOnADirectory()) {
    SCOPED_TRACE(r.id);
    const tooltest::RunResult run = runTool(work.path(), withDir(r.args, dir));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("SUNDRY.INI line 2: Database holds a password"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Sec9ret"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir + "/LOG.DAT"));
    EXPECT_FALSE(fs::exists(work.file("copy")));
  }
}

TEST(HwdataDataPlace, BackupAndRestoreAreRefusedForADataSetInADatabase) {
  TempDir work;
  const std::string dir = work.file("data");
  fs::create_directory(dir);
  fs::create_directory(work.file("backup"));
  std::ofstream(dir + "/SUNDRY.INI") << "Database = host=/nowhere dbname=office\nSchema = acme\n";
  for (const CommandRow& r : commandsOnADirectory()) {
    if (r.args[0] != "backup" && r.args[0] != "restore") continue;
    SCOPED_TRACE(r.id);
    const tooltest::RunResult run = runTool(work.path(), withDir(r.args, dir));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("keeps its data set in a database"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("server's own backups"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(work.file("copy")));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "only SUNDRY.INI";
  }
}

}  // namespace
