// The page cache: whatever its number of slots, every line comes back as the report has it,
// forwards, backwards and at random, and a line past the end does not exist.
#include "reports/viewer_cache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "reports/viewer_index.h"
#include "tests/support/scratch_dir.h"

namespace viewertest {
namespace {

TEST(PageCacheTest, LinesComeBackWhateverTheNumberOfSlots) {
  support::ScratchDir dir("sundry-pagecache-", support::ScratchDir::Cwd::Enter);
  {
    std::ofstream out("R.TXT", std::ios::binary);
    for (int i = 1; i <= 1000; ++i) out << "line " << i << "\r\n";
  }
  for (int slots : {1, 2, 4, 255}) {
    SCOPED_TRACE(slots);
    viewer::LineIndex index;
    ASSERT_TRUE(index.openReport("R.TXT"));
    ASSERT_TRUE(index.createIndex());
    viewer::PageCache cache(index, slots);
    ASSERT_EQ(cache.slots(), slots);
    int reads = 0;
    cache.onRead([&] { ++reads; });
    std::string text;
    // Forwards by pages, backwards line by line, then at random.
    for (int64_t n = 1; n <= 1000; n += 23) {
      ASSERT_TRUE(cache.get(n, text));
      ASSERT_EQ(text, "line " + std::to_string(n));
    }
    for (int64_t n = 1000; n >= 1; --n) {
      ASSERT_TRUE(cache.get(n, text));
      ASSERT_EQ(text, "line " + std::to_string(n));
    }
    std::mt19937 rng(5);
    for (int i = 0; i < 500; ++i) {
      const int64_t n = 1 + static_cast<int64_t>(rng() % 1000);
      ASSERT_TRUE(cache.get(n, text));
      ASSERT_EQ(text, "line " + std::to_string(n));
    }
    EXPECT_FALSE(cache.get(1001, text));
    EXPECT_FALSE(cache.get(0, text));
    EXPECT_GT(reads, 0);
    // With room for the whole report, a second pass reads nothing more.
    if (slots == 255) {
      const int before = reads;
      for (int64_t n = 1; n <= 1000; ++n) ASSERT_TRUE(cache.get(n, text));
      EXPECT_EQ(reads, before);
    }
  }
}

}  // namespace
}  // namespace viewertest
