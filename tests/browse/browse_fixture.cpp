/*
 * Runs a browse table against a scripted entry form and records what it showed. Plans are queued
 * first; during the run the table calls the form, which logs the call and plays the next plan,
 * while an observer copies the table's state at each pass. The form is a static function without
 * access to the test object, so plans and calls live in function statics that must be cleared
 * between tests.
 */
#include "tests/browse/browse_fixture.h"

#include <deque>

#include "browse/view_all.h"
#include "runtime/base/errors.h"
#include "shell/globals.h"
#include "tests/support/log_entries.h"

namespace browsetest {
namespace {

std::deque<FormPlan>& plans() {
  static std::deque<FormPlan> p;
  return p;
}

std::vector<FormCall>& calls() {
  static std::vector<FormCall> c;
  return c;
}

}  // namespace

void BrowseTest::SetUp() {
  ScreenTest::SetUp();
  // A fatal failure in the base SetUp returns from that function only, so it is checked here
  // before a data file is created.
  if (HasFatalFailure()) return;
  g::SingleMulti_ = "M";
  plans().clear();
  calls().clear();
  support::createShared(data::LOG_FILE);
}

void BrowseTest::TearDown() {
  plans().clear();
  calls().clear();
  ScreenTest::TearDown();
}

int32_t BrowseTest::addEntry(int32_t date, std::string_view project, int64_t hours, std::string_view job) {
  return support::addLogEntry({.project = project, .client = "CLI1", .job = job, .hours = hours, .date = date});
}

std::vector<int32_t> BrowseTest::addDays(int n, int32_t firstDay) {
  std::vector<int32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(addEntry(firstDay + i, "P" + std::to_string(i + 1)));
  return out;
}

void BrowseTest::runTable(const browse::Table& t) {
  passes_.clear();
  browse::setPassObserver([this](const browse::Run& run) {
    Pass p;
    p.selected = run.selectedRow();
    for (size_t i = 1; i <= run.rowCount(); ++i) p.rows.push_back(run.rowRecord(i));
    p.counters = run.counters();
    p.fileReads = run.table().file->recordsRead();
    p.locator = std::string(run.locatorText());
    p.first = run.firstRecord();
    p.last = run.lastRecord();
    p.screen = rt::screen();
    passes_.push_back(std::move(p));
  });
  browse::runTable(t);
  browse::setPassObserver(nullptr);
}

void BrowseTest::runViewAll() { runTable(browse::viewAllTable(&BrowseTest::scriptedForm)); }

void BrowseTest::planForm(std::vector<FormPlan> list) {
  plans().assign(list.begin(), list.end());
  // Planning also starts a new call log, so looped cases plan again before each run to count their
  // own calls.
  calls().clear();
}

const std::vector<FormCall>& BrowseTest::formCalls() { return calls(); }

// A stand-in for the log-entry form with the same contract: the action code and the record
// buffer in; 0 out after a write, and the file's pointer() on the written record.
void BrowseTest::scriptedForm() {
  // Logged before the plan runs, so the entry holds what the table handed over, not what the form
  // made of it.
  calls().push_back({g::ActionCode, data::LOG, data::LOG_FILE.pointer()});
  if (plans().empty()) return;
  FormPlan plan = plans().front();
  plans().pop_front();
  switch (plan.step) {
    case FormStep::Leave: return;
    case FormStep::Save:
      if (plan.edit) plan.edit(data::LOG);
      if (g::ActionCode == g::action::Add) {
        data::LOG_FILE.add();
      } else {
        data::LOG_FILE.put();
      }
      // On a failed write the ASSERT returns with the action code unchanged, which is also how a
      // form left without saving looks.
      ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
      g::ActionCode = g::action::None;
      return;
    case FormStep::Delete:
      data::LOG_FILE.remove();
      ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
      g::ActionCode = g::action::None;
      return;
  }
}

// Needs a pass after pass i, otherwise at() throws. The differences are listed in the member order
// of Counters.
browse::Counters BrowseTest::spent(size_t i) const {
  const browse::Counters& a = passes_.at(i).counters;
  const browse::Counters& b = passes_.at(i + 1).counters;
  return {b.reads - a.reads, b.skipped - a.skipped, b.endLookups - a.endLookups, b.countQueries - a.countQueries,
          b.repositions - a.repositions};
}

std::vector<std::string> BrowseTest::shownDates(const Pass& p) const {
  std::vector<std::string> out;
  for (size_t i = 0; i < p.rows.size(); ++i) out.push_back(text(p.screen, 6 + static_cast<int>(i), 4, 8));
  return out;
}

}  // namespace browsetest
