/*
 * Runs small commands through rt::runCommand and checks the exit code it returns against the text
 * it leaves in out. Standard output and error output both land there, replacing what an earlier
 * call left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/term/program.h"

namespace {

TEST(RunCommand, ArgumentsReachTheProgramAsTheyStandWithoutAShell) {
  std::string out;
  // Each argument is one argv entry: blanks, quotes and shell characters are not interpreted.
  const int code = rt::runCommand({"printf", "%s|", "a b", "'q'", "$HOME;rm -rf x", "*"}, out);
  EXPECT_EQ(code, 0);
  // printf repeats its format until the arguments run out, so each '|' closes exactly one
  // argument.
  EXPECT_EQ(out, "a b|'q'|$HOME;rm -rf x|*|");
}

TEST(RunCommand, ExitCodeAndErrorOutputAreGivenBack) {
  std::string out;
  EXPECT_EQ(rt::runCommand({"sh", "-c", "echo refused >&2; exit 3"}, out), 3);
  EXPECT_EQ(out, "refused\n");
  EXPECT_EQ(rt::runCommand({"sh", "-c", "read x; echo \"[$x]\""}, out), 0);
  EXPECT_EQ(out, "[]\n") << "its input is empty, never the terminal";
}

TEST(RunCommand, AProgramThatIsNotThereCannotBeStarted) {
  std::string out;
  EXPECT_EQ(rt::runCommand({"sundry-no-such-program"}, out), -1);
  EXPECT_NE(out.find("sundry-no-such-program"), std::string::npos) << out;
  EXPECT_EQ(rt::runCommand({}, out), -1);
}

TEST(RunCommand, LongOutputIsCutNotBlocking) {
  std::string out;
  EXPECT_EQ(rt::runCommand({"sh", "-c", "head -c 100000 /dev/zero"}, out), 0);
  // Only 4096 bytes are kept, yet the program can write all 100000 and end with 0.
  EXPECT_EQ(out.size(), 4096u);
}

}  // namespace
