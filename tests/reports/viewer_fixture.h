// Test fixture of the report viewer: a screen test (tests/support/screen_test.h) in a scratch
// directory where the test writes the report file, with helpers to make reports, run VIEW_
// on a script of keys and read the text rows back.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/term/screen.h"
#include "tests/support/screen_test.h"

namespace viewertest {

constexpr const char* ReportName = "REPORT.TXT";

// "Line 1" to "Line n", each ended by CR LF.
std::string numberedLines(int n, std::string_view prefix = "Line ");

class ViewerTest : public support::ScreenTest {
 protected:
  ViewerTest() : ScreenTest("sundry-viewer-") {}

  // Writes the report file (bytes as given).
  void writeReport(std::string_view bytes, const char* name = ReportName);
  // Runs VIEW_ on the report with `script` as the keys.
  void view(std::string_view script, const char* name = ReportName);
  // The temporary files ($T......TMP) in the scratch directory.
  size_t tempFiles() const;

  // A screen row's text without its trailing blanks (UTF-8).
  static std::string row(const rt::Screen& s, int r);
  // Text row n (1-23, screen row n + 1) of a screen.
  static std::string textRow(const rt::Screen& s, int n) { return row(s, n + 1); }
  // The top-line message, the "Rows" and the "Columns" fields of a screen.
  static std::string message(const rt::Screen& s) { return trimmed(text(s, 1, 2, 78)); }
  // The numbers after "Rows", up to "Columns", and those after "Columns", wherever the
  // width of the numbers put them.
  static std::string rows(const rt::Screen& s);
  static std::string columns(const rt::Screen& s);
  static std::string trimmed(std::string s);

  // The screen the operator saw after the last key: the one read for the closing Esc.
  const rt::Screen& beforeLeaving() const { return term_->screenAtKey(term_->keysRead()); }
};

}  // namespace viewertest
