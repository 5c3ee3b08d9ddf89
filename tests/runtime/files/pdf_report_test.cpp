/*
 * Each test writes a small text report into a scratch directory, has rt::writePdfReport turn it
 * into a PDF and examines the result from outside. Text and page counts come from the PDF tools;
 * widths are measured in dark pixels on a page drawn as a grey picture. The failure test calls the
 * writer directly, because it needs the error code and the bytes left in the target file. The
 * fixture skips its tests where the tools are missing.
 */
#include "runtime/files/pdf_report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "runtime/base/cp437.h"
#include "runtime/base/errors.h"
#include "tests/support/pdf_tools.h"
#include "tests/support/scratch_dir.h"

namespace {

// A file that cannot be opened gives "", so comparing with "old" also fails when the file is gone.
std::string bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// writer reads it.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class PdfReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (support::pdfToolsMissing()) GTEST_SKIP() << "pdftotext is not installed";
  }
  // Renders `text` to a PDF of the scratch directory and returns its path ("" when it failed).
  std::string render(const std::string& text, const rt::PdfReportStyle& style = {}) {
    // Both names are the same on every call, so a later render in a test replaces the earlier PDF:
    // measure one before making the next.
    write(dir_.file("report.txt"), text);
    const std::string pdf = dir_.file("report.pdf");
    EXPECT_TRUE(rt::writePdfReport(dir_.file("report.txt"), pdf, style)) << rt::errorText();
    return pdf;
  }
  support::ScratchDir dir_;
};

// The widest run of dark pixels on any row of the picture.
int longestRun(const support::GreyPage& page) {
  int best = 0;
  for (int y = 0; y < page.height; ++y) {
    int run = 0;
    for (int x = 0; x < page.width; ++x) {
      // One light pixel ends the run, so characters with a gap between them never add up to a long
      // one.
      run = page.dark(x, y) ? run + 1 : 0;
      if (run > best) best = run;
    }
  }
  return best;
}

