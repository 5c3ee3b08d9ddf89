// The viewer's lines, index and search on any report: no line ends, long lines, NUL bytes,
// CR alone, bytes of no code page. Every line is where the line rules (viewer_lines.h) put
// it, read through the index and through a reader with a buffer of only a few lines, and a
// search finds the first line that holds the text.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "reports/viewer_index.h"
#include "reports/viewer_lines.h"
#include "reports/viewer_search.h"
#include "runtime/base/errors.h"
#include "runtime/base/unique_fd.h"

namespace {

// The line rules written the plain way.
std::vector<std::string> modelLines(std::string_view bytes) {
  std::vector<std::string> out;
  int blanks = 0;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t lf = bytes.find('\n', at);
    std::string line(bytes.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at));
    at = lf == std::string_view::npos ? bytes.size() : lf + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();  // before LF, or ending the file
    size_t from = 0;
    do {
      std::string piece = line.substr(from, viewer::LineWidth);
      from += viewer::LineWidth;
      const bool blank = piece.find_first_not_of(' ') == std::string::npos;
      if (blank && blanks >= 2) continue;
      blanks = blank ? blanks + 1 : 0;
      out.push_back(std::move(piece));
    } while (from < line.size());
  }
  return out;
}

int64_t modelFind(const std::vector<std::string>& lines, int64_t from, const std::string& upper) {
  for (auto i = static_cast<size_t>(from - 1); i < lines.size(); ++i)
    if (viewer::capitals(lines[i]).find(upper) != std::string::npos) return static_cast<int64_t>(i) + 1;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::enterScratchDirectory();
  fuzz::Input in(data, size);
  const uint8_t choices = in.byte();
  const std::string pattern = viewer::capitals(in.line().substr(0, 40));
  const std::string_view report = in.rest();
  FUZZ_CHECK(fuzz::writeFile("R.TXT", report));
  const std::vector<std::string> model = modelLines(report);
  const auto count = static_cast<int64_t>(model.size());

  // A reader with a small buffer, so that lines and line ends cross its refills.
  {
    rt::UniqueFd fd(::open("R.TXT", O_RDONLY));
    FUZZ_CHECK(fd.get() >= 0);
    viewer::LineReader reader(fd.get(), 3 * viewer::LineWidth + choices % 64);
    viewer::Line line;
    size_t n = 0;
    while (reader.next(line)) {
      FUZZ_CHECK(n < model.size());
      FUZZ_CHECK(line.text == model[n]);
      FUZZ_CHECK(line.place.number == static_cast<int64_t>(n) + 1);
      ++n;
    }
    FUZZ_CHECK(n == model.size());
    FUZZ_CHECK(rt::errorCode() == 0);
  }

  viewer::LineIndex index;
  FUZZ_CHECK(index.openReport("R.TXT"));
  FUZZ_CHECK(index.createIndex());
  if (!pattern.empty()) {
    if (choices & 1) index.reachEnd();
    const int64_t from = 1 + (count > 0 ? (choices >> 1) % count : 0);
    FUZZ_CHECK(index.find(from, pattern) == modelFind(model, from, pattern));
  }
  index.reachEnd();
  FUZZ_CHECK(index.endSeen());
  FUZZ_CHECK(index.lines() == count);
  // Backwards from the end, in blocks as the screen asks for them.
  for (int64_t first = count; first >= 1; first -= 7) {
    int64_t expected = first;
    const int taken = index.readLines(first, 9, [&](const viewer::Line& line) {
      FUZZ_CHECK(line.place.number == expected);
      FUZZ_CHECK(line.text == model[static_cast<size_t>(expected - 1)]);
      ++expected;
    });
    FUZZ_CHECK(taken == static_cast<int>(std::min<int64_t>(9, count - first + 1)));
  }
  FUZZ_CHECK(index.readLines(count + 1, 1, [](const viewer::Line&) {}) == 0);
  FUZZ_CHECK(index.close());
  FUZZ_CHECK(rt::errorCode() == 0);
  return 0;
}
