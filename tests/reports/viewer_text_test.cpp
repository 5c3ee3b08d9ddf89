// What the viewer makes of a report's bytes: blank runs, long lines, line ends, control
// characters, empty files; and moving sideways across wide lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reports/viewer_fixture.h"

namespace viewertest {
namespace {

class ViewerTextTest : public ViewerTest {};

TEST_F(ViewerTextTest, RunsOfBlankLinesShowAsTwoAndOnlyTheseAreCounted) {
  // Five blank lines (one of blanks only) between A and B, three between B and C, two
  // between C and D.
  writeReport("A\r\n\r\n\r\n   \r\n\r\n\r\nB\r\n\r\n\r\n\r\nC\r\n\r\n\r\nD\r\n");
  view("Esc");
  const rt::Screen& s = beforeLeaving();
  const std::vector<std::string> want = {"A", "", "", "B", "", "", "C", "", "", "D"};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(textRow(s, static_cast<int>(i) + 1), want[i]) << i;
  EXPECT_EQ(rows(s), "1-10");
}

TEST_F(ViewerTextTest, LineNumbersAfterACollapsedRunCountOnlyTheLinesShown) {
  std::string report = numberedLines(10);
  report += std::string(50, '\n');
  report += numberedLines(40, "After ");
  writeReport(report);
  // 10 lines, 2 blanks, 40 lines: 52 in all, so the last page starts at line 30.
  view("Ctrl-PgDn Esc");
  const rt::Screen& s = beforeLeaving();
  EXPECT_EQ(rows(s), "30-52");
  EXPECT_EQ(textRow(s, 23), "After 40");
  EXPECT_EQ(textRow(s, 1), "After 18");
}

TEST_F(ViewerTextTest, LinesLongerThan255AreSplitIntoFurtherLines) {
  std::string longLine;
  for (int i = 0; i < 600; ++i) longLine += static_cast<char>('a' + i % 26);
  writeReport("first\r\n" + longLine + "\r\nlast\r\n");
  view("Esc");
  const rt::Screen& s = beforeLeaving();
  EXPECT_EQ(textRow(s, 1), "first");
  EXPECT_EQ(textRow(s, 2), longLine.substr(0, 80));
  EXPECT_EQ(textRow(s, 3), longLine.substr(255, 80));
  EXPECT_EQ(textRow(s, 4), longLine.substr(510, 80));
  EXPECT_EQ(textRow(s, 5), "last");
  EXPECT_EQ(rows(s), "1-5");
}

TEST_F(ViewerTextTest, LineEndsAndTheLastLine) {
  struct Row {
    const char* id;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Row table[] = {
      {"cr lf", "one\r\ntwo\r\n", {"one", "two"}},
      {"lf alone", "one\ntwo\n", {"one", "two"}},
      {"no final line end", "one\r\ntwo", {"one", "two"}},
      {"no final line end after cr", "one\r\ntwo\r", {"one", "two"}},
      {"a final empty line is no line", "one\n", {"one"}},
      {"blank lines at the end", "one\n\n\n\n\n", {"one", "", ""}},
      {"one line, no line end", "alone", {"alone"}},
      {"exactly 255 then cr lf", std::string(255, 'x') + "\r\nnext\r\n", {std::string(80, 'x'), "next"}},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.id);
    writeReport(r.bytes);
    view("Esc");
    const rt::Screen& s = beforeLeaving();
    for (size_t i = 0; i < r.lines.size(); ++i) EXPECT_EQ(textRow(s, static_cast<int>(i) + 1), r.lines[i]) << i;
    EXPECT_EQ(rows(s), "1-" + std::to_string(r.lines.size()));
    EXPECT_EQ(textRow(s, static_cast<int>(r.lines.size()) + 1), "");
  }
}

TEST_F(ViewerTextTest, AnEmptyReportSaysSoAndLeaves) {
  writeReport("");
  view("Down PgDn Ctrl-PgDn End Esc");
  const rt::Screen& first = term_->screenAtKey(1);
  EXPECT_EQ(message(first), "*** Empty Report ***");
  EXPECT_EQ(rows(first), "0-0");
  for (int n = 1; n <= 23; ++n) EXPECT_EQ(textRow(first, n), "");
  EXPECT_EQ(message(term_->screenAtKey(2)), "*** End of Report ***");
  EXPECT_EQ(rows(beforeLeaving()), "0-0");
  EXPECT_EQ(columns(beforeLeaving()), "1-80");
  EXPECT_EQ(tempFiles(), 0u);
}

TEST_F(ViewerTextTest, ControlCharactersAndEveryOtherByteShowAsTheirScreenGlyphs) {
  std::string bytes;
  for (int b = 0; b < 256; ++b)
    if (b != '\n' && b != '\r') bytes += static_cast<char>(b);
  writeReport(bytes + "\r\nCR\rinside\r\n");
  view("Right Right Right Esc");
  const rt::Screen& s = term_->screenAtKey(1);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(s.at(2, 1 + i).ch, static_cast<uint8_t>(bytes[i])) << i;
  // A CR that is no line end is a character of the line.
  EXPECT_EQ(s.at(3, 3).ch, '\r');
  EXPECT_EQ(textRow(s, 2), "CR\u266Ainside");
  const rt::Screen& far = beforeLeaving();  // columns 31-110
  for (int i = 0; i < 80; ++i) EXPECT_EQ(far.at(2, 1 + i).ch, static_cast<uint8_t>(bytes[30 + i])) << i;
}

TEST_F(ViewerTextTest, MovingSideways) {
  std::string wide;
  for (int i = 1; i <= 255; ++i) wide += static_cast<char>('0' + i % 10);
  const std::string report = "short\r\n" + wide + "\r\n" + std::string(95, 'm') + "\r\n";
  struct Row {
    const char* id;
    const char* script;
    const char* columnsField;
    int firstColumn;  // of the wide line on text row 2
  };
  const Row table[] = {
      {"right", "Right", "11-90", 11},
      {"right twice", "Right Right", "21-100", 21},
      {"right then left", "Right Right Left", "11-90", 11},
      {"left at the side", "Left", "1-80", 1},
      {"home", "Right Right Home", "1-80", 1},
      {"right to the last column",
       "Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right "
       "Right",
       "181-260", 181},
      {"right stops there",
       "Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right "
       "Right Right Right",
       "181-260", 181},
      {"end shows the longest line's end", "End", "181-260", 181},
      {"home after end", "End Home", "1-80", 1},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.id);
    writeReport(report);
    view(std::string(r.script) + " Esc");
    const rt::Screen& s = beforeLeaving();
    EXPECT_EQ(columns(s), r.columnsField);
    const std::string shown = r.firstColumn <= 255 ? wide.substr(static_cast<size_t>(r.firstColumn - 1), 80) : "";
    EXPECT_EQ(textRow(s, 2), shown);
    EXPECT_EQ(textRow(s, 1), r.firstColumn == 1 ? "short" : "");
  }
}

TEST_F(ViewerTextTest, EndLooksOnlyAtTheLinesOnTheScreen) {
  // The wide line is below the first page: End takes the longest on screen (95 characters).
  writeReport(numberedLines(30) + std::string(95, 'm') + "  \r\n" + std::string(200, 'w') + "\r\n");
  view("End Down Down End Esc");
  EXPECT_EQ(columns(term_->screenAtKey(2)), "1-80");  // "Line 23" is the longest
  const rt::Screen& s = beforeLeaving();
  // Lines 3 to 25 now: the 200-character line is not among them, the 95 is not either.
  EXPECT_EQ(columns(s), "1-80");
  writeReport(std::string(95, 'm') + "   \r\nshort\r\n");
  view("End Esc");
  EXPECT_EQ(columns(beforeLeaving()), "21-100");  // 95 - 5 - 69; trailing blanks not counted
  EXPECT_EQ(textRow(beforeLeaving(), 1), std::string(75, 'm'));
}

}  // namespace
}  // namespace viewertest
