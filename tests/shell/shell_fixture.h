// Test fixture of the shell procedures, a thin layer over the shared screen fixture
// (tests/support/screen_test.h): the fresh run (single-user, settings at their start values)
// in a scratch directory, and a screen recorder that keeps every presented frame.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/screen_test.h"

namespace shelltest {

class ShellTest : public support::ScreenTest {
 protected:
  ShellTest() : ScreenTest("sundry-shell-") {}

  // The texts row 25 showed, in order, each once for as long as it stood there.
  std::vector<std::string> row25Texts() const;
};

}  // namespace shelltest
