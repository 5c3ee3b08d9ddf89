// Every test starts on the program's state as a fresh run has it. The program keeps its state
// in globals (the settings and codes of g::, the record buffers and data files of data::, the
// keyboard, the screen, the terminal, the clock, the help file, the error state, the extra
// keys, the message line, the browse pass observer, the exit hook); resetRunState() puts each
// one back as it stands when the program starts, and FreshRunTest does so before and after
// every test, so that nothing one test leaves behind reaches the next in the same process.
// A global added to the program is added to resetRunState() and its test with it.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>

namespace support {

// Puts every global of the program back to its start value: the terminal detached, every
// data file closed (buffered writes committed, holds released) with its directory and group
// size as at start and its buffers zero, the g:: settings and codes at their start values, the
// keyboard, aliases, alerts, idle procedure and extra keys forgotten, the screen blank, the
// clock real, help off, the message line blank, no pass observer, run seam or exit hook, and
// the error state clear. Open windows belong to their procedures and cannot be closed here;
// none should be (FreshRunTest checks). Never fails.
void resetRunState();

// The base of every test fixture that runs procedures: resetRunState() before the test and
// after it, the current directory put back after it, and a failure when the test left a
// window open. Derived fixtures call FreshRunTest::SetUp() first and FreshRunTest::TearDown()
// last.
class FreshRunTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  std::filesystem::path startDir_;
};

}  // namespace support
