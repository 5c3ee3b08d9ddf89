/*
 * Writes report files into the scratch directory, runs VIEW_ on scripted keys and cuts the
 * counters out of screen row 25 as plain strings.
 */
#include "tests/reports/viewer_fixture.h"

#include <filesystem>
#include <fstream>

#include "reports/viewer.h"
#include "runtime/files/tempfile.h"

namespace viewertest {

std::string numberedLines(int n, std::string_view prefix) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += std::string(prefix) + std::to_string(i) + "\r\n";
  return out;
}

void ViewerTest::writeReport(std::string_view bytes, const char* name) {
  // Truncating lets a test replace a long report with a shorter one under the same name.
  std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failure here returns from this helper only; the calling test carries on.
  ASSERT_TRUE(out.good());
}

void ViewerTest::view(std::string_view script, const char* name) {
  keys(script);
  VIEW_(name);
}

size_t ViewerTest::tempFiles() const {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    if (rt::TempFile::isTempName(e.path().filename().string())) ++n;
  return n;
}

std::string ViewerTest::trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string ViewerTest::rows(const rt::Screen& s) {
  const std::string line = text(s, 25, 2, 50);
  // For "Rows 1-23         Columns 1-80" this starts at 5 and stops before "Columns", which trims
  // to "1-23". Without "Columns" the rest of the line is taken.
  const size_t from = line.rfind("Rows ", 0) == 0 ? 5 : 0;
  return trimmed(line.substr(from, line.find("Columns") - from));
}

std::string ViewerTest::columns(const rt::Screen& s) {
  const std::string line = text(s, 25, 2, 50);
  const size_t at = line.find("Columns ");
  return at == std::string::npos ? "" : trimmed(line.substr(at + 8));
}

std::string ViewerTest::row(const rt::Screen& s, int r) { return trimmed(text(s, r)); }

}  // namespace viewertest
