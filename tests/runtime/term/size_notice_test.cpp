// The notice of a terminal smaller than the screen: wrapped to the terminal, its size kept.
#include "runtime/term/size_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(SizeNotice, IsWrappedToTheWidthAndShortenedSizeFirst) {
  struct Row {
    int cols, rows;
    Lines lines;
  };
  const Row rows[] = {
      {70, 20, {"Please make the terminal at least 80 x 25 (it is 70 x 20)"}},
      {120, 10, {"Please make the terminal at least 80 x 25 (it is 120 x 10)"}},
      {50, 20, {"Please make the terminal at least 80 x 25 (it is", "50 x 20)"}},
      {40, 25, {"Please make the terminal at least", "80 x 25 (it is 40 x 25)"}},
      {20, 10, {"Please make the", "terminal at least", "80 x 25 (it is", "20 x 10)"}},
      {12, 5, {"Please make", "the terminal", "at least", "80 x 25 (it", "is 12 x 5)"}},
      // Too few rows for the request: the size first.
      {40, 1, {"40 x 1 (at least 80 x 25)"}},
      {20, 1, {"20 x 1 (at least"}},
      {15, 2, {"15 x 2 (at", "least 80 x 25)"}},
      {10, 3, {"10 x 3 (at", "least", "80 x 25)"}},
      // Too narrow for its words: the size first, the sizes that are too wide split at blanks.
      {6, 24, {"6 x 24", "(at", "least", "80 x", "25)"}},
      {7, 2, {"7 x 2", "(at"}},
      // Narrower than the size with its blanks: the size without them.
      {5, 24, {"5x24", "(at", "least", "80 x", "25)"}},
      {3, 1, {"3x1"}},
      {1, 1, {"1"}},
      {0, 10, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.cols) + " x " + std::to_string(r.rows));
    EXPECT_EQ(rt::sizeNoticeLines(r.cols, r.rows), r.lines);
  }
}

// Whatever the size, the notice fits the terminal, and the terminal's size stays whole on a
// line wherever it fits at all.
TEST(SizeNotice, FitsEveryTerminalAndShowsItsSizeWhereverThereIsRoom) {
  for (int cols = 1; cols <= 90; ++cols) {
    for (int rows = 1; rows <= 30; ++rows) {
      if (cols >= 80 && rows >= 25) continue;
      SCOPED_TRACE(std::to_string(cols) + " x " + std::to_string(rows));
      const Lines lines = rt::sizeNoticeLines(cols, rows);
      ASSERT_FALSE(lines.empty());
      EXPECT_LE(lines.size(), static_cast<size_t>(rows));
      for (const std::string& line : lines) EXPECT_LE(line.size(), static_cast<size_t>(cols)) << line;
      const std::string size = std::to_string(cols) + " x " + std::to_string(rows);
      const std::string tight = std::to_string(cols) + "x" + std::to_string(rows);
      if (tight.size() > static_cast<size_t>(cols)) continue;
      bool shown = false;
      for (const std::string& line : lines) {
        shown = shown || line.find(size) != std::string::npos || line.find(tight) != std::string::npos;
      }
      EXPECT_TRUE(shown) << testing::PrintToString(lines);
    }
  }
}

}  // namespace
