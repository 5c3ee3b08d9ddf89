// The date locator of VIEW_ALL: where typing lands, and that every keystroke is taken once,
// with repositioning only when no key is waiting.
#include <gtest/gtest.h>

#include "runtime/base/clock.h"
#include "tests/browse/browse_fixture.h"

namespace browsetest {
namespace {

// A function, not a constant: the clock's tables are not ready during static initialisation.
int32_t Jan1() { return rt::dayNumber(1992, 1, 1); }

// Enough "no key waiting" answers for a whole reposition and page fill to run undisturbed.
std::string settle() {
  std::string s;
  for (int i = 0; i < 60; ++i) s += " Pause";
  return s + " ";
}

std::string typedOneByOne(std::string_view text) {
  std::string s;
  for (char c : text) s += std::string("\"") + c + "\"" + settle();
  return s;
}

TEST_F(BrowseTest, LocatorLandingRows) {
  addDays(40, Jan1());  // 01/01/92 .. 02/09/92, record n on day n
  struct Case {
    const char* id;
    std::string keys;
    int32_t record;  // record under the bar
    int row;
    int32_t topRecord;
  } cases[] = {
      {"date-on-row-3", "\"01/15/92\"", 15, 3, 13},
      {"second-entry-on-row-2", "\"01/02/92\"", 2, 2, 1},
      {"first-entry-on-row-1", "\"01/01/92\"", 1, 1, 1},
      {"before-the-first", "\"12/31/91\"", 1, 1, 1},
      {"near-the-end", "\"02/08/92\"", 39, 18, 22},
      {"after-the-last", "\"03/01/92\"", 40, 19, 22},
      {"backspace-to-empty",
       "\"01/15/92\"" + settle() + "Backspace Backspace Backspace Backspace Backspace Backspace Backspace Backspace", 1,
       1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    keys(c.keys);
    runViewAll();
    const Pass& p = lastPass();
    EXPECT_EQ(p.selected, c.row);
    ASSERT_FALSE(p.rows.empty());
    EXPECT_EQ(recordOnRow(p), c.record);
    EXPECT_EQ(p.rows.front(), c.topRecord);
    EXPECT_EQ(p.rows.size(), 19u);
  }
}

TEST_F(BrowseTest, LocatorTextAndCursor) {
  addDays(40, Jan1());
  keys("\"01/15/92\"");
  runViewAll();
  const Pass& p = lastPass();
  EXPECT_EQ(p.locator, "01/15/92");
  EXPECT_EQ(text(p.screen, 2, 67, 8), "01/15/92");
  EXPECT_EQ(text(p.screen, 8, 4, 8), "01/15/92") << "row 3 of the table is screen row 8";
  // While the table waits for the next key, the cursor stands after the typed text.
  const rt::Screen& waiting = term_->screens().back();
  EXPECT_TRUE(waiting.cursorVisible());
  EXPECT_EQ(waiting.cursorRow(), 2);
  EXPECT_EQ(waiting.cursorCol(), 67 + 8);
}

TEST_F(BrowseTest, TypeAheadIsRepositionedOnceAndNothingIsLost) {
  addDays(40, Jan1());
  keys("\"01/15/92\"");
  runViewAll();
  ASSERT_EQ(passes_.size(), 2u) << "eight keystrokes typed ahead make one locator run";
  const browse::Counters got = spent(0);
  EXPECT_EQ(got.repositions, 1);
  // The found record, then one page from two records before it.
  EXPECT_EQ(got.reads, 1 + 19);
  EXPECT_EQ(got.skipped, 3);
  EXPECT_EQ(lastPass().locator, "01/15/92");
}

TEST_F(BrowseTest, KeysTypedOneByOneAreEachAppliedOnce) {
  addDays(40, Jan1());
  keys(typedOneByOne("01/15/92"));
  runViewAll();
  ASSERT_EQ(passes_.size(), 9u);
  const std::string typed = "01/15/92";
  for (size_t i = 1; i <= 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(passes_[i].locator, typed.substr(0, i));
    EXPECT_EQ(spent(i - 1).repositions, 1);
  }
  EXPECT_EQ(recordOnRow(lastPass()), 15);
  EXPECT_EQ(lastPass().selected, 3);
}

TEST_F(BrowseTest, PageFillGivesWayToTheNextKeystroke) {
  addDays(40, Jan1());
  // "0" repositions; the fill sees no key for two rows, then the rest of the date arrives.
  keys("\"0\" Pause Pause Pause Pause Pause \"1/15/92\"");
  runViewAll();
  ASSERT_EQ(passes_.size(), 2u);
  const browse::Counters got = spent(0);
  EXPECT_EQ(got.repositions, 2);
  // First run: the found record and two rows before it gave way; second: record and page.
  EXPECT_EQ(got.reads, (1 + 2) + (1 + 19));
  EXPECT_EQ(lastPass().locator, "01/15/92");
  EXPECT_EQ(recordOnRow(lastPass()), 15);
  EXPECT_EQ(lastPass().rows.front(), 13);
}

// One Backspace takes one character off, whether it comes typed ahead or after the table has
// settled; the locator then finds the shorter text's date (a partly typed date is of this
// year, which the fixed clock makes 1992).
TEST_F(BrowseTest, OneBackspaceTakesOffOneCharacterAndLocatesAgain) {
  rt::setFixedClock(rt::dayNumber(1992, 3, 1), 0);
  addDays(40, Jan1());
  struct Case {
    const char* id;
    std::string keys;
  } cases[] = {
      {"typed-ahead", "\"01/25\" Backspace"},
      {"typed-later", "\"01/25\"" + settle() + "Backspace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    keys(c.keys);
    runViewAll();
    const Pass& p = lastPass();
    EXPECT_EQ(p.locator, "01/2");
    EXPECT_EQ(text(p.screen, 2, 67, 8), "01/2    ");
    EXPECT_EQ(recordOnRow(p), 2) << "01/02/92, not 01/25/92 nor 01/01/92";
    EXPECT_EQ(p.selected, 2);
    EXPECT_EQ(p.rows.front(), 1);
    const rt::Screen& waiting = term_->screens().back();
    EXPECT_EQ(waiting.cursorCol(), 67 + 4) << "the cursor after the remaining text";
  }
}

TEST_F(BrowseTest, NinthCharacterIsIgnored) {
  addDays(40, Jan1());
  struct Case {
    const char* id;
    std::string keys;
  } cases[] = {
      {"typed-ahead", "\"01/15/929\""},
      {"typed-later", "\"01/15/92\"" + settle() + "\"9\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    keys(c.keys);
    runViewAll();
    EXPECT_EQ(lastPass().locator, "01/15/92");
    EXPECT_EQ(text(lastPass().screen, 2, 67, 9), "01/15/92 ");
    EXPECT_EQ(recordOnRow(lastPass()), 15);
  }
}

TEST_F(BrowseTest, NavigationKeyBlanksTheLocator) {
  addDays(40, Jan1());
  struct Case {
    const char* id;
    const char* key;
  } cases[] = {{"pgdn", "PgDn"}, {"pgup", "PgUp"}, {"ctrl-pgup", "Ctrl-PgUp"}, {"ins", "Ins"}, {"tab", "Tab"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    keys("\"01/15/92\"" + settle() + c.key);
    runViewAll();
    EXPECT_EQ(lastPass().locator, "");
    EXPECT_EQ(text(lastPass().screen, 2, 67, 8), "        ");
  }
}

}  // namespace
}  // namespace browsetest

namespace browsetest {
namespace {

TEST_F(BrowseTest, NavigationKeyFollowedByTypingActsOnBoth) {
  addDays(40, Jan1());
  keys("PgDn \"0\"");  // the "0" is already waiting when PgDn is acted on
  runViewAll();
  ASSERT_EQ(passes_.size(), 3u);
  EXPECT_EQ(passes_[1].rows.front(), 20) << "PgDn moved the page";
  EXPECT_EQ(passes_[1].locator, "");
  EXPECT_EQ(passes_[2].locator, "0") << "the typed key went to the locator afterwards";
}

}  // namespace
}  // namespace browsetest
