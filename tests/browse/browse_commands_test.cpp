// The table field's commands through the form: add, change, delete, copy, repeat, a record
// another station deleted, the empty file, lookup mode and leaving.
#include <gtest/gtest.h>

#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "shell/globals.h"
#include "tests/browse/browse_fixture.h"

namespace browsetest {
namespace {

// A function, not a constant: the clock's tables are not ready during static initialisation.
int32_t Jan1() { return rt::dayNumber(1992, 1, 1); }

// PgDn puts record 20 on row 1 and four Downs reach record 24 on row 5. After the delete the page
// keeps its top row, the later entries move up one, and the bar stays on row 5, now on record 25.
TEST_F(BrowseTest, DeleteRedrawsThePageFromItsFirstRowWithTheBarOnTheSameRow) {
  addDays(40, Jan1());
  planForm({{FormStep::Delete, nullptr}});
  keys("PgDn Down Down Down Down Del");
  runViewAll();
  ASSERT_EQ(formCalls().size(), 1u);
  EXPECT_EQ(formCalls()[0].action, g::action::Delete);
  EXPECT_EQ(formCalls()[0].record.DATE.get(), Jan1() + 23) << "the selected entry, record 24";
  const Pass& p = lastPass();
  std::vector<int32_t> expected = {20, 21, 22, 23};
  // Four rows above the gap plus records 25 to 39 make the full 19 rows, so the row freed at the
  // bottom is refilled with record 39.
  for (int32_t r = 25; r <= 39; ++r) expected.push_back(r);
  EXPECT_EQ(p.rows, expected);
  EXPECT_EQ(p.selected, 5);
  EXPECT_EQ(p.last, 40);
  // Table row 1 is screen row 6, so table row 5 is screen row 10; record 25 is dated January 25.
  EXPECT_EQ(text(p.screen, 10, 4, 8), "01/25/92");
}

// After a write the table looks the record up again at its new place in date order and shows it
// with the two entries before it. An add dated January 20 sorts after record 20, which has the
// same date, giving 19, 20, 41. Record 1 has nothing before it, so it stays on row 1.
TEST_F(BrowseTest, ChangeAndAddReFindTheWrittenRecordOnRow3) {
  struct Case {
    const char* id;
    const char* keys;
    int16_t action;
    int32_t newDate;
    int32_t record;  // under the bar afterwards (0: the added record)
    std::vector<int32_t> top3;
  } cases[] = {
      // Record 10 moves to 01/25/92: after record 24, before record 25 (same date, higher number).
      {"change-date",
       "Down Down Down Down Down Down Down Down Down Enter",
       g::action::Change,
       Jan1() + 24,
       10,
       {23, 24, 10}},
      {"change-with-ctrl-enter", "Down Ctrl-Enter", g::action::Change, Jan1() + 10, 2, {9, 10, 2}},
      {"add", "Ins", g::action::Add, Jan1() + 19, 0, {19, 20, 41}},
      {"change-first-stays-on-row-1", "Enter", g::action::Change, Jan1(), 1, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Each case starts from a new file, because the expected rows are record numbers and these
    // must run from 1 to 40 again. The file is created, closed and then reopened shared before the
    // entries go in.
    data::LOG_FILE.close();
    std::filesystem::remove("LOG.DAT");
    data::LOG_FILE.create();
    data::LOG_FILE.close();
    data::LOG_FILE.share();
    addDays(40, Jan1());
    const int32_t date = c.newDate;
    // The date is captured by value because the plan is stored now and runs later, when the table
    // calls the form.
    planForm({{FormStep::Save, [date](data::LogRecord& r) {
                 r.DATE.set(date);
                 r.HOURS.set(725);
               }}});
    keys(c.keys);
    runViewAll();
    ASSERT_EQ(formCalls().size(), 1u);
    EXPECT_EQ(formCalls()[0].action, c.action);
    const Pass& p = lastPass();
    // Forty entries exist before the add, so the added one is record 41.
    const int32_t want = c.record != 0 ? c.record : 41;
    EXPECT_EQ(recordOnRow(p), want);
    ASSERT_GE(p.rows.size(), 3u);
    EXPECT_EQ(std::vector<int32_t>(p.rows.begin(), p.rows.begin() + 3), c.top3);
    // The hours are held in hundredths, so 725 shows as 7.25. The other entries have 100, so this
    // text proves that the bar's row shows the rewritten record.
    EXPECT_EQ(text(p.screen, 5 + p.selected, 22, 5), " 7.25");
    if (c.action == g::action::Add) { EXPECT_EQ(formCalls()[0].record.DATE.get(), 0) << "a cleared record"; }
  }
}

// The record under the bar disappears between being shown and being acted on. Whichever command
// follows, the table must report it, skip the form and start again from the first page.
TEST_F(BrowseTest, RecordDeletedByAnotherStation) {
  struct Case {
    const char* id;
    const char* key;
  } cases[] = {{"enter", "Enter"}, {"del", "Del"}, {"copy", "Ctrl-C"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    data::LOG_FILE.close();
    std::filesystem::remove("LOG.DAT");
    data::LOG_FILE.create();
    data::LOG_FILE.close();
    data::LOG_FILE.share();
    addDays(40, Jan1());
    planForm({});
    // PgDn and two Downs put the bar on record 22, the other station then deletes that record, and
    // the case's key acts on the stale row. The final Enter answers the message.
    keysWithStation(
        "PgDn Down Down",
        [] {
          Station<data::LogRecord> other(data::LOG_FILE);
          other.file().get(int32_t{22});
          // A failed ASSERT here leaves the lambda only; the test itself goes on and fails again
          // on its later checks.
          ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
          other.file().remove();
          ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        },
        std::string(c.key) + " Enter");
    runViewAll();
    EXPECT_TRUE(formCalls().empty()) << "the form is not called for a vanished record";
    // The pause showed the message while it waited for its key (the fifth key read).
    ASSERT_GE(term_->screens().size(), 5u);
    EXPECT_NE(text(term_->screens()[4], 25).find("Record was Deleted!"), std::string::npos)
        << rt::dumpScreen(term_->screens()[4]);
    const Pass& p = lastPass();
    std::vector<int32_t> expected;
    for (int32_t r = 1; r <= 19; ++r) expected.push_back(r);
    EXPECT_EQ(p.rows, expected) << "the first page";
    EXPECT_EQ(p.selected, 1);
  }
}

// The scripted Leave does not touch the action code, which is Add during the call, so finding None
// afterwards shows that the table put the caller's value back.
TEST_F(BrowseTest, EmptyFileOpensTheAddFormAndLeavingItReturns) {
  planForm({{FormStep::Leave, nullptr}});
  keys("");
  g::ActionCode = g::action::None;
  runViewAll();
  ASSERT_EQ(formCalls().size(), 1u);
  EXPECT_EQ(formCalls()[0].action, g::action::Add);
  EXPECT_EQ(term_->script().extraKeys(), 0) << "the table returned without waiting for a key";
  EXPECT_EQ(g::ActionCode, g::action::None);
}

// The saved entry is the file's first, so it gets record number 1 and appears on table row 1,
// screen row 6.
TEST_F(BrowseTest, EmptyFileAddedToShowsTheNewEntry) {
  planForm({{FormStep::Save, [](data::LogRecord& r) { r.DATE.set(Jan1() + 5); }}});
  keys("");
  runViewAll();
  ASSERT_EQ(formCalls().size(), 1u);
  ASSERT_FALSE(passes_.empty());
  EXPECT_EQ(lastPass().rows, std::vector<int32_t>{1});
  EXPECT_EQ(text(lastPass().screen, 6, 4, 8), "01/06/92");
}

// One entry is written before the file is closed, so the table has to tell a closed file from an
// empty one: an empty file would bring up the add form.
TEST_F(BrowseTest, AFileThatDidNotOpenIsReportedOnceAndTheTableLeaves) {
  addEntry(Jan1());
  data::LOG_FILE.close();
  planForm({{FormStep::Leave, nullptr}});
  keys("Enter");  // dismisses the warning
  g::ActionCode = g::action::None;
  runViewAll();
  EXPECT_TRUE(formCalls().empty()) << "no add form on a file that is not open";
  EXPECT_EQ(term_->script().pending(), 0u);
  EXPECT_EQ(term_->script().extraKeys(), 0) << "one warning, then the table returned";
  ASSERT_TRUE(std::filesystem::exists(dir_ / "ERROR.LOG"));
  EXPECT_EQ(std::filesystem::file_size(dir_ / "ERROR.LOG"), 70u) << "exactly one entry";
  EXPECT_EQ(g::ActionCode, g::action::None);
  data::LOG_FILE.share();
}

// Del runs the first plan and empties the table, which then waits. Enter is the key that brings up
// the add form, and the second plan leaves it. The last recorded pass is therefore the empty
// table.
TEST_F(BrowseTest, LastEntryDeletedWaitsForAKeyThenOffersTheAddForm) {
  addEntry(Jan1());
  planForm({{FormStep::Delete, nullptr}, {FormStep::Leave, nullptr}});
  keys("Del Enter");
  runViewAll();
  ASSERT_EQ(formCalls().size(), 2u);
  EXPECT_EQ(formCalls()[0].action, g::action::Delete);
  EXPECT_EQ(formCalls()[1].action, g::action::Add) << "the key after the delete opens the add form";
  EXPECT_TRUE(lastPass().rows.empty());
}

// Show as the incoming action code selects lookup mode. A pick is reported by None with the chosen
// record in the buffer; leaving without one keeps Show. In the first case the table opens on
// record 20, and Down then Enter picks record 21, dated Jan1() + 20.
TEST_F(BrowseTest, LookupModeOpensOnTheRecordAndEnterPicksIt) {
  addDays(40, Jan1());
  struct Case {
    const char* id;
    bool readFirst;  // the caller read the record (else only its key value is in the buffer)
    const char* keys;
    int16_t action;  // on return
    int32_t pickedDate;
  } cases[] = {
      {"pick-next-row", true, "Down Enter", g::action::None, Jan1() + 20},
      {"pick-by-key-value", false, "Enter", g::action::None, Jan1() + 9},
      {"leave-without-pick", true, "Esc Esc", g::action::Show, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    data::LOG_FILE.close();
    data::LOG_FILE.share();  // no record read yet: pointer() is 0
    if (c.readFirst) {
      data::LOG_FILE.get(int32_t{20});
      ASSERT_EQ(rt::errorCode(), 0);
    } else {
      data::LOG_FILE.clear();
      data::LOG.DATE.set(Jan1() + 9);
    }
    g::ActionCode = g::action::Show;
    keys(c.keys);
    runViewAll();
    // The first pass is the opening page, before a key has acted: the looked-up record is on row
    // 3, below the two entries that precede it.
    EXPECT_EQ(passes_[0].selected, 3);
    EXPECT_EQ(recordOnRow(passes_[0]), c.readFirst ? 20 : 10);
    EXPECT_EQ(g::ActionCode, c.action);
    // A pickedDate of 0 marks the case without a pick, where the buffer is not checked.
    if (c.pickedDate != 0) { EXPECT_EQ(data::LOG.DATE.get(), c.pickedDate); }
    EXPECT_TRUE(formCalls().empty());
  }
}

// The form is called for an add, yet its buffer already holds record 2. The copy keeps that date,
// so it becomes record 6 and sorts directly after record 2, on row 3.
TEST_F(BrowseTest, CopyKeyStartsTheAddFormFromTheSelectedRecord) {
  addDays(5, Jan1());
  planForm({{FormStep::Save, [](data::LogRecord& r) { r.JOB.set("copied"); }}});
  keys("Down Ctrl-C");
  runViewAll();
  ASSERT_EQ(formCalls().size(), 1u);
  EXPECT_EQ(formCalls()[0].action, g::action::Add);
  EXPECT_EQ(formCalls()[0].record.DATE.get(), Jan1() + 1);
  EXPECT_EQ(formCalls()[0].record.PROJECT.str(), "P2");
  EXPECT_EQ(formCalls()[0].pointer, 0) << "no record is current for an add";
  EXPECT_EQ(lastPass().rows, (std::vector<int32_t>{1, 2, 6, 3, 4, 5}));
  EXPECT_EQ(lastPass().selected, 3);
}

// A single key leads to three form calls: two saves, each followed by another add, and the Leave
// that ends the series. The zero dates show that nothing carries over from the entry just saved.
TEST_F(BrowseTest, RepeatKeyAddsUntilAFormIsLeftWithoutSaving) {
  addDays(3, Jan1());
  planForm({{FormStep::Save, [](data::LogRecord& r) { r.DATE.set(Jan1() + 10); }},
            {FormStep::Save, [](data::LogRecord& r) { r.DATE.set(Jan1() + 11); }},
            {FormStep::Leave, nullptr}});
  keys("Ctrl-M");
  runViewAll();
  ASSERT_EQ(formCalls().size(), 3u);
  for (const FormCall& f : formCalls()) {
    EXPECT_EQ(f.action, g::action::Add);
    EXPECT_EQ(f.record.DATE.get(), 0);
  }
  EXPECT_EQ(lastPass().rows, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(lastPass().selected, 5) << "the last record added";
}

// Change is used as the starting value because a table that merely reset the code to None would
// then fail. The cases write nothing, so they can share one file.
TEST_F(BrowseTest, LeavingRestoresTheActionCode) {
  addDays(3, Jan1());
  struct Case {
    const char* id;
    const char* keys;
  } cases[] = {
      {"esc-backs-out-through-field-2-and-1", "Esc"},
      {"ctrl-esc-at-once", "Ctrl-Esc"},
      {"shift-tab-stays", "Shift-Tab Esc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    planForm({});
    g::ActionCode = g::action::Change;
    keys(c.keys);
    runViewAll();
    EXPECT_EQ(g::ActionCode, g::action::Change);
    EXPECT_EQ(term_->script().extraKeys(), 0) << "left on the script's own keys";
  }
}

}  // namespace
}  // namespace browsetest

namespace browsetest {
namespace {

// Keeping record 2 on row 3 would give 2 + 1 + 10 = 13 rows. The page is filled backwards instead:
// records 23 to 30 take rows 1 to 8, record 2 is on row 9, and 31 to 40 follow.
TEST_F(BrowseTest, ChangeNearTheEndFillsFromTheEndWithTheBarOnTheRecord) {
  addDays(40, Jan1());
  // Record 2 moves to 01/31/92: only ten entries follow it, so the page is the last one.
  planForm({{FormStep::Save, [](data::LogRecord& r) { r.DATE.set(Jan1() + 30); }}});
  keys("Down Enter");
  runViewAll();
  const Pass& p = lastPass();
  ASSERT_EQ(p.rows.size(), 19u);
  EXPECT_EQ(p.rows.front(), 23);
  EXPECT_EQ(p.rows.back(), 40);
  EXPECT_EQ(recordOnRow(p), 2);
  EXPECT_EQ(p.selected, 9);
}

}  // namespace
}  // namespace browsetest
