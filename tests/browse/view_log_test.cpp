// "TAG ENTRIES": its screen, the tags cleared on entry, every key of the table, and the page
// after the whole-file keys and the runs.
#include "browse/view_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/files.h"
#include "process/tag_set.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/files/work_claim.h"
#include "shell/globals.h"
#include "shell/progress.h"
#include "tests/browse/browse_fixture.h"

namespace browsetest {
namespace {

using tags::LogTable;
using tags::Mark;
namespace op = tags::op;

int32_t Jan1() { return rt::dayNumber(1992, 1, 1); }
constexpr uint8_t MarkChar = 0xFB;

class ViewLogTest : public BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    if (HasFatalFailure()) return;
    shell::ProgressCounter::setInterval(std::chrono::milliseconds(0));
    support::createShared(data::TF_FILE);
  }
  void TearDown() override {
    shell::ProgressCounter::setInterval(std::chrono::milliseconds(50));
    BrowseTest::TearDown();
  }
  void runViewLog() { runTable(browse::viewLogTable()); }
  // The tagged record numbers, asked of the tag set.
  static std::set<int32_t> tagged(int32_t upTo) {
    std::set<int32_t> out;
    for (int32_t r = 1; r <= upTo; ++r)
      if (!TAG_(op::IsTagged, LogTable, r).empty()) out.insert(r);
    return out;
  }
  // The rows (1-based) of a pass whose tag column shows the mark.
  static std::vector<int> markedRows(const rt::Screen& s) {
    std::vector<int> out;
    for (int row = 1; row <= 17; ++row)
      if (s.at(5 + row, 77).ch == MarkChar) out.push_back(row);
    return out;
  }
  static std::vector<int> markedRows(const Pass& p) { return markedRows(p.screen); }
  // The row (1-based) of the bar on a screen read while a key was read.
  static int barRow(const rt::Screen& s) {
    for (int row = 1; row <= 17; ++row)
      if (s.at(5 + row, 4).attr == 0x70) return row;
    return 0;
  }
  // Records left in LOG.DAT, by number.
  static std::set<int32_t> logRecords() {
    Station<data::LogRecord> other(data::LOG_FILE);
    std::set<int32_t> out;
    other.file().setPhysical();
    for (other.file().next(); rt::errorCode() == 0; other.file().next()) out.insert(other.file().pointer());
    return out;
  }
  static std::string status(int32_t record) {
    Station<data::LogRecord> other(data::LOG_FILE);
    other.file().get(record);
    return other.record.STATUS.str();
  }
  static std::vector<std::string> messageLines(const std::vector<rt::Screen>& frames, std::string_view prefix) {
    std::vector<std::string> out;
    for (const rt::Screen& f : frames) {
      std::string row = rt::clip(f.rowText(25));
      row = row.substr(std::min(row.size(), row.find_first_not_of(' ')));
      if (row.rfind(prefix, 0) == 0) out.push_back(row);
    }
    return out;
  }
};

