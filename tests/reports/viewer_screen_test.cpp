// The viewer's screen and help window, cell for cell.
#include "reports/viewer_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/term/screen.h"
#include "runtime/ui/window.h"
#include "tests/reports/viewer_fixture.h"

namespace viewertest {
namespace {

class ViewerScreenTest : public ViewerTest {};

TEST_F(ViewerScreenTest, TheScreenIsTheTextAreaBetweenTwoGreyLines) {
  writeReport(numberedLines(40));
  view("Esc");
  const rt::Screen& s = beforeLeaving();
  for (int c = 1; c <= 80; ++c) {
    EXPECT_EQ(s.at(1, c).attr, 0x70) << "row 1 col " << c;
    EXPECT_EQ(s.at(25, c).attr, 0x70) << "row 25 col " << c;
    for (int r = 2; r <= 24; ++r) ASSERT_EQ(s.at(r, c).attr, 0x17) << "row " << r << " col " << c;
  }
  struct Item {
    int col;
    const char* text;
  };
  const Item bottom[] = {{2, "Rows"}, {7, "1-23"},   {20, "Columns"}, {28, "1-80"}, {56, "-Move"},
                         {63, "Esc"}, {66, "-Exit"}, {73, "F1"},      {75, "-Help"}};
  for (const Item& i : bottom) {
    const std::string want = i.text;
    EXPECT_EQ(text(s, 25, i.col, static_cast<int>(want.size())), want) << "col " << i.col;
  }
  // The three arrow signs, as the code page has them.
  EXPECT_EQ(s.at(25, 53).ch, 27);
  EXPECT_EQ(s.at(25, 54).ch, 18);
  EXPECT_EQ(s.at(25, 55).ch, 26);
  EXPECT_EQ(row(s, 25),
            " Rows 1-23         Columns 1-80                     \u2190\u2195\u2192-Move  Esc-Exit  F1-Help");
  EXPECT_EQ(row(s, 1), "");
  EXPECT_EQ(textRow(s, 1), "Line 1");
  EXPECT_FALSE(s.cursorVisible());
}

TEST_F(ViewerScreenTest, TheScreenCoversWhatWasThereAndGivesItBack) {
  writeReport(numberedLines(3));
  patternScreen();
  // A copy, taken after the pattern is drawn and before the viewer runs; a reference would follow
  // the live screen and compare it with itself.
  const rt::Screen before = rt::screen();
  view("Esc");
  // Text row 4 lies below the three-line report, so a blank there shows that the viewer hid the
  // pattern instead of drawing over parts of it.
  EXPECT_EQ(textRow(beforeLeaving(), 4), "");
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(rt::screen().at(r, c), before.at(r, c)) << r << "," << c;
}

TEST_F(ViewerScreenTest, F1ShowsTheHelpWindowUntilAKeyIsPressed) {
  writeReport(numberedLines(40));
  view("F1 Down Esc");
  const rt::Screen& h = term_->screenAtKey(2);  // the help window waits for this key
  // 20 x 48 from row 3, column 17: a double frame, black on cyan.
  EXPECT_EQ(h.at(3, 17).ch, 0xC9);
  EXPECT_EQ(h.at(3, 64).ch, 0xBB);
  EXPECT_EQ(h.at(22, 17).ch, 0xC8);
  EXPECT_EQ(h.at(22, 64).ch, 0xBC);
  EXPECT_EQ(h.at(3, 17).attr, 0x30);
  EXPECT_EQ(text(h, 3, 38, 6), " Help ");
  struct Row {
    int row;
    const char* key;
    const char* description;
  };
  // Row numbers count from the window's top frame line as 1. Rows 13 and 16 are left out of the
  // table because they hold no key.
  const Row rows[] = {
      {3, "Up    (\u2191)", "Move up one Line"},
      {4, "Down  (\u2193)", "Move down one line"},
      {5, "Right (\u2192)", "Move 10 spaces to the right"},
      {6, "Left  (\u2190)", "Move 10 spaces to the left"},
      {7, "PgUp", "Move up one screen"},
      {8, "PgDn", "Move down one screen"},
      {9, "Home", "Move to left side of report"},
      {10, "End", "Move to right side of report"},
      {11, "^PgUp", "Move to top of report"},
      {12, "^PgDn", "Move to bottom of report"},
      {14, "^S", "Search"},
      {15, "^N", "Next occurance (Search again)"},
      {17, "Esc", "Exit"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.description);
    // Window row 1 is screen row 3, so "Up" in row 3 is looked for on screen row 5. Columns work
    // alike: window column c is screen column 16 + c.
    const int screenRow = 3 + r.row - 1;
    const bool ctrl = r.key[0] == '^';
    // Entries with a caret start one column further left, so that "PgUp" begins in screen column
    // 21 both with and without it. Ten columns from there end before the dividing line in window
    // column 15.
    EXPECT_EQ(trimmed(text(h, screenRow, 16 + (ctrl ? 4 : 5), 10)), r.key);
    EXPECT_EQ(trimmed(text(h, screenRow, 16 + 17, 30)), r.description);
    EXPECT_EQ(h.at(screenRow, 16 + (ctrl ? 4 : 5)).attr, 0x3F);  // key names in white
    EXPECT_EQ(h.at(screenRow, 16 + 17).attr, 0x30);
    EXPECT_EQ(h.at(screenRow, 16 + 15).ch, 0xB3);  // the dividing line
  }
  EXPECT_EQ(text(h, 3 + 18, 16 + 11, 29), "^ means press with [Ctrl] key");
  // The footnote starts in window column 11, which puts "[" in 30, "Ctrl" in 31 to 34 and "]" in
  // 35: the name is white, its brackets stay black.
  EXPECT_EQ(h.at(21, 16 + 31).attr, 0x3F);
  EXPECT_EQ(h.at(21, 16 + 30).attr, 0x30);
  EXPECT_EQ(h.at(21, 16 + 35).attr, 0x30);
  // Its shadow: two columns on the right from row 2, one row below from column 3.
  EXPECT_EQ(h.at(4, 65).attr, 0x08);
  EXPECT_EQ(h.at(4, 66).attr, 0x08);
  EXPECT_EQ(h.at(23, 19).attr, 0x08);
  EXPECT_EQ(h.at(23, 17).attr, 0x17);  // the free corner shows the text area
  EXPECT_EQ(h.at(3, 65).attr, 0x17);

  // The key that closes the help window is only that: Down did not move the view.
  const rt::Screen& after = term_->screenAtKey(3);
  EXPECT_EQ(textRow(after, 1), "Line 1");
  EXPECT_EQ(after.at(3, 17).attr, 0x17);
}

TEST_F(ViewerScreenTest, LargeLineNumbersAreNeverCutAndPushTheColumnsOn) {
  struct Row {
    int64_t top, bottom;
    const char* bottomLine;  // columns 1 to 52
  };
  const Row table[] = {
      {1, 23, " Rows 1-23         Columns 181-260"},
      {99, 121, " Rows 99-121       Columns 181-260"},
      {99978, 100000, " Rows 99978-100000  Columns 181-260"},
      {2137912, 2137934, " Rows 2137912-2137934  Columns 181-260"},
      {99999978, 100000000, " Rows 99999978-100000000  Columns 181-260"},
  };
  // Each after the widest and after the narrowest: what an earlier text left is painted over.
  for (const Row& before : {table[0], table[4]}) {
    for (const Row& r : table) {
      SCOPED_TRACE(std::string(before.bottomLine) + " then " + r.bottomLine);
      keys("");
      rt::Window w(viewer::viewerLayout());
      viewer::showCounters(w, before.top, before.bottom, 1);
      viewer::showCounters(w, r.top, r.bottom, 181);
      std::string expected = r.bottomLine;
      expected.resize(52, ' ');
      EXPECT_EQ(text(rt::screen(), 25, 1, 52), expected);
      EXPECT_EQ(text(rt::screen(), 25, 53, 28), "\u2190\u2195\u2192-Move  Esc-Exit  F1-Help ") << "the hints stay";
    }
  }
}

TEST_F(ViewerScreenTest, TheCountersOfAReportOfMillionsOfLinesReadWholeAtBothEnds) {
  std::string report;
  report.reserve(2137934 * 3);
  for (int i = 0; i < 2137934; ++i) report += "x\r\n";
  writeReport(report);
  report.clear();
  // The read to the end polls the keyboard: no key is waiting then, so that the end is
  // shown before Ctrl-PgUp is read.
  std::string pauses;
  for (int i = 0; i < 500; ++i) pauses += " Pause";
  view("Ctrl-PgDn" + pauses + " Ctrl-PgUp Esc");
  bool atTheEnd = false;
  for (const rt::Screen& f : term_->frames)
    atTheEnd = atTheEnd || text(f, 25, 1, 40) == " Rows 2137912-2137934  Columns 1-80     ";
  EXPECT_TRUE(atTheEnd);
  EXPECT_EQ(text(term_->last(), 25, 1, 40), " Rows 1-23         Columns 1-80         ");
}

}  // namespace
}  // namespace viewertest
