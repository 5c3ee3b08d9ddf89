// Test fixture of the browse tables, a thin layer over the shared screen fixture
// (tests/support/screen_test.h): the fresh run in a scratch directory with LOG.DAT created and
// shared (PROJECTS.DAT on request), multi-user mode, a scripted form standing in for the
// log-entry form, and a pass observer that records the page, the bar and the counters.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "browse/browse_engine.h"
#include "data/files.h"
#include "runtime/term/screen.h"
#include "tests/support/screen_test.h"
#include "tests/support/station.h"

namespace browsetest {

using support::Station;

// What the table looked like at one pass of its main loop, just before the accept.
struct Pass {
  int selected = 0;
  std::vector<int32_t> rows;  // record numbers, top row first
  browse::Counters counters;
  int64_t fileReads = 0;  // records the table's file had read into its buffers by then
  std::string locator;
  int32_t first = 0, last = 0;
  rt::Screen screen;
};

// One call of the scripted form: what it found, and what it does.
struct FormCall {
  int16_t action = 0;
  data::LogRecord record{};
  int32_t pointer = 0;
};

enum class FormStep { Leave, Save, Delete };

struct FormPlan {
  FormStep step = FormStep::Leave;
  std::function<void(data::LogRecord&)> edit;  // applied before a save
};

class BrowseTest : public support::ScreenTest {
 protected:
  BrowseTest() : ScreenTest("sundry-browse-") {}
  void SetUp() override;
  void TearDown() override;

  // Adds a log entry and returns its record number.
  int32_t addEntry(int32_t date, std::string_view project = "PRJ1", int64_t hours = 100, std::string_view job = "work");
  // `n` entries, one a day from `firstDay`, with record numbers 1..n in date order.
  std::vector<int32_t> addDays(int n, int32_t firstDay);

  // Runs VIEW_ALL's settings with the scripted form and records every pass.
  void runViewAll();
  void runTable(const browse::Table& t);

  // The form plans, used one per call in order (Leave once they run out).
  static void planForm(std::vector<FormPlan> plans);
  static const std::vector<FormCall>& formCalls();
  static void scriptedForm();

  const Pass& lastPass() const { return passes_.back(); }
  // Counters spent between pass i and pass i+1 (0-based), i.e. by the command read at pass i.
  browse::Counters spent(size_t i) const;
  // The date column of every row of a pass, as shown.
  std::vector<std::string> shownDates(const Pass& p) const;
  int32_t recordOnRow(const Pass& p) const { return p.rows.at(static_cast<size_t>(p.selected - 1)); }

  std::vector<Pass> passes_;
};

}  // namespace browsetest