TEST_F(ViewLogTest, TheScreenCellForCell) {
  addDays(3, Jan1());
  (void)TAG_(op::Tag, LogTable, 1);  // an earlier visit's tag: gone on entry
  keys("Ctrl-T Esc Esc");
  runViewLog();
  const rt::Screen& s = passes_.at(1).screen;  // after Ctrl-T on row 1
  EXPECT_EQ(text(s, 1, 35, 11), "TAG ENTRIES");
  for (int col = 34; col <= 47; ++col) EXPECT_EQ(s.at(1, col).attr, 0x0E) << col;
  EXPECT_EQ(s.at(1, 33).attr, 0x70);
  EXPECT_EQ(text(s, 2, 8, 8), "Project:");
  EXPECT_EQ(text(s, 2, 17, 3), "ALL");
  EXPECT_EQ(s.at(2, 17).attr, 0x9F);
  EXPECT_EQ(text(s, 2, 33, 7), "Client:");
  EXPECT_EQ(s.at(2, 41).attr, 0x9F);
  EXPECT_EQ(text(s, 2, 55, 11), "Find Date :");
  EXPECT_EQ(text(s, 4, 6, 33), "DATE  PRJ CODE  HOURS DESCRIPTION");
  for (int col = 2; col <= 79; ++col) EXPECT_EQ(s.at(4, col).attr, 0x0E) << col;
  // Row 1 is under the bar; rows 2 and 3 show the columns in their places.
  EXPECT_EQ(text(s, 7, 4, 8), "01/02/92");
  EXPECT_EQ(text(s, 7, 13, 6), "P2    ");
  EXPECT_EQ(text(s, 7, 21, 5), " 1.00");
  EXPECT_EQ(text(s, 7, 27, 4), "work");
  EXPECT_EQ(s.at(6, 77).ch, MarkChar) << "the tag Ctrl-T made";
  EXPECT_EQ(s.at(7, 77).ch, ' ') << "the earlier visit's tag was cleared";
  for (int row = 7; row <= 22; ++row) EXPECT_EQ(s.at(row, 77).attr, 0x1C) << row;
  const rt::Screen& reading = term_->screenAtKey(2);  // the bar is drawn while a key is read
  for (int col = 4; col <= 77; ++col) EXPECT_EQ(reading.at(6, col).attr, 0x70) << "bar " << col;
  EXPECT_EQ(reading.at(6, 78).attr, 0x1B);
  EXPECT_EQ(s.at(23, 4).attr, 0x1C);
  EXPECT_EQ(s.at(23, 5).ch, s.at(5, 5).ch) << "a separator like row 5";
  EXPECT_EQ(text(s, 24, 9, 64), "TAG RECORDS - PRESS CTRL-R TO MARK TO REPRINT - CTRL-D TO DELETE");
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(s.at(24, col).attr, 0x0C) << col;
  for (int col = 35; col <= 47; ++col) EXPECT_EQ(s.at(25, col).attr, 0x0E) << col;
  EXPECT_EQ(s.at(25, 34).attr, 0x70);
  EXPECT_EQ(s.at(25, 40).ch, s.at(25, 20).ch) << "the bottom line runs through";
  EXPECT_EQ(tagged(3), (std::set<int32_t>{1}));
}

