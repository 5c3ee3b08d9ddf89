/*
 * Checks what CHKERR does with the current runtime error: nothing on success, otherwise an entry
 * added to the log, three beeps and a warning window that closes after a key. Tests set the error
 * with rt::fail, fix the clock where the time matters, and then read the log's bytes and the
 * terminal's record. The window is gone once CHKERR returns, so its contents are read from
 * term_->last(), while rt::screen() shows what was restored.
 */
#include "shell/error_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/term/screen.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

class ErrorReportTest : public ShellTest {
 protected:
  // Returns an empty vector when the log doesn't exist.
  static std::vector<uint8_t> logBytes() {
    std::ifstream in(shell::ErrorLogName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // An entry written out by hand: date, time, code low byte first, text, location.
  static std::vector<uint8_t> entry(const std::string& date, const std::string& time, uint8_t lo, uint8_t hi,
                                    std::string text, std::string location) {
    // Resizing both pads and cuts. The widths add up to 8 + 5 + 2 + 40 + 15 = 70 bytes. Text is
    // cut here at 40, so callers pass a message already shortened to the 32 characters the log
    // keeps.
    text.resize(40, ' ');
    location.resize(15, ' ');
    std::string all = date + time;
    std::vector<uint8_t> out(all.begin(), all.end());
    out.push_back(lo);
    out.push_back(hi);
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), location.begin(), location.end());
    return out;
  }
};

TEST_F(ErrorReportTest, SuccessLeavesNoEntryNoWindowNoBeep) {
  rt::clearError();
  // A copy, since rt::screen() gives the live screen that the call could change.
  const rt::Screen before = rt::screen();
  CHKERR("VIEW_ALL/3");
  EXPECT_FALSE(std::filesystem::exists(shell::ErrorLogName));
  EXPECT_EQ(term_->beeps(), 0);
  EXPECT_EQ(term_->script().presents(), 0);
  EXPECT_EQ(term_->script().extraKeys(), 0) << "no key was waited for";
  EXPECT_EQ(rt::screen().dump(), before.dump());
}

TEST_F(ErrorReportTest, TwoFailuresGiveTwoEntriesByteForByte) {
  // One key for each of the two reports; the pending and extra key counts at the end show that
  // neither too few nor too many were read.
  keys("Space Space");
  // Time is counted in hundredths of a second, 6000 to the minute. The extra 1234 is 12.34
  // seconds, which the entry's 09:04 drops.
  rt::setFixedClock(rt::dayNumber(2026, 3, 7), (9 * 60 + 4) * 6000 + 1234);
  rt::fail(47, "Invalid Data File: LOG.DAT is not a data file of its layout");
  CHKERR("OPEN_/1 and more than fifteen");
  rt::setFixedClock(rt::dayNumber(2026, 3, 7), (23 * 60 + 59) * 6000);
  rt::fail(-2, "Record Not Found");
  CHKERR();

  std::vector<uint8_t> expected =
      entry("26/03/07", "09:04", 47, 0, "Invalid Data File: LOG.DAT is no", "OPEN_/1 and mor");
  // Code -2 is stored as 16 bits in two's complement, 0xFFFE, so the low byte 0xFE comes first.
  // With no location given, that field is 15 blanks.
  const auto second = entry("26/03/07", "23:59", 0xFE, 0xFF, "Record Not Found", "");
  expected.insert(expected.end(), second.begin(), second.end());
  const auto bytes = logBytes();
  // Two entries of 70 bytes: the second report appends to the log and leaves the first as it was.
  ASSERT_EQ(bytes.size(), 140u);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(term_->beeps(), 6);
  EXPECT_EQ(term_->script().pending(), 0u);
  EXPECT_EQ(term_->script().extraKeys(), 0) << "each report waits for one key";
}

