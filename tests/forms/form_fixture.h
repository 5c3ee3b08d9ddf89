// Test fixture of the forms, a thin layer over the shared screen fixture
// (tests/support/screen_test.h): the fresh run in a scratch directory with LOG.DAT (and, on
// request, other files) created and shared so that a second station can open them,
// multi-user mode, and F10 and F2 as extra keys.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "data/files.h"
#include "runtime/files/datafile.h"
#include "tests/support/screen_test.h"
#include "tests/support/station.h"

namespace formtest {

using support::Station;

class FormTest : public support::ScreenTest {
 protected:
  FormTest() : ScreenTest("sundry-forms-") {}
  void SetUp() override;

  // Adds a log entry through the form's own file and returns its record number.
  int32_t addEntry(std::string_view project, std::string_view client, std::string_view job, int64_t hours = 100,
                   int32_t date = 80000);
  // Reads entry `n` into data::LOG, as the browse table does before it calls the form.
  void readEntry(int32_t n);
  // Every entry of LOG.DAT read through a connection of its own, in record-number order.
  std::vector<std::pair<int32_t, data::LogRecord>> entries();

  bool errorLogExists() const;
};

}  // namespace formtest
