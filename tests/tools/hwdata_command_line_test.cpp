// The data tool's own answers, run without a terminal in an empty directory: --help and
// --version on standard output with exit code 0, and neither touches the directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/version.h"
#include "tests/tools/tool_runner.h"

namespace {

TEST(HwdataCommandLine, HelpAndVersionAnswerOnStandardOutputWithoutTouchingTheDirectory) {
  struct Row {
    const char* id;
    std::vector<std::string> args;
    std::string outStart;  // the whole answer when `whole`
    bool whole;
  };
  const Row rows[] = {
      {"help", {"--help"}, "Usage:\n  hwdata dump FILE", false},
      {"short help", {"-h"}, "Usage:\n  hwdata dump FILE", false},
      {"version", {"--version"}, std::string("hwdata ") + rt::ProgramVersion + "\n", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    tooltest::TempDir dir;
    const tooltest::RunResult run = tooltest::runTool(dir.path(), r.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    if (r.whole)
      EXPECT_EQ(run.out, r.outStart);
    else
      EXPECT_EQ(run.out.substr(0, r.outStart.size()), r.outStart);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing made in the directory";
  }
}

}  // namespace
