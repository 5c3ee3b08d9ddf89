// Long reads: the screen says what is going on, and keys typed meanwhile are kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "reports/viewer.h"
#include "tests/reports/viewer_fixture.h"
#include "tests/support/scratch_dir.h"

namespace viewertest {
namespace {

class ViewerLongReadTest : public ViewerTest {};

// About 8 MB: a read to its end takes several buffers.
std::string bigReport() { return numberedLines(400000, "A line of a big report, number "); }

TEST_F(ViewerLongReadTest, KeysTypedDuringAReadToTheEndAreNotLost) {
  writeReport(bigReport());
  view("Ctrl-PgDn Ctrl-PgUp Down Esc");
  bool readingShown = false;
  for (const rt::Screen& f : term_->frames)
    if (message(f) == "*** Reading Lines ***") readingShown = true;
  EXPECT_TRUE(readingShown);
  // Ctrl-PgUp and Down came in while the lines were read, and both acted.
  const rt::Screen& last = term_->last();
  EXPECT_EQ(textRow(last, 1), "A line of a big report, number 2");
  EXPECT_EQ(rows(last), "2-24");
  EXPECT_EQ(term_->script().extraKeys(), 0);
  EXPECT_EQ(tempFiles(), 0u);
}

TEST_F(ViewerLongReadTest, SearchingShowsItselfAndKeepsKeysToo) {
  writeReport(bigReport() + "the one marker\r\n");
  view("Ctrl-S \"marker\" Enter Up Esc");
  bool searchingShown = false;
  for (const rt::Screen& f : term_->frames)
    if (message(f) == "*** Searching ***") searchingShown = true;
  EXPECT_TRUE(searchingShown);
  const rt::Screen& last = term_->last();
  // Found on the last line before the end was seen: that line on top, then Up.
  EXPECT_EQ(rows(last), "400000-400001");
  EXPECT_EQ(textRow(last, 1), "A line of a big report, number 400000");
  EXPECT_EQ(textRow(last, 2), "the one marker");
}

TEST_F(ViewerLongReadTest, EscDuringALongReadStopsItAndLeaves) {
  // 1,000,000 lines: a read to the end goes in several batches, and Esc is seen between them.
  writeReport(numberedLines(1000000, "A line of a big report, number "));
  for (const char* script : {"Ctrl-PgDn Esc", "Ctrl-PgDn Ctrl-Esc"}) {
    SCOPED_TRACE(script);
    view(script);
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0);  // left on the script's own key
    // The read stopped before the end: the last page shown is not the report's last.
    EXPECT_NE(rows(term_->last()), "999978-1000000");
    EXPECT_EQ(tempFiles(), 0u);
  }
  // Other keys typed meanwhile do not stop it.
  view("Ctrl-PgDn Down Esc");
  EXPECT_EQ(rows(term_->last()), "999978-1000000");
}

TEST_F(ViewerLongReadTest, NoPlaceForTheIndexFileShowsTheErrorAndNoReport) {
  writeReport(numberedLines(10));
  const std::string report = (dir_ / ReportName).string();
  // A current directory that no longer exists: the index file cannot be made there.
  const std::filesystem::path gone = dir_ / "gone";
  std::filesystem::create_directory(gone);
  support::InDirectory in(gone);
  std::filesystem::remove(gone);
  view("Esc", report.c_str());
  ASSERT_EQ(term_->keysRead(), 1u);  // the warning's key
  const rt::Screen& s = term_->screenAtKey(1);
  EXPECT_EQ(s.dump().find("Line 1"), std::string::npos);
  EXPECT_NE(s.dump().find("VIEW_/177"), std::string::npos) << s.dump();
}

}  // namespace
}  // namespace viewertest