TEST_F(ViewLogTest, OneEntryKeys) {
  struct Case {
    const char* id;
    const char* keys;
    std::set<int32_t> tagged;
  } cases[] = {
      {"ctrl-t", "Ctrl-T", {1}},
      {"ctrl-t twice", "Ctrl-T Ctrl-T", {1}},
      {"ctrl-u untagged", "Ctrl-U", {}},
      {"ctrl-t ctrl-u", "Ctrl-T Ctrl-U", {}},
      {"ctrl-f", "Down Ctrl-F", {2}},
      {"ctrl-f twice", "Ctrl-F Ctrl-F", {}},
      {"three rows", "Ctrl-T Down Down Ctrl-F Down Ctrl-T Up Ctrl-U", {1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (logRecords().empty()) addDays(5, Jan1());
    keys(std::string(c.keys) + " Esc Esc");
    runViewLog();
    EXPECT_EQ(tagged(5), c.tagged);
    std::vector<int> rows(c.tagged.begin(), c.tagged.end());
    EXPECT_EQ(markedRows(passes_.back()), rows) << "the marks on the screen";
    EXPECT_EQ(logRecords().size(), 5u);
  }
}

TEST_F(ViewLogTest, AMarkOnTheLastPageSurvivesARepaintFromThePageTable) {
  addDays(30, Jan1());
  keys("PgDn PgDn Ctrl-T PgDn Esc Esc");
  runViewLog();
  const Pass& after = passes_.at(4);
  ASSERT_FALSE(markedRows(after).empty());
  const int row = markedRows(after).front();
  EXPECT_EQ(markedRows(after), std::vector<int>{row});
  EXPECT_TRUE(!TAG_(op::IsTagged, LogTable, after.rows.at(static_cast<size_t>(row - 1))).empty());
}

TEST_F(ViewLogTest, TagAllToggleAllAndClearAll) {
  addDays(20, Jan1());
  keys("Alt-T Esc Esc");
  runViewLog();
  std::vector<std::string> want;
  for (int n = 1; n <= 20; ++n) want.push_back("Tagging All: " + std::to_string(n));
  EXPECT_EQ(messageLines(term_->frames, "Tagging All: "), want);
  EXPECT_EQ(tagged(20).size(), 20u);
  EXPECT_EQ(markedRows(term_->screenAtKey(2)).size(), 17u) << "every row shows the mark";

  // A mixed set inverted: rows 1 and 3 tagged, Alt-F leaves every other entry tagged.
  keys("Ctrl-T Down Down Ctrl-T Alt-F Esc Esc");
  runViewLog();
  std::set<int32_t> want2;
  for (int32_t r = 1; r <= 20; ++r)
    if (r != 1 && r != 3) want2.insert(r);
  EXPECT_EQ(tagged(20), want2);
  EXPECT_EQ(messageLines(term_->frames, "Toggling Tags: ").back(), "Toggling Tags: 20");
  const rt::Screen& afterToggle = term_->screenAtKey(6);
  EXPECT_EQ(barRow(afterToggle), 3) << "the bar stays where it was";
  std::vector<int> rows;
  for (int row = 1; row <= 17; ++row)
    if (row != 1 && row != 3) rows.push_back(row);
  EXPECT_EQ(markedRows(afterToggle), rows);

  keys("Alt-T Alt-U Esc Esc");
  runViewLog();
  EXPECT_TRUE(tagged(20).empty());
  EXPECT_EQ(markedRows(term_->screenAtKey(2)).size(), 17u);
  EXPECT_TRUE(markedRows(term_->screenAtKey(3)).empty());
  EXPECT_EQ(messageLines(term_->frames, "Clearing Tags: ").back(), "Clearing Tags: 20");
}

TEST_F(ViewLogTest, CtrlDDeletesExactlyTheTaggedEntriesAndTheirTags) {
  addDays(40, Jan1());
  // Tags on row 1 of the first page and on two rows of the second.
  const std::string script = "Ctrl-T PgDn Up Up Up Ctrl-T Down Down Ctrl-T Ctrl-D Esc Esc";
  keys(script);
  std::set<int32_t> chosen;
  alsoBeforeKey(10, [&] { chosen = tagged(40); });
  runViewLog();
  ASSERT_EQ(chosen.size(), 3u);
  std::set<int32_t> left;
  for (int32_t r = 1; r <= 40; ++r)
    if (!chosen.count(r)) left.insert(r);
  EXPECT_EQ(logRecords(), left);
  EXPECT_TRUE(tagged(40).empty()) << "a deleted entry's tag goes with it";
  const rt::Screen& before = term_->screenAtKey(10);
  const rt::Screen& after = term_->screenAtKey(11);
  // Rebuilt from its former first row (P<n> is record n), or the next one left when it went.
  int32_t first = std::stoi(text(before, 6, 14, 5));
  while (chosen.count(first)) ++first;
  EXPECT_EQ(text(after, 6, 13, 6), "P" + std::to_string(first) + std::string(5 - std::to_string(first).size(), ' '));
  EXPECT_EQ(barRow(after), barRow(before));
  EXPECT_TRUE(markedRows(after).empty());
  EXPECT_FALSE(std::filesystem::exists("ERROR.LOG"));

  // The lowest deleted number goes to the next entry: it is not born tagged.
  EXPECT_EQ(addEntry(Jan1() + 50), *chosen.begin());
  EXPECT_EQ(TAG_(op::IsTagged, LogTable, *chosen.begin()), "");
}

TEST_F(ViewLogTest, TagAllThenCtrlDEmptiesTheLogAndCtrlDAgainFindsNothingToDo) {
  addDays(25, Jan1());
  keys("Alt-T Ctrl-D Ctrl-D Ctrl-R Esc Esc");
  runViewLog();
  EXPECT_TRUE(logRecords().empty());
  EXPECT_TRUE(tagged(25).empty());
  EXPECT_EQ(text(term_->screenAtKey(3), 6, 4, 8), "        ") << "the empty page";
  EXPECT_FALSE(std::filesystem::exists("ERROR.LOG")) << "an empty page is no error";
}

TEST_F(ViewLogTest, CtrlDWithoutTagsDeletesNothing) {
  addDays(5, Jan1());
  keys("Ctrl-D Esc Esc");
  runViewLog();
  EXPECT_EQ(logRecords().size(), 5u);
}

TEST_F(ViewLogTest, CtrlRMarksExactlyTheTaggedEntriesToPrintAndKeepsTheTags) {
  addDays(6, Jan1());
  keys("Down Ctrl-T Down Down Ctrl-T Ctrl-R Esc Esc");
  runViewLog();
  for (int32_t r = 1; r <= 6; ++r) EXPECT_EQ(status(r), (r == 2 || r == 4) ? "N" : "Y") << r;
  EXPECT_EQ(tagged(6), (std::set<int32_t>{2, 4}));
  EXPECT_EQ(markedRows(term_->screenAtKey(7)), (std::vector<int>{2, 4}));
  EXPECT_EQ(barRow(term_->screenAtKey(7)), 4);
}

// The tags are one set for every station: while another station is in the table, this one is
// told so and its visit neither clears the other's tags nor tags anything; once the other
// has left, the table opens as usual.
TEST_F(ViewLogTest, OneStationAtATimeTags) {
  addDays(3, Jan1());
  (void)TAG_(op::Tag, LogTable, 2);  // the other station's choice
  auto other = std::make_unique<rt::WorkClaim>();
  ASSERT_TRUE(other->take(data::TF_FILE, "tags", "Tags In Use"));

  keys("Enter");  // dismisses the notice
  VIEW_LOG();
  EXPECT_EQ(term_->script().pending(), 0u);
  EXPECT_EQ(term_->script().extraKeys(), 0) << "one warning, then back";
  bool warned = false;
  for (const rt::Screen& f : term_->frames) {
    for (int row = 1; row <= 25; ++row)
      warned = warned || f.rowText(row).find("Another Station Is Tagging Entries") != std::string::npos;
    EXPECT_EQ(f.dump().find("An unexpected error"), std::string::npos) << "a refusal is no unexpected error";
  }
  EXPECT_TRUE(warned) << "the notice says why";
  EXPECT_EQ(term_->beeps(), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ERROR.LOG")) << "nothing to log";
  EXPECT_EQ(rt::errorCode(), rt::err::None);
  EXPECT_EQ(tagged(3), (std::set<int32_t>{2})) << "the other station's tags are left alone";

  other.reset();  // the other station leaves the table
  keys("Ctrl-T Ctrl-D Esc Esc");
  VIEW_LOG();
  EXPECT_EQ(logRecords(), (std::set<int32_t>{2, 3})) << "the earlier tags cleared on entry, row 1 deleted";
}

TEST_F(ViewLogTest, TheEngineKeysAreRefused) {
  addDays(3, Jan1());
  struct Case {
    const char* key;
    const char* message;
  } cases[] = {
      {"Ins", "You may not add records!"},
      {"Del", "You may not delete records!"},
      {"Ctrl-C", "You may not add records!"},
      {"Ctrl-M", "You may not add records!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    keys(std::string(c.key) + " Esc Esc");
    runViewLog();
    EXPECT_EQ(term_->beeps(), 1);
    EXPECT_EQ(g::FormMessage.view(), rt::clip(rt::centre(c.message, 30)));
    EXPECT_EQ(logRecords().size(), 3u);
  }
  // Enter reads the entry and does nothing else.
  keys("Enter Ctrl-Enter Esc Esc");
  runViewLog();
  EXPECT_EQ(term_->beeps(), 0);
  EXPECT_EQ(passes_.size(), 3u) << "one pass a key, the table kept";
}

}  // namespace
}  // namespace browsetest
