#include "tests/browse/browse_fixture.h"

#include <cstdlib>
#include <deque>

#include "browse/view_all.h"
#include "runtime/base/errors.h"
#include "runtime/ui/help.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/picture.h"
#include "shell/globals.h"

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

int BrowseTerminal::readKey(int timeoutMs) {
  const int code = script_.readKey(timeoutMs);
  if (code == 0) return code;
  screens_.push_back(script_.lastScreen());
  ++keysRead_;
  if (action_ && keysRead_ == at_) {
    auto action = std::move(action_);
    action_ = nullptr;
    action();
  }
  return code;
}

void BrowseTest::SetUp() {
  scratch_.emplace("sundry-browse-");
  ASSERT_TRUE(scratch_->ok());
  dir_ = scratch_->path();
  rt::resetKeyboard();
  rt::clearError();
  rt::setHelpFile("");
  g::SingleMulti_ = "M";
  g::ActionCode = g::action::None;
  g::FormMessage.set("");
  rt::screen().fill(1, 1, rt::Screen::Rows, rt::Screen::Cols, ' ', 0x07);
  plans().clear();
  calls().clear();
  data::LOG_FILE.create();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  data::LOG_FILE.close();
  data::LOG_FILE.share();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  keys("");
}

void BrowseTest::TearDown() {
  browse::setPassObserver(nullptr);
  data::LOG_FILE.close();
  data::PRJ_FILE.close();
  rt::setTerminal(nullptr);
  rt::resetKeyboard();
  g::ActionCode = g::action::None;
  g::SingleMulti_ = "S";
  scratch_.reset();
}

void BrowseTest::keys(std::string_view script) {
  rt::setTerminal(nullptr);
  term_ = std::make_unique<BrowseTerminal>(script);
  rt::setTerminal(term_.get());
}

void BrowseTest::keysWithStation(std::string_view before, std::function<void()> action,
                                 std::string_view after) {
  std::vector<int> parsed;
  std::string error;
  EXPECT_TRUE(rt::ScriptTerminal::parse(before, parsed, error)) << error;
  size_t real = 0;
  for (int k : parsed)
    if (k != rt::ScriptTerminal::PauseToken) ++real;
  keys(std::string(before) + " " + std::string(after));
  term_->beforeKey(real + 1, std::move(action));
}

int32_t BrowseTest::addEntry(int32_t date, std::string_view project, int64_t hours, std::string_view job) {
  data::LOG_FILE.clear();
  data::LOG.PROJECT.set(project);
  data::LOG.CLIENT.set("CLI1");
  data::LOG.JOB.set(job);
  data::LOG.HOURS.set(hours);
  data::LOG.DATE.set(date);
  data::LOG.STATUS.set("Y");
  data::LOG.RATE.set(5000);
  data::LOG.TOTAL.set(hours * 50);
  data::LOG_FILE.add();
  EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
  return data::LOG_FILE.pointer();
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
  calls().clear();
}

const std::vector<FormCall>& BrowseTest::formCalls() { return calls(); }

// A stand-in for the log-entry form with the same contract: the action code and the record
// buffer in; 0 out after a write, and the file's pointer() on the written record.
void BrowseTest::scriptedForm() {
  calls().push_back({g::ActionCode, data::LOG, data::LOG_FILE.pointer()});
  if (plans().empty()) return;
  FormPlan plan = plans().front();
  plans().pop_front();
  switch (plan.step) {
    case FormStep::Leave:
      return;
    case FormStep::Save:
      if (plan.edit) plan.edit(data::LOG);
      if (g::ActionCode == g::action::Add) {
        data::LOG_FILE.add();
      } else {
        data::LOG_FILE.put();
      }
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

browse::Counters BrowseTest::spent(size_t i) const {
  const browse::Counters& a = passes_.at(i).counters;
  const browse::Counters& b = passes_.at(i + 1).counters;
  return {b.reads - a.reads, b.skipped - a.skipped, b.endLookups - a.endLookups,
          b.countQueries - a.countQueries, b.repositions - a.repositions};
}

std::string BrowseTest::text(const rt::Screen& s, int row, int col, int width) const {
  std::string bytes;
  for (int c = col; c < col + width && c <= rt::Screen::Cols; ++c) bytes.push_back(static_cast<char>(s.at(row, c).ch));
  return rt::cp437ToUtf8(bytes);
}

std::vector<std::string> BrowseTest::shownDates(const Pass& p) const {
  std::vector<std::string> out;
  for (size_t i = 0; i < p.rows.size(); ++i) out.push_back(text(p.screen, 6 + static_cast<int>(i), 4, 8));
  return out;
}

}  // namespace browsetest
