// Running another program from the current directory, and ending this one.
#include "runtime/term/program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "runtime/term/terminal_script.h"
#include "tests/support/fresh_run.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// runProgram looks in the current directory, so each test enters a scratch directory of its own
// and puts its programs there. The scripted terminal belongs to the fixture, so its suspend and
// resume counts start afresh for each test.
class RunProgramTest : public support::FreshRunTest {
 protected:
  void SetUp() override {
    FreshRunTest::SetUp();
    // Held in an optional so that the directory is entered here, after the base set-up, and given
    // up in TearDown, after the base has finished.
    scratch_.emplace("sundry-program-", support::ScratchDir::Cwd::Enter);
    ASSERT_TRUE(scratch_->ok());
    dir_ = scratch_->path();
    rt::setTerminal(&term_);
  }
  void TearDown() override {
    FreshRunTest::TearDown();
    scratch_.reset();
  }
  void writeScript(const std::string& name, const std::string& body, bool executable = true) {
    // The stream is a temporary and closes at the end of this statement; a file still open for
    // writing could not be executed. The mode is then set outright, so the umask has no say.
    std::ofstream(dir_ / name) << "#!/bin/sh\n" << body << "\n";
    chmod((dir_ / name).c_str(), executable ? 0755 : 0644);
  }
  std::optional<support::ScratchDir> scratch_;
  fs::path dir_;
  rt::ScriptTerminal term_;
};

TEST_F(RunProgramTest, RefusesAnythingButABareFileName) {
  // Both scripts exist and can run, so a -1 below comes from the form of the name and not from a
  // missing file.
  writeScript("RCVBL.EXE", "exit 0");
  fs::create_directory(dir_ / "sub");
  writeScript("sub/RCVBL.EXE", "exit 0");
  const char* refused[] = {"", ".", "..", "sub/RCVBL.EXE", "./RCVBL.EXE", "/bin/true", "../RCVBL.EXE", "sub/"};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    EXPECT_EQ(rt::runProgram(name), -1);
  }
  // Nine characters, a NUL and an 'x' make 11. Cut at the NUL, the name would match the real
  // script and run it.
  EXPECT_EQ(rt::runProgram(std::string("RCVBL.EXE\0x", 11)), -1);
  EXPECT_EQ(term_.suspends(), 0);  // the terminal was never handed over
}

TEST_F(RunProgramTest, RunsTheProgramHereWithTheTerminalHandedOverAndReturnsItsExitCode) {
  // The program shows where it ran, how many arguments it got, and that it has the terminal.
  writeScript("RCVBL.EXE", "pwd > ran.txt; echo $# >> ran.txt; exit 7");
  EXPECT_EQ(rt::runProgram("RCVBL.EXE"), 7);
  EXPECT_EQ(term_.suspends(), 1);
  EXPECT_EQ(term_.resumes(), 1);
  std::ifstream ran(dir_ / "ran.txt");
  std::string where, arguments;
  std::getline(ran, where);
  std::getline(ran, arguments);
  // Both sides are made canonical because the shell's pwd may spell the directory through a
  // symbolic link.
  EXPECT_EQ(fs::canonical(where), fs::canonical(dir_));
  EXPECT_EQ(arguments, "0");
}

// The program is started by its absolute path in the data directory, with that path alone as
// its argument list and this program's environment.
TEST_F(RunProgramTest, TheProgramStartsByItsAbsolutePathWithThisProgramsEnvironment) {
  // For a "#!" script the kernel hands the interpreter the path that was executed, so $0 shows how
  // the program was started.
  writeScript("RCVBL.EXE", "echo \"$0\" > ran.txt; echo \"$SUNDRY_TEST_MARK\" >> ran.txt");
  ASSERT_EQ(setenv("SUNDRY_TEST_MARK", "passed on", 1), 0);
  const int code = rt::runProgram("RCVBL.EXE");
  unsetenv("SUNDRY_TEST_MARK");
  EXPECT_EQ(code, 0);
  std::ifstream ran(dir_ / "ran.txt");
  std::string path, mark;
  std::getline(ran, path);
  std::getline(ran, mark);
  EXPECT_EQ(path, (fs::current_path() / "RCVBL.EXE").string());
  EXPECT_EQ(mark, "passed on");
}

TEST_F(RunProgramTest, ExitCodesComeBackAsTheyAre) {
  writeScript("ZERO", "exit 0");
  writeScript("BIG", "exit 200");
  writeScript("KILLED", "kill -TERM $$");
  EXPECT_EQ(rt::runProgram("ZERO"), 0);
  EXPECT_EQ(rt::runProgram("BIG"), 200);
  // A program ended by a signal reports 128 plus the signal's number: SIGTERM is 15, giving 143.
  EXPECT_EQ(rt::runProgram("KILLED"), 128 + 15);
  EXPECT_EQ(term_.suspends(), 3);
  EXPECT_EQ(term_.resumes(), 3);
}

TEST_F(RunProgramTest, AProgramThatCannotStartGivesMinusOneAndTheCallerCarriesOn) {
  writeScript("PLAIN.EXE", "exit 0", /*executable=*/false);
  std::ofstream(dir_ / "NOSHELL") << "exit 0\n";  // no interpreter line: no shell is asked
  chmod((dir_ / "NOSHELL").c_str(), 0755);
  fs::create_directory(dir_ / "DIR.EXE");
  // In turn: no such file, no execute permission, no format the kernel can run, and a directory.
  for (const char* name : {"TALLYUP.EXE", "PLAIN.EXE", "NOSHELL", "DIR.EXE"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(rt::runProgram(name), -1);
  }
  // Only the balance is checked: whether or not the terminal was handed over before the failure,
  // it must have been taken back.
  EXPECT_EQ(term_.suspends(), term_.resumes());
}

TEST_F(RunProgramTest, NameIsNotInterpretedByAShell) {
  // A shell would split this name at the semicolon and create HACKED; taken whole, it is one file
  // that exits with 5.
  writeScript("A;touch HACKED", "exit 5");
  EXPECT_EQ(rt::runProgram("A;touch HACKED"), 5);
  EXPECT_EQ(rt::runProgram("$(touch HACKED)"), -1);
  EXPECT_FALSE(fs::exists(dir_ / "HACKED"));
}

TEST(ExitProgramDeathTest, ExitsWithTheCodeAfterTheHook) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(rt::exitProgram(1), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(
      {
        rt::setExitHook([] { std::fputs("device restored\n", stderr); });
        rt::exitProgram(3);
      },
      ::testing::ExitedWithCode(3), "device restored");
}

}  // namespace