TEST_F(ErrorReportTest, TextIsCutTo30OnTheScreenAnd32InTheLog) {
  rt::setFixedClock(rt::dayNumber(2026, 1, 2), 0);
  // 36 characters, longer than both limits: the screen stops after 3 and the log after 5.
  const std::string message = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  rt::fail(90, message);
  CHKERR("FORM/7");
  const rt::Screen& s = term_->last();
  // Window row r, column c is screen row 1 + r, column 17 + c.
  EXPECT_EQ(text(s, 18, 26, 31), message.substr(0, 30) + " ");
  EXPECT_EQ(text(s, 19, 26, 6), "FORM/7");
  const auto bytes = logBytes();
  ASSERT_EQ(bytes.size(), 70u);
  // The text field starts after 8 bytes of date, 5 of time and 2 of code, and its last 8 of 40
  // bytes stay blank.
  EXPECT_EQ(std::string(bytes.begin() + 15, bytes.begin() + 55), message.substr(0, 32) + std::string(8, ' '));
  EXPECT_EQ(rt::errorCode(), 90) << "the error state is what it was";
  EXPECT_EQ(rt::errorText(), message);
}

TEST_F(ErrorReportTest, WarningWindowCellForCell) {
  // A patterned background lets the shadow and corner checks tell kept characters from redrawn
  // ones.
  patternScreen();
  const rt::Screen before = rt::screen();
  rt::fail(5, "Access Denied");
  CHKERR("G_OPENFILES/2");
  const rt::Screen& s = term_->last();
  // Both helpers take window positions, at() from the screen with the warning and under() from the
  // copy made before it, so equal arguments compare the same spot.
  auto at = [&](int r, int c) { return s.at(1 + r, 17 + c); };
  auto under = [&](int r, int c) { return before.at(1 + r, 17 + c); };
  // Double frame over rows 1-22, columns 1-46, in the window colour.
  EXPECT_EQ(at(1, 1), (rt::Cell{rt::glyph::TL2, 0x47}));
  EXPECT_EQ(at(1, 46), (rt::Cell{rt::glyph::TR2, 0x47}));
  EXPECT_EQ(at(22, 1), (rt::Cell{rt::glyph::BL2, 0x47}));
  EXPECT_EQ(at(22, 46), (rt::Cell{rt::glyph::BR2, 0x47}));
  EXPECT_EQ(at(10, 1), (rt::Cell{rt::glyph::V2, 0x47}));
  EXPECT_EQ(at(1, 20), (rt::Cell{rt::glyph::H2, 0x47}));
  EXPECT_EQ(at(2, 2), (rt::Cell{' ', 0x47}));
  // Shadow and transparent corners.
  for (int c = 4; c <= 48; ++c) EXPECT_EQ(at(23, c), (rt::Cell{under(23, c).ch, 0x08})) << c;
  for (int r = 3; r <= 22; ++r) EXPECT_EQ(at(r, 47), (rt::Cell{under(r, 47).ch, 0x08})) << r;
  // These cells must match in colour too, unlike the shadow, which keeps just the character and
  // turns it dark grey.
  for (auto [r, c] : {std::pair{23, 1}, {23, 2}, {23, 3}, {1, 47}, {1, 48}, {2, 47}, {2, 48}})
    EXPECT_EQ(at(r, c), under(r, c)) << r << "," << c;
  // The cyan area and STOP! in block letters.
  for (int r = 3; r <= 9; ++r)
    for (int c = 5; c <= 42; ++c) ASSERT_EQ(at(r, c).attr, 0x30) << r << "," << c;
  EXPECT_EQ(at(3, 5).ch, ' ');
  EXPECT_EQ(at(9, 42).ch, ' ');
  // Each line is 33 cells wide. The fourth starts with three blanks for the lower half of the S,
  // so its first block is at column 7 + 3 = 10.
  const std::string stop[5] = {
      "█████  ██████  ██████  ██████  ██", "██       ██    ██  ██  ██  ██  ██", "█████    ██    ██  ██  ██████  ██",
      "   ██    ██    ██  ██  ██      ▀▀", "█████    ██    ██████  ██      ██",
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(text(s, 5 + i, 17 + 7, 33), stop[i]) << "row " << 4 + i;
  for (int r = 4; r <= 8; ++r) EXPECT_EQ(at(r, 6).ch, ' ') << r;
  EXPECT_EQ(at(7, 9).ch, ' ');
  EXPECT_EQ(at(7, 10).ch, rt::glyph::FullBlock) << "row 7 begins at column 10";
  // Yellow texts.
  struct Text {
    int row, col;
    const char* text;
  };
  // Pieces are listed with their own start columns because the spacing between them varies: the
  // first ends at column 36 and "Write" begins at 39.
  const Text texts[] = {{11, 4, "An unexpected error has occurred."},
                        {11, 39, "Write"},
                        {12, 4, "down the information"},
                        {12, 25, "contained"},
                        {12, 35, "in"},
                        {12, 38, "the"},
                        {13, 4, "box below and"},
                        {13, 18, "notify Vantrell"},
                        {14, 4, "as soon"},
                        {14, 12, "as possible."}};
  for (const Text& t : texts) {
    SCOPED_TRACE(t.text);
    // The texts are plain ASCII, so their byte count is also their width in cells.
    const int n = static_cast<int>(std::string(t.text).size());
    EXPECT_EQ(text(s, 1 + t.row, 17 + t.col, n), t.text);
    for (int c = t.col; c < t.col + n; ++c) EXPECT_EQ(at(t.row, c).attr, 0x4E) << c;
  }
  // The grey box with its single line, the details in blue on grey.
  EXPECT_EQ(at(16, 7), (rt::Cell{rt::glyph::TL1, 0x70}));
  EXPECT_EQ(at(16, 40), (rt::Cell{rt::glyph::TR1, 0x70}));
  EXPECT_EQ(at(19, 7), (rt::Cell{rt::glyph::BL1, 0x70}));
  EXPECT_EQ(at(19, 40), (rt::Cell{rt::glyph::BR1, 0x70}));
  EXPECT_EQ(at(17, 7), (rt::Cell{rt::glyph::V1, 0x70}));
  EXPECT_EQ(at(17, 8), (rt::Cell{' ', 0x70}));
  // The details start at window column 9, so the longest text of 30 characters ends at column 38,
  // inside the border at column 40.
  EXPECT_EQ(text(s, 18, 26, 13), "Access Denied");
  EXPECT_EQ(at(17, 9).attr, 0x71);
  EXPECT_EQ(text(s, 19, 26, 13), "G_OPENFILES/2");
  EXPECT_EQ(at(18, 9).attr, 0x71);
  EXPECT_EQ(text(s, 22, 17 + 7, 30), "Press any key to exit continue");
  // The prompt's 30 characters fill columns 7 to 36; the dots stand apart from column 38.
  EXPECT_EQ(text(s, 22, 17 + 38, 3), "...");
  EXPECT_EQ(term_->beeps(), 3);
  EXPECT_EQ(rt::screen().dump(), before.dump()) << "the window closes on return";
}

TEST_F(ErrorReportTest, AnUnwritableLogLosesTheEntryButShowsTheWarning) {
  // A directory with the log's name makes opening the log for writing fail.
  std::filesystem::create_directory(shell::ErrorLogName);
  rt::fail(90, "File System Error");
  CHKERR();
  EXPECT_TRUE(std::filesystem::is_directory(shell::ErrorLogName));
  EXPECT_EQ(term_->beeps(), 3);
  EXPECT_EQ(text(term_->last(), 18, 26, 17), "File System Error");
}

// Calls the entry builder directly, so it needs neither terminal nor error state. Code 258 is 1 *
// 256 + 2, which gives the two bytes different values and shows their order.
TEST(ErrorLogEntry, LayoutOfOneEntry) {
  const auto e = shell::makeErrorLogEntry(rt::dayNumber(1999, 12, 31), (7 * 60 + 8) * 6000, 258, "T", "L");
  const std::string s(e.begin(), e.end());
  EXPECT_EQ(s.substr(0, 13), "99/12/3107:08");
  EXPECT_EQ(e[13], 2);
  EXPECT_EQ(e[14], 1);
  EXPECT_EQ(s.substr(15, 40), "T" + std::string(39, ' '));
  EXPECT_EQ(s.substr(55, 15), "L" + std::string(14, ' '));
}

}  // namespace
}  // namespace shelltest
