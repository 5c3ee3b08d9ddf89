// The command line of the built program, run in an empty scratch directory without a
// terminal: --help and --version answer on standard output, anything else is refused with
// the usage on standard error, and none of them touches the directory.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/version.h"
#include "tests/support/scratch_dir.h"
#include "tests/tools/tool_runner.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> entriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

TEST(CommandLine, HelpAndVersionAnswerAndAnythingElseIsRefusedWithoutTouchingTheDirectory) {
  const std::string program = std::string(SUNDRY_BINARY_DIR) + "/SUNDRY";
  const std::string usage = app::usageText();
  struct Row {
    const char* id;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const Row rows[] = {
      {"help", {"--help"}, 0, usage, ""},
      {"version", {"--version"}, 0, std::string("SUNDRY ") + rt::ProgramVersion + "\n", ""},
      {"an unknown option", {"-x"}, 2, "", "SUNDRY: unknown argument '-x'\n" + usage},
      {"a word", {"data"}, 2, "", "SUNDRY: unknown argument 'data'\n" + usage},
      {"letter case counts", {"--HELP"}, 2, "", "SUNDRY: unknown argument '--HELP'\n" + usage},
      {"an empty argument", {""}, 2, "", "SUNDRY: unknown argument ''\n" + usage},
      {"help and more", {"--help", "extra"}, 2, "", "SUNDRY: too many arguments\n" + usage},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    support::ScratchDir dir("sundry-cmdline-");
    const tooltest::RunResult run = tooltest::runBuilt(program, dir.path(), r.args);
    EXPECT_EQ(run.status, r.status);
    EXPECT_EQ(run.out, r.out);
    EXPECT_EQ(run.err, r.err);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{}) << "nothing made in the directory";
  }
}

TEST(CommandLine, WithoutArgumentsTheProgramStartsAsEver) {
  // Here without a terminal: the start itself refuses, before any file is made.
  support::ScratchDir dir("sundry-cmdline-");
  const tooltest::RunResult run = tooltest::runBuilt(std::string(SUNDRY_BINARY_DIR) + "/SUNDRY", dir.path(), {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "SUNDRY: standard input and output must be a terminal\n");
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{});
}

TEST(CommandLine, VersionIsTheOneSetInTheBuild) {
  EXPECT_STREQ(rt::ProgramVersion, "1.0.0");
  EXPECT_EQ(app::versionText(), "SUNDRY 1.0.0\n");
}

}  // namespace
