// The viewer's keys on small reports: where each key puts the view, what the counters say and
// which message shows, and that leaving removes the index file.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "reports/viewer.h"
#include "runtime/term/keys.h"
#include "runtime/ui/keyboard.h"
#include "tests/reports/viewer_fixture.h"

namespace viewertest {
namespace {

class ViewerKeysTest : public ViewerTest {};

TEST_F(ViewerKeysTest, ThirtyLinePageDownShowsTheLastPageAndCtrlPgUpTheFirst) {
  writeReport(numberedLines(30));
  view("PgDn Ctrl-PgUp Esc");
  const rt::Screen& start = term_->screenAtKey(1);
  EXPECT_EQ(textRow(start, 1), "Line 1");
  EXPECT_EQ(textRow(start, 23), "Line 23");
  EXPECT_EQ(rows(start), "1-23");
  EXPECT_EQ(columns(start), "1-80");
  EXPECT_EQ(message(start), "");

  const rt::Screen& down = term_->screenAtKey(2);
  EXPECT_EQ(textRow(down, 1), "Line 8");
  EXPECT_EQ(textRow(down, 23), "Line 30");
  EXPECT_EQ(rows(down), "8-30");
  EXPECT_EQ(message(down), "*** End of Report ***");

  const rt::Screen& up = term_->screenAtKey(3);
  EXPECT_EQ(textRow(up, 1), "Line 1");
  EXPECT_EQ(rows(up), "1-23");
  EXPECT_EQ(message(up), "*** Start of Report ***");
}

TEST_F(ViewerKeysTest, EachKeyMovesTheViewAndSaysWhenAnEndIsReached) {
  struct Row {
    const char* id;
    int lines;
    const char* script;  // before the closing Esc
    const char* firstRow;
    const char* rowsField;
    const char* messageText;
  };
  const Row table[] = {
      {"down one line", 100, "Down", "Line 2", "2-24", ""},
      {"down then up", 100, "Down Down Up", "Line 2", "2-24", ""},
      {"up at the top", 100, "Up", "Line 1", "1-23", "*** Start of Report ***"},
      {"page down", 100, "PgDn", "Line 24", "24-46", ""},
      {"page down twice", 100, "PgDn PgDn", "Line 47", "47-69", ""},
      // The end is not known yet on the fourth: a last page of its own, then the last full one.
      {"page down into the unread end", 100, "PgDn PgDn PgDn PgDn", "Line 93", "93-100", ""},
      {"page down to the end", 100, "PgDn PgDn PgDn PgDn PgDn", "Line 78", "78-100", "*** End of Report ***"},
      {"page down once the end is known", 100, "Ctrl-PgDn Ctrl-PgUp PgDn PgDn PgDn PgDn", "Line 78", "78-100",
       "*** End of Report ***"},
      {"page up back", 100, "PgDn PgDn PgUp", "Line 24", "24-46", ""},
      {"page up near the top", 100, "Down Down PgUp", "Line 1", "1-23", "*** Start of Report ***"},
      {"page up at the top", 100, "PgUp", "Line 1", "1-23", "*** Start of Report ***"},
      {"ctrl-pgdn", 100, "Ctrl-PgDn", "Line 78", "78-100", "*** End of Report ***"},
      {"down at the end", 100, "Ctrl-PgDn Down", "Line 78", "78-100", "*** End of Report ***"},
      {"up from the end", 100, "Ctrl-PgDn Up", "Line 77", "77-99", ""},
      {"ctrl-pgup from the end", 100, "Ctrl-PgDn Ctrl-PgUp", "Line 1", "1-23", "*** Start of Report ***"},
      {"ctrl-pgup at the top", 100, "Ctrl-PgUp", "Line 1", "1-23", "*** Start of Report ***"},
      {"message lasts one key", 100, "Up Home", "Line 1", "1-23", ""},
      {"short report", 5, "", "Line 1", "1-5", ""},
      {"short report down", 5, "Down", "Line 1", "1-5", "*** End of Report ***"},
      {"short report page down", 5, "PgDn", "Line 1", "1-5", "*** End of Report ***"},
      {"short report ctrl-pgdn", 5, "Ctrl-PgDn", "Line 1", "1-5", "*** End of Report ***"},
      {"exactly a page", 23, "PgDn", "Line 1", "1-23", "*** End of Report ***"},
      {"a page and one", 24, "PgDn", "Line 2", "2-24", "*** End of Report ***"},
      {"other keys do nothing", 100, "\"x\" Enter Tab Del", "Line 1", "1-23", ""},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.id);
    writeReport(numberedLines(r.lines));
    view(std::string(r.script) + " Esc");
    const rt::Screen& s = beforeLeaving();
    EXPECT_EQ(textRow(s, 1), r.firstRow);
    EXPECT_EQ(rows(s), r.rowsField);
    EXPECT_EQ(message(s), r.messageText);
  }
}

TEST_F(ViewerKeysTest, ScrollingByOneLineKeepsEveryRowInStep) {
  writeReport(numberedLines(100));
  view("Down Down Down Up Esc");
  const rt::Screen& s = beforeLeaving();
  for (int n = 1; n <= 23; ++n) EXPECT_EQ(textRow(s, n), "Line " + std::to_string(n + 2)) << n;
}

TEST_F(ViewerKeysTest, WhateverTheMovesTheRowsShowTheLinesTheCountersName) {
  // Random moves over reports around a page long and far longer than the cache's reads:
  // after every key the text rows hold lines top to bottom of "Rows", and blanks below.
  const char* moves[] = {"Up",        "Down",     "PgUp",      "PgDn",          "Ctrl-PgUp",
                         "Ctrl-PgDn", "Up Up Up", "Down Down", "PgDn PgDn PgDn"};
  for (int lines : {5, 23, 24, 46, 100, 3000}) {
    SCOPED_TRACE(lines);
    writeReport(numberedLines(lines));
    std::mt19937 rng(static_cast<unsigned>(lines));
    std::string script;
    for (int i = 0; i < 300; ++i) script += std::string(moves[rng() % std::size(moves)]) + " ";
    view(script + "Esc");
    for (size_t k = 1; k <= term_->keysRead(); ++k) {
      const rt::Screen& s = term_->screenAtKey(k);
      const std::string field = rows(s);
      const int64_t top = std::stoll(field.substr(0, field.find('-')));
      const int64_t bottom = std::stoll(field.substr(field.find('-') + 1));
      ASSERT_TRUE(bottom == top + 22 || bottom == lines) << "key " << k << ": " << field;
      for (int n = 1; n <= 23; ++n) {
        const int64_t line = top + n - 1;
        ASSERT_EQ(textRow(s, n), line <= bottom ? "Line " + std::to_string(line) : "") << "key " << k << ", row " << n;
      }
    }
  }
}

TEST_F(ViewerKeysTest, AShortReportLeavesTheRestOfTheTextAreaBlank) {
  writeReport(numberedLines(30));
  view("PgDn PgUp Esc");
  // 5-line report after the 30-line one: rows 6 to 23 blank.
  writeReport(numberedLines(5));
  view("Esc");
  const rt::Screen& s = beforeLeaving();
  EXPECT_EQ(textRow(s, 5), "Line 5");
  for (int n = 6; n <= 23; ++n) EXPECT_EQ(textRow(s, n), "") << n;
}

TEST_F(ViewerKeysTest, EscAndCtrlEscLeaveAndTheIndexFileIsGone) {
  for (const char* leave : {"Esc", "Ctrl-Esc", "F2"}) {
    SCOPED_TRACE(leave);
    writeReport(numberedLines(100));
    size_t during = 0;
    keys(std::string("PgDn ") + leave);
    alsoBeforeKey(2, [&] { during = tempFiles(); });
    if (std::string(leave) == "F2") {
      // F2 acts as Ctrl-Esc through the extra keys of the run.
      rt::aliasKey(rt::key::F2, rt::key::CtrlEsc);
    }
    VIEW_(ReportName);
    EXPECT_EQ(during, 1u);                     // the index file while the report is shown
    EXPECT_EQ(tempFiles(), 0u);                // and none after
    EXPECT_EQ(term_->script().pending(), 0u);  // left on that key, not on the script's end
    EXPECT_EQ(term_->script().extraKeys(), 0);
  }
}

TEST_F(ViewerKeysTest, AFileThatCannotBeOpenedShowsNothing) {
  view("Esc", "NOSUCH.TXT");
  EXPECT_TRUE(term_->frames.empty());
  EXPECT_EQ(term_->keysRead(), 0u);
  EXPECT_EQ(tempFiles(), 0u);
}

}  // namespace
}  // namespace viewertest
