/*
 * Checks by table that the last extension alone decides whether a name counts as PDF, whatever its
 * case.
 */
#include "reports/report_name.h"

#include <gtest/gtest.h>

namespace {

TEST(ReportNameTest, ANameEndingInPdfTakesThePdf) {
  struct Row {
    const char* name;
    bool pdf;
  };
  // Trailing blanks are ignored, but a trailing slash makes the name fail.
  for (const Row& r : {Row{"x.pdf", true}, Row{"REPORT.PDF", true}, Row{"Arch.Pdf   ", true},
                       Row{"sub/dir/x.pdf", true}, Row{".pdf", true}, Row{"x.pdf.txt", false}, Row{"x.pd", false},
                       Row{"xpdf", false}, Row{"x.pdf/", false}, Row{"OUT.TXT", false}, Row{"", false}}) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(reports::isPdfName(r.name), r.pdf);
  }
}

}  // namespace