// From the leftmost to the rightmost dark pixel of the page.
int inkWidth(const support::GreyPage& page) {
  // These starting values leave right < left on a page without ink, which then gives 0.
  int left = page.width, right = -1;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.dark(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  // Both end columns count: ink from 10 to 12 is 3 wide.
  return right < left ? 0 : right - left + 1;
}

TEST_F(PdfReportTest, EveryLineIsInTheTextInOrderAndTheFormFeedsBreakThePages) {
  std::string text = "\x1B\x0F\r\nHEADING   ONE\r\n\r\n";
  std::vector<std::string> want = {"HEADING ONE"};
  for (int i = 1; i <= 30; ++i) {
    const std::string line = "detail " + std::to_string(i) + "   $" + std::to_string(i * 7) + ".00";
    text += line + "\r\n";
    // The footer line is not in `want`; the comparison below passes over it.
    if (i == 20) text += "\r\n      PAGE 1\r\n\f";
    want.push_back("detail " + std::to_string(i) + " $" + std::to_string(i * 7) + ".00");
  }
  // In code page 437, 0x82 is é and 0x9C is £. The literal is split before the 5 because a hex
  // escape would take that digit as its own.
  text +=
      "caf\x82 \x9C"
      "5\r\n\f";
  want.push_back("caf\u00E9 \u00A35");
  const std::string pdf = render(text);
  const std::vector<std::string> got = support::pdfTextLines(pdf);
  // `at` moves only when the next wanted line turns up, so extra lines do no harm but a missing or
  // misplaced one stops it short.
  size_t at = 0;
  for (const std::string& line : got)
    if (at < want.size() && line == want[at]) ++at;
  EXPECT_EQ(at, want.size()) << "missing from the text, in order: " << (at < want.size() ? want[at] : "");
  for (const std::string& line : got) EXPECT_EQ(line.find('\x1B'), std::string::npos) << "a control byte printed";
  // The form feed after the last line opens no third page.
  EXPECT_EQ(support::pdfPageCount(pdf), 2);
}

TEST_F(PdfReportTest, PagesAsThePaperWouldHoldThem) {
  struct Row {
    const char* what;
    std::string text;
    int formLines;
    int pages;
  };
  std::string seventy;
  for (int i = 0; i < 70; ++i) seventy += "line\r\n";
  // Seventy lines on a form of 66 spill 4 onto a second page; on a form of 10 they fill exactly 7.
  for (const Row& r : {Row{"nothing at all", "", 66, 1}, Row{"a setup line alone", "  \r\n", 66, 1},
                       Row{"blank lines after the last form feed", "a\r\n\f\r\n\r\n", 66, 1},
                       Row{"a last page without a form feed", "a\r\n\fb\r\n", 66, 2},
                       Row{"a page longer than the form", seventy, 66, 2}, Row{"a shorter form", seventy, 10, 7}}) {
    SCOPED_TRACE(r.what);
    rt::PdfReportStyle style;
    style.formLines = r.formLines;
    EXPECT_EQ(support::pdfPageCount(render(r.text, style)), r.pages);
  }
}

TEST_F(PdfReportTest, BoxLinesAreDrawnWholeInTheBoxGlyphs) {
  const std::string rule(40, static_cast<char>(rt::glyph::H1));
  const std::string dashes(40, '-');
  const int boxRun = longestRun(support::pdfPage(render(rule + "\r\n"), 1, 144));
  const int dashRun = longestRun(support::pdfPage(render(dashes + "\r\n"), 1, 144));
  // 40 characters at 12 an inch, 144 dots an inch: 480 dots when the glyphs join.
  EXPECT_GT(boxRun, 460) << "a box line of code page 437 is one unbroken line";
  EXPECT_LT(dashRun, 100) << "hyphens stay apart, so the run above is the box glyphs'";
}

TEST_F(PdfReportTest, CondensedLinesAreSixTenthsAsWide) {
  // The letters do not join, so the whole ink width is measured here: 50 characters at 12 an inch
  // are about 600 dots, condensed about 360.
  const std::string line = std::string(50, 'M') + "\r\n";
  rt::PdfReportStyle condensed;
  condensed.condensed = true;
  const double normal = inkWidth(support::pdfPage(render(line), 1, 144));
  const double narrow = inkWidth(support::pdfPage(render(line, condensed), 1, 144));
  // A blank page would make the ratio below a division by zero.
  ASSERT_GT(normal, 0);
  EXPECT_NEAR(narrow / normal, 0.6, 0.03);
}

TEST_F(PdfReportTest, AMissingFontOrARefusedFileLeavesTheFileAsItWas) {
  write(dir_.file("report.txt"), "text\r\n");
  write(dir_.file("old.pdf"), "old");
  rt::PdfReportStyle noFont;
  noFont.font = "No Such Family Anywhere";
  EXPECT_FALSE(rt::writePdfReport(dir_.file("report.txt"), dir_.file("old.pdf"), noFont));
  EXPECT_EQ(rt::errorCode(), rt::err::DiskError);
  EXPECT_TRUE(rt::errorText().starts_with("Font missing: No Such Family Anywhere")) << rt::errorText();
  EXPECT_EQ(bytes(dir_.file("old.pdf")), "old");

  // This predicate refuses whatever file it is asked about, so the existing target must keep its
  // bytes.
  EXPECT_FALSE(
      rt::writePdfReport(dir_.file("report.txt"), dir_.file("old.pdf"), {}, [](const struct stat&) { return true; }));
  EXPECT_EQ(rt::errorCode(), rt::err::AccessDenied);
  EXPECT_EQ(bytes(dir_.file("old.pdf")), "old");

  // /dev/full can be opened, but every write to it fails for want of space.
  EXPECT_FALSE(rt::writePdfReport(dir_.file("report.txt"), "/dev/full", {}));
  EXPECT_EQ(rt::errorCode(), rt::err::DiskError);
  EXPECT_EQ(rt::errorText(), "Disk full: full (/dev/full)");
}

}  // namespace
