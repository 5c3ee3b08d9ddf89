// VIEW_ALL with the real log-entry form: a change written through the form is re-found on
// row 3 and is in the file; a delete confirmed on the form's prompt removes the entry.
#include <gtest/gtest.h>

#include "browse/view_all.h"
#include "data/files.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "shell/globals.h"
#include "tests/browse/browse_fixture.h"

namespace browsetest {
namespace {

int32_t Jan1() { return rt::dayNumber(1992, 1, 1); }

TEST_F(BrowseTest, ViewAllChangesAndDeletesThroughTheLogEntryForm) {
  addDays(40, Jan1());
  struct Case {
    const char* id;
    const char* keys;
    bool deleted;
  } cases[] = {
      // Located 01/15/92 (record 15 on row 3), Down to record 16, hours typed, Ctrl-Enter saves.
      {"change", "\"01/15/92\" Down Enter Enter Enter Enter \"98.76\" Ctrl-Enter", false},
      {"delete", "\"01/15/92\" Down Del Enter", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    keys(c.keys);
    g::ActionCode = g::action::None;
    browse::setPassObserver([this](const browse::Run& run) {
      Pass p;
      p.selected = run.selectedRow();
      for (size_t i = 1; i <= run.rowCount(); ++i) p.rows.push_back(run.rowRecord(i));
      p.screen = rt::screen();
      passes_.push_back(std::move(p));
    });
    passes_.clear();
    VIEW_ALL();
    browse::setPassObserver(nullptr);
    EXPECT_EQ(g::ActionCode, g::action::None) << "the action code it had on entry";

    Station<data::LogRecord> reader(data::LOG_FILE);
    reader.file().get(int32_t{16});
    if (c.deleted) {
      EXPECT_EQ(rt::errorCode(), rt::err::RecordNotFound);
      EXPECT_EQ(lastPass().rows.at(static_cast<size_t>(lastPass().selected - 1)), 17);
    } else {
      ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
      EXPECT_EQ(reader.record.HOURS.get(), 9876);
      EXPECT_EQ(lastPass().selected, 3);
      EXPECT_EQ(lastPass().rows.at(2), 16);
      EXPECT_EQ(text(lastPass().screen, 8, 22, 5), "98.76");
    }
  }
}

// The copy key starts a new entry from the selected one: what the form shows is copied, but
// not the posted flag, which the form does not show and the receivables program sets once it
// has taken the entry over. A copy marked posted would never reach the receivables.
TEST_F(BrowseTest, ViewAllCopyKeyStartsTheNewEntryNotPosted) {
  const int32_t posted = addEntry(Jan1(), "PIN102", 525, "Reviewed site changes");
  data::LOG_FILE.get(posted);
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  data::LOG.POSTED.set("Y");
  data::LOG_FILE.put();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();

  keys("Ctrl-C Enter Enter \"01/02/92\" Ctrl-Enter Ctrl-Esc");
  g::ActionCode = g::action::None;
  VIEW_ALL();

  Station<data::LogRecord> reader(data::LOG_FILE);
  reader.file().get(posted + 1);
  ASSERT_EQ(rt::errorCode(), 0) << "the copy was added: " << rt::errorText();
  EXPECT_EQ(reader.record.PROJECT.str(), "PIN102") << "the shown fields are copied";
  EXPECT_EQ(reader.record.JOB.str(), "Reviewed site changes");
  EXPECT_EQ(reader.record.HOURS.get(), 525);
  EXPECT_EQ(reader.record.DATE.get(), Jan1() + 1);
  EXPECT_EQ(reader.record.POSTED.str(), "") << "a new entry has not been posted";
  reader.file().get(posted);
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  EXPECT_EQ(reader.record.POSTED.str(), "Y") << "the entry copied stays posted";
  EXPECT_EQ(term_->script().pending(), 0u);
}

}  // namespace
}  // namespace browsetest
