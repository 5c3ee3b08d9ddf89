// The record filter: a table that shows one client's entries only pages, marks its ends and
// locates within that client, however the other clients' entries lie between them.
#include <gtest/gtest.h>

#include "browse/view_all.h"
#include "runtime/base/clock.h"
#include "tests/browse/browse_fixture.h"

namespace browsetest {
namespace {

int32_t Jan1() { return rt::dayNumber(1992, 1, 1); }

bool clientA() { return data::LOG.CLIENT.view() == "A"; }

class FilterTest : public BrowseTest {
 protected:
  // Record n is on day n; odd records belong to client A, even ones to B; three more B
  // entries come before all of them.
  void SetUp() override {
    BrowseTest::SetUp();
    for (int i = 1; i <= 60; ++i) add(Jan1() + i, i % 2 == 1 ? "A" : "B");
    for (int i = 0; i < 3; ++i) add(Jan1() - 5 + i, "B");
  }
  void add(int32_t date, const char* client) {
    data::LOG_FILE.clear();
    data::LOG.DATE.set(date);
    data::LOG.CLIENT.set(client);
    data::LOG.PROJECT.set("P");
    data::LOG_FILE.add();
  }
  browse::Table table() {
    browse::Table t = browse::viewAllTable(&BrowseTest::scriptedForm);
    t.filter = clientA;
    return t;
  }
};

std::vector<int32_t> odd(int32_t from, int32_t to) {
  std::vector<int32_t> v;
  for (int32_t r = from; r <= to; r += 2) v.push_back(r);
  return v;
}

TEST_F(FilterTest, PagesAndMarksCoverOnlyTheClientsEntries) {
  struct Case {
    const char* id;
    const char* keys;
    std::vector<int32_t> rows;
    int selected;
    bool up, down;
  } cases[] = {
      {"first-page", "", odd(1, 37), 1, false, true},
      {"pgdn-to-end", "PgDn", odd(23, 59), 19, true, false},
      {"ctrl-pgdn-then-pgup", "Ctrl-PgDn PgUp", odd(1, 37), 1, false, true},
      {"pgup-on-first-page", "Ctrl-PgUp PgUp", odd(1, 37), 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    keys(c.keys);
    runTable(table());
    const Pass& p = lastPass();
    EXPECT_EQ(p.rows, c.rows);
    EXPECT_EQ(p.selected, c.selected);
    EXPECT_EQ(p.screen.at(6, 3).ch == rt::glyph::UpArrow, c.up) << "B entries come first, but not A's";
    EXPECT_EQ(p.screen.at(24, 3).ch == rt::glyph::DownArrow, c.down);
    EXPECT_EQ(p.first, 1);
    EXPECT_EQ(p.last, 59);
  }
}

TEST_F(FilterTest, OneRowMoveReadsPastOtherClients) {
  std::string down;
  for (int i = 0; i < 19; ++i) down += "Down ";
  keys(down);
  runTable(table());
  ASSERT_EQ(passes_.size(), 2u);
  EXPECT_EQ(passes_[1].rows, odd(3, 39));
  EXPECT_EQ(spent(0).reads, 2) << "the B entry in between, then the next A entry";
}

}  // namespace
}  // namespace browsetest
