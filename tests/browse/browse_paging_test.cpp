// Paging through VIEW_ALL's settings: page contents, the bar, the scroll marks, and how many
// records each move reads.
#include <gtest/gtest.h>

#include "runtime/base/clock.h"
#include "runtime/term/screen.h"
#include "tests/browse/browse_fixture.h"

namespace browsetest {
namespace {

// A function, not a constant: the clock's tables are not ready during static initialisation.
int32_t Jan1() { return rt::dayNumber(1992, 1, 1); }

std::vector<int32_t> range(int32_t from, int32_t to) {
  std::vector<int32_t> v;
  for (int32_t i = from; i <= to; ++i) v.push_back(i);
  return v;
}

bool upMark(const Pass& p) { return p.screen.at(6, 3).ch == rt::glyph::UpArrow; }
bool downMark(const Pass& p) { return p.screen.at(24, 3).ch == rt::glyph::DownArrow; }

TEST_F(BrowseTest, ShortFileShowsAllRowsWithoutMarks) {
  addDays(5, Jan1());
  keys("PgDn PgUp");
  runViewAll();
  ASSERT_EQ(passes_.size(), 3u);
  const Pass& first = passes_[0];
  EXPECT_EQ(first.rows, range(1, 5));
  EXPECT_EQ(shownDates(first).front(), "01/01/92");
  EXPECT_EQ(shownDates(first).back(), "01/05/92");
  EXPECT_EQ(text(first.screen, 11, 4, 74), std::string(74, ' '));
  for (const Pass& p : passes_) {
    EXPECT_FALSE(upMark(p));
    EXPECT_FALSE(downMark(p));
    EXPECT_EQ(p.screen.at(6, 78).ch, ' ');
    EXPECT_EQ(p.screen.at(24, 78).ch, ' ');
  }
  EXPECT_EQ(passes_[1].selected, 5) << "PgDn puts the bar on the last record";
  EXPECT_EQ(passes_[1].rows, range(1, 5));
  EXPECT_EQ(passes_[2].selected, 1) << "PgUp puts the bar on the first record";
}

struct PagingCase {
  const char* id;
  const char* keys;
  int32_t firstRow;  // record on the top row after the keys
  int selected;
  bool up, down;
};

TEST_F(BrowseTest, PagingAtBothEnds) {
  addDays(40, Jan1());
  const PagingCase cases[] = {
      {"open", "", 1, 1, false, true},
      {"pgdn", "PgDn", 20, 1, true, true},
      {"pgdn-to-end", "PgDn PgDn", 22, 19, true, false},
      {"pgdn-on-last-page", "PgDn PgDn PgDn", 22, 19, true, false},
      {"ctrl-pgdn", "Ctrl-PgDn", 22, 19, true, false},
      {"pgup-from-end", "Ctrl-PgDn PgUp", 3, 19, true, true},
      {"pgup-to-start", "Ctrl-PgDn PgUp PgUp", 1, 1, false, true},
      {"pgup-on-first-page", "Down Down PgUp", 1, 1, false, true},
      {"ctrl-pgup", "PgDn Down Ctrl-PgUp", 1, 1, false, true},
  };
  for (const PagingCase& c : cases) {
    SCOPED_TRACE(c.id);
    keys(c.keys);
    runViewAll();
    const Pass& p = lastPass();
    ASSERT_EQ(p.rows.size(), 19u);
    EXPECT_EQ(p.rows.front(), c.firstRow);
    EXPECT_EQ(p.rows, range(c.firstRow, c.firstRow + 18));
    EXPECT_EQ(p.selected, c.selected);
    EXPECT_EQ(upMark(p), c.up);
    EXPECT_EQ(downMark(p), c.down);
    EXPECT_EQ(p.screen.at(6, 78).ch, p.screen.at(6, 3).ch);
    EXPECT_EQ(p.screen.at(6, 3).attr, 0x1B);
    EXPECT_EQ(p.first, 1);
    EXPECT_EQ(p.last, 40);
  }
}

TEST_F(BrowseTest, UpAndDownAtTheFileEndsChangeNothing) {
  addDays(40, Jan1());
  struct Case {
    const char* id;
    const char* setup;
    const char* key;
  } cases[] = {
      {"up-on-top-of-first-page", "", "Up"},
      {"down-on-bottom-of-last-page", "Ctrl-PgDn", "Down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    keys(std::string(c.setup) + " " + c.key);
    runViewAll();
    ASSERT_GE(passes_.size(), 2u);
    const Pass& before = passes_[passes_.size() - 2];
    const Pass& after = lastPass();
    EXPECT_EQ(after.rows, before.rows);
    EXPECT_EQ(after.selected, before.selected);
    EXPECT_EQ(spent(passes_.size() - 2).reads, 0);
    EXPECT_EQ(text(after.screen, 6, 1, 80), text(before.screen, 6, 1, 80));
  }
}

TEST_F(BrowseTest, OneRowMovesReadOneRecordAndScroll) {
  addDays(40, Jan1());
  std::string down18, up18;
  for (int i = 0; i < 18; ++i) down18 += "Down ", up18 += "Up ";
  keys(down18 + "Down " + up18 + "Up");
  runViewAll();
  ASSERT_EQ(passes_.size(), 3u);
  EXPECT_EQ(passes_[1].rows, range(2, 20));
  EXPECT_EQ(passes_[1].selected, 19);
  EXPECT_EQ(spent(0).reads, 1);
  EXPECT_EQ(spent(0).endLookups, 0);
  EXPECT_EQ(shownDates(passes_[1]).front(), "01/02/92");
  EXPECT_EQ(shownDates(passes_[1]).back(), "01/20/92");
  EXPECT_TRUE(upMark(passes_[1]));
  EXPECT_EQ(passes_[2].rows, range(1, 19));
  EXPECT_EQ(passes_[2].selected, 1);
  EXPECT_EQ(spent(1).reads, 1);
  EXPECT_EQ(shownDates(passes_[2]).front(), "01/01/92");
}

TEST_F(BrowseTest, RecordsReadPerCommand) {
  addDays(100, Jan1());
  struct Case {
    const char* id;
    const char* setup;
    const char* key;
    long reads, endLookups;
  } cases[] = {
      // A page move reads one page; nothing else.
      {"pgdn", "", "PgDn", 19, 0},
      {"pgup", "PgDn PgDn", "PgUp", 19, 0},
      // From an end: the page, then the other end's record (the page's own end is its row)
      // and the record read last.
      {"ctrl-pgdn", "", "Ctrl-PgDn", 19 + 2, 1},
      {"ctrl-pgup", "PgDn", "Ctrl-PgUp", 19 + 2, 1},
      {"down-at-bottom", "Ctrl-PgDn PgUp", "Down", 1, 0},
      {"up-at-top", "PgDn", "Up", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    keys(std::string(c.setup) + " " + c.key);
    runViewAll();
    ASSERT_GE(passes_.size(), 2u);
    const browse::Counters got = spent(passes_.size() - 2);
    EXPECT_EQ(got.reads, c.reads);
    EXPECT_EQ(got.endLookups, c.endLookups);
    // What the file itself read, not the engine's own bookkeeping of it.
    const size_t at = passes_.size() - 2;
    EXPECT_EQ(passes_[at + 1].fileReads - passes_[at].fileReads, c.reads) << "records read at the data layer";
  }
}

TEST_F(BrowseTest, ScreenOfTheProjectLog) {
  addDays(3, Jan1());
  keys("Ctrl-PgDn Ctrl-PgUp");
  runViewAll();
  const Pass& p = passes_[0];
  EXPECT_EQ(text(p.screen, 1, 35, 11), "PROJECT LOG");
  for (int c = 34; c <= 47; ++c) EXPECT_EQ(p.screen.at(1, c).attr, 0x0E) << c;
  EXPECT_EQ(p.screen.at(1, 1).attr, 0x70);
  EXPECT_EQ(text(p.screen, 2, 8, 8), "Project:");
  EXPECT_EQ(text(p.screen, 2, 17, 3), "ALL");
  EXPECT_EQ(p.screen.at(2, 17).attr, 0x9F);
  EXPECT_EQ(text(p.screen, 2, 33, 7), "Client:");
  EXPECT_EQ(p.screen.at(2, 41).attr, 0x9F);
  EXPECT_EQ(text(p.screen, 2, 55, 11), "Find Date :");
  EXPECT_EQ(text(p.screen, 4, 6, 33), "DATE  PRJ CODE  HOURS DESCRIPTION");
  EXPECT_EQ(p.screen.at(4, 2).attr, 0x0E);
  EXPECT_EQ(p.screen.at(4, 79).attr, 0x0E);
  EXPECT_EQ(text(p.screen, 25, 36, 11), "F10 TO EDIT");
  EXPECT_EQ(p.screen.at(25, 35).attr, 0x0E);
  EXPECT_EQ(p.screen.at(25, 47).attr, 0x0E);
  EXPECT_EQ(p.screen.at(24, 40).attr, 0x0C);
  // A row: date, project, hours, description in their columns.
  EXPECT_EQ(text(p.screen, 6, 4, 8), "01/01/92");
  EXPECT_EQ(text(p.screen, 6, 14, 6), "P1    ");
  EXPECT_EQ(text(p.screen, 6, 22, 5), " 1.00");
  EXPECT_EQ(text(p.screen, 6, 28, 4), "work");
  // The bar was on row 8 and has gone to row 6: the rows keep their own colours.
  const Pass& back = passes_[2];
  EXPECT_EQ(back.screen.at(8, 10).attr, 0x1F);
  EXPECT_EQ(back.screen.at(24, 10).attr, 0x0C);
  // While the accept waits, the bar is on the selected row.
  EXPECT_EQ(term_->screens().at(1).at(8, 4).attr, 0x70);
  EXPECT_EQ(term_->screens().at(1).at(8, 77).attr, 0x70);
}

TEST_F(BrowseTest, TheBarLeavingTheLightRedRowGivesItsColoursBack) {
  addDays(30, Jan1());
  keys("Ctrl-PgDn Up Up");
  runViewAll();
  // Screens as the keys were read: after Ctrl-PgDn the bar is on the bottom row (screen row
  // 24, painted light red on black); Up moves it within the same accept.
  const rt::Screen& onBottom = term_->screens().at(1);
  EXPECT_EQ(onBottom.at(24, 10).attr, 0x70) << "the bar on the bottom row";
  const rt::Screen& movedUp = term_->screens().at(2);
  EXPECT_EQ(movedUp.at(23, 10).attr, 0x70) << "the bar one row up";
  EXPECT_EQ(movedUp.at(24, 10).attr, 0x0C) << "the bottom row is light red again";
  EXPECT_EQ(movedUp.at(24, 1).attr, 0x0C);
}

}  // namespace
}  // namespace browsetest
