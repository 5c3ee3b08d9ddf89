// The data tool on a data set kept in a database (SUNDRY.INI's Database and Schema): its
// commands work on the schema's tables as on files, and copy takes a whole data set from files
// to the server and back, every record under its own number, all or nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/files.h"
#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/data_set.h"
#include "runtime/files/datafile.h"
#include "tests/support/pg_test_server.h"
#include "tests/tools/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using support::serverRun;
using tooltest::DataSetRecords;
using tooltest::dataSetRecords;
using tooltest::removeRecords;
using tooltest::runTool;
using tooltest::TempDir;

class HwdataServerTest : public support::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A data set in files with holes among its numbers, and a directory on the schema.
    ASSERT_EQ(runTool(work_.path(), {"demo", "files"}).status, 0);
    removeRecords(work_.file("files"), data::LOG_LAYOUT, {1, 5, 6, 7, 40});
    removeRecords(work_.file("files"), data::PRJ_LAYOUT, {2, 3, 9});
    removeRecords(work_.file("files"), data::CLI_LAYOUT, {1});
    fs::create_directory(work_.file("server"));
    writeSettings("server", schema().name());
  }
  void TearDown() override {
    rt::forgetDataSets();
    ServerTest::TearDown();
  }
  void writeSettings(const std::string& dir, const std::string& schemaName) {
    std::ofstream(work_.file(dir + "/SUNDRY.INI"))
        << "SingleMulti = M\nDatabase = " << *support::testServerConninfo() << "\nSchema = " << schemaName << "\n";
  }
  TempDir work_;
};

TEST_F(HwdataServerTest, FilesToTheServerAndBackKeepEveryRecordAndItsNumber) {
  const DataSetRecords source = dataSetRecords(work_.file("files"));
  const tooltest::RunResult up = runTool(work_.path(), {"copy", "files", "server"});
  ASSERT_EQ(up.status, 0) << up.err;
  EXPECT_EQ(dataSetRecords(work_.file("server")), source);
  EXPECT_EQ(std::distance(fs::directory_iterator(work_.file("server")), fs::directory_iterator()), 1)
      << "no data file in the directory: only SUNDRY.INI";
  const tooltest::RunResult down = runTool(work_.path(), {"copy", "server", "back"});
  ASSERT_EQ(down.status, 0) << down.err;
  EXPECT_EQ(dataSetRecords(work_.file("back")), source);
  const tooltest::RunResult check = runTool(work_.path(), {"check", "server"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

TEST_F(HwdataServerTest, ASchemaWithRecordsIsRefused) {
  ASSERT_EQ(runTool(work_.path(), {"copy", "files", "server"}).status, 0);
  const DataSetRecords before = dataSetRecords(work_.file("server"));
  const tooltest::RunResult again = runTool(work_.path(), {"copy", "files", "server"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("already holds data"), std::string::npos) << again.err;
  EXPECT_EQ(dataSetRecords(work_.file("server")), before);
  // The same schema named by another directory is the same data set.
  fs::create_directory(work_.file("alias"));
  writeSettings("alias", schema().name());
  const tooltest::RunResult same = runTool(work_.path(), {"copy", "server", "alias"});
  EXPECT_EQ(same.status, 1);
  EXPECT_NE(same.err.find("same data set"), std::string::npos) << same.err;
}

// dump, load, demo and check on the server as on files.
TEST_F(HwdataServerTest, TheCommandsWorkOnTheSchemasTables) {
  ASSERT_EQ(runTool(work_.path(), {"demo", "server"}).status, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(work_.file("server")), fs::directory_iterator()), 1);
  const tooltest::RunResult check = runTool(work_.path(), {"check", "server"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  const tooltest::RunResult dump = runTool(work_.path(), {"dump", "server/PROJECTS.DAT", "--out", "p.csv"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  const tooltest::RunResult fromFiles = runTool(work_.path(), {"dump", "files/PROJECTS.DAT"});
  ASSERT_EQ(fromFiles.status, 0);
  const std::string dumped = tooltest::readFileBytes(work_.file("p.csv"));
  EXPECT_EQ(dumped.substr(0, dumped.find('\n')), fromFiles.out.substr(0, fromFiles.out.find('\n')));
  fs::create_directory(work_.file("other"));
  writeSettings("other", schema().name() + "_o");
  ASSERT_TRUE(serverRun("CREATE SCHEMA " + schema().name() + "_o"));
  const tooltest::RunResult load = runTool(work_.path(), {"load", "other/PROJECTS.DAT", "p.csv"});
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(dataSetRecords(work_.file("other"))["PROJECTS.DAT"].size(),
            dataSetRecords(work_.file("server"))["PROJECTS.DAT"].size());
  serverRun("DROP SCHEMA " + schema().name() + "_o CASCADE");
  const tooltest::RunResult demoAgain = runTool(work_.path(), {"demo", "server"});
  EXPECT_EQ(demoAgain.status, 1);
  EXPECT_NE(demoAgain.err.find("already holds data"), std::string::npos) << demoAgain.err;
}

// Killed at random instants within the length of a whole copy, a copy into the server leaves
// the schema without records, or holding the whole data set.
TEST_F(HwdataServerTest, ACopyKilledAtAnyInstantLeavesTheSchemaEmptyOrWhole) {
  const DataSetRecords source = dataSetRecords(work_.file("files"));
  // A whole copy first, timed: the kills fall within its length.
  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(runTool(work_.path(), {"copy", "files", "server"}).status, 0);
  const auto took =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count();
  ASSERT_EQ(dataSetRecords(work_.file("server")), source);
  ASSERT_TRUE(serverRun("DROP SCHEMA " + schema().name() + " CASCADE; CREATE SCHEMA " + schema().name()));
  std::mt19937 random(20261231);
  int leftEmpty = 0, leftWhole = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::chdir(work_.path().c_str());
      ::execl(tooltest::toolPath().c_str(), "hwdata", "copy", "files", "server", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, static_cast<useconds_t>(took + took / 5))(random));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const DataSetRecords left = dataSetRecords(work_.file("server"));
    if (left == source) {
      ++leftWhole;
      // Empty the schema again for the next round.
      ASSERT_TRUE(serverRun("DROP SCHEMA " + schema().name() + " CASCADE; CREATE SCHEMA " + schema().name()));
    } else {
      for (const auto& [name, records] : left) EXPECT_TRUE(records.empty()) << name << " holds a part of the copy";
      ++leftEmpty;
    }
  }
  // A kill after the commit leaves it whole, as the first copy showed; most fall before it.
  EXPECT_GT(leftEmpty, 0) << leftWhole << " left whole";
}

}  // namespace
