// A key range: a table over one client's entries on a key that starts with the client pages,
// marks its ends and re-finds within that client, and reads in proportion to the page however
// many entries of other clients lie before and after it in the key.
#include <gtest/gtest.h>

#include "browse/view_all.h"
#include "runtime/base/clock.h"
#include "tests/browse/browse_fixture.h"

namespace browsetest {
namespace {

int32_t Jan1() { return rt::dayNumber(1992, 1, 1); }
constexpr int ClientEntries = 30;
constexpr int OtherEntries = 400;  // of each of the two other clients

class RangeTest : public BrowseTest {
 protected:
  // Client A has entries 1..30 with record numbers 2, 5, 8, ... (3i - 1), one a day; client
  // "0" (before A in the key) and B (after it) have one entry on each of those days and
  // many more on later days.
  void SetUp() override {
    BrowseTest::SetUp();
    data::LOG_FILE.stream();
    for (int i = 1; i <= ClientEntries; ++i) {
      add(Jan1() + i, "0");
      add(Jan1() + i, "A");
      add(Jan1() + i, "B");
    }
    for (int i = 0; i < OtherEntries; ++i) {
      add(Jan1() + 100 + i, "0");
      add(Jan1() + 100 + i, "B");
    }
    data::LOG_FILE.flush();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  }
  static void add(int32_t date, const char* client) {
    data::LOG_FILE.clear();
    data::LOG.DATE.set(date);
    data::LOG.CLIENT.set(client);
    data::LOG.PROJECT.set("P");
    data::LOG_FILE.add();
  }
  static browse::Table table() {
    browse::Table t = browse::viewAllTable(&BrowseTest::scriptedForm);
    t.key = data::LOG_CLIENT_KEY;
    t.locator = {};
    t.range = {1, [] { data::LOG.CLIENT.set("A"); }};
    return t;
  }
};

// Client A's entries from..to (1-based), as record numbers.
std::vector<int32_t> entriesOfA(int from, int to) {
  std::vector<int32_t> v;
  for (int i = from; i <= to; ++i) v.push_back(3 * i - 1);
  return v;
}

std::string repeat(const char* key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(key) + " ";
  return s;
}

TEST_F(RangeTest, PagesAndMarksCoverOnlyTheRange) {
  struct Case {
    const char* id;
    std::string keys;
    std::vector<int32_t> rows;
    int selected;
    bool up, down;
  } cases[] = {
      {"first-page", "", entriesOfA(1, 19), 1, false, true},
      {"pgdn-to-end", "PgDn", entriesOfA(12, 30), 19, true, false},
      {"pgdn-on-last-page", "PgDn PgDn", entriesOfA(12, 30), 19, true, false},
      {"ctrl-pgdn", "Ctrl-PgDn", entriesOfA(12, 30), 19, true, false},
      {"ctrl-pgdn-then-pgup", "Ctrl-PgDn PgUp", entriesOfA(1, 19), 1, false, true},
      {"down-scrolls-one", repeat("Down", 19), entriesOfA(2, 20), 19, true, true},
      {"up-at-the-start", "Up", entriesOfA(1, 19), 1, false, true},
      {"down-at-the-end", "Ctrl-PgDn Down", entriesOfA(12, 30), 19, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    keys(c.keys);
    runTable(table());
    const Pass& p = lastPass();
    EXPECT_EQ(p.rows, c.rows);
    EXPECT_EQ(p.selected, c.selected);
    EXPECT_EQ(p.screen.at(6, 3).ch == rt::glyph::UpArrow, c.up) << "client 0 comes first, but not A's";
    EXPECT_EQ(p.screen.at(24, 3).ch == rt::glyph::DownArrow, c.down) << "B comes after, but not A's";
    EXPECT_EQ(p.first, 2);
    EXPECT_EQ(p.last, 3 * ClientEntries - 1);
  }
}

TEST_F(RangeTest, EveryMoveReadsInProportionToThePage) {
  keys("PgDn PgUp Ctrl-PgDn Ctrl-PgUp Down Up Ctrl-PgDn");
  runTable(table());
  ASSERT_GE(passes_.size(), 6u);
  // The first page and the ends: a page, one read past the range, the two ends.
  EXPECT_LE(passes_[0].counters.reads, 19 + 1 + 2 + 2 + 1);
  for (size_t i = 0; i + 1 < passes_.size(); ++i) {
    SCOPED_TRACE("command " + std::to_string(i + 1));
    const browse::Counters c = spent(i);
    EXPECT_LE(c.reads, 19 + 1 + 2 + 2 + 1) << "never the other clients' " << 2 * OtherEntries << " entries";
    EXPECT_EQ(c.skipped, 0);
  }
}

TEST_F(RangeTest, AReFoundEntryComesBackOnTheTargetRowWithinTheRange) {
  // Enter on row 5 (A's entry 5), saved unchanged in its key: the page starts two of A's
  // entries before it, whatever other clients' entries lie before it in the file.
  planForm({{FormStep::Save, [](data::LogRecord& r) { r.JOB.set("changed"); }}});
  keys("Down Down Down Down Enter");
  runTable(table());
  EXPECT_EQ(lastPass().rows, entriesOfA(3, 21));
  EXPECT_EQ(lastPass().selected, 3);
  // The selected entry, the re-found one and three before it, the page, the two ends.
  EXPECT_LE(spent(passes_.size() - 2).reads, 1 + 1 + 3 + 20 + 3) << "never the other clients' entries";
}

TEST_F(RangeTest, AnEntryGivenToAnotherClientLeavesThePage) {
  planForm({{FormStep::Save, [](data::LogRecord& r) { r.CLIENT.set("B"); }}});
  keys("Down Down Down Down Enter");
  runTable(table());
  std::vector<int32_t> expected = entriesOfA(3, 4);
  for (int32_t r : entriesOfA(6, 22)) expected.push_back(r);
  EXPECT_EQ(lastPass().rows, expected);
  EXPECT_EQ(lastPass().last, 3 * ClientEntries - 1);
}

TEST_F(RangeTest, AnEmptyRangeShowsNoRecords) {
  keys("");
  browse::Table t = table();
  t.canAdd = false;
  t.range = {1, [] { data::LOG.CLIENT.set("NONE"); }};
  runTable(t);
  EXPECT_NE(term_->screens().back().dump().find("No Records Available!"), std::string::npos);
}

}  // namespace
}  // namespace browsetest
