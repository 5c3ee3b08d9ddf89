// The search's text matching in capitals: every start position, letters and other bytes,
// texts as long as a line, matches at the very ends of a buffer.
#include <gtest/gtest.h>

#include <string>

#include "reports/viewer_search.h"

namespace viewertest {
namespace {

size_t naiveFind(const std::string& bytes, const std::string& upper) { return viewer::capitals(bytes).find(upper); }

TEST(CapitalsPatternTest, FindsWhatAPlainSearchInCapitalsFinds) {
  struct Row {
    const char* id;
    std::string bytes;
    std::string upper;
  };
  const std::string filler(40, '.');
  const Row table[] = {
      {"small letters", filler + "acme" + filler, "ACME"},
      {"mixed", filler + "aCmE" + filler, "ACME"},
      {"at the start", "acme" + filler, "ACME"},
      {"at the very end", filler + "acme", "ACME"},
      {"one character", filler + "z", "Z"},
      {"digits and signs", filler + "$1,234.50" + filler, "$1,234.50"},
      {"bit 5 is no case for signs", filler + "\x1b" + "acme" + filler, ";ACME"},
      {"at and backquote differ", filler + "`x" + filler, "@X"},
      {"a near miss before the match", "acmx acm acme", "ACME"},
      {"none", filler + filler, "ACME"},
      {"shorter than the text", "ac", "ACME"},
      {"code page letters stay as they are", filler + "\x82t\x82" + filler, "\x82T\x82"},
      {"blanks inside", filler + "acme  supply" + filler, "E  S"},
      {"as long as a line", std::string(300, 'w'), std::string(255, 'W')},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.id);
    const viewer::CapitalsPattern pattern(r.upper);
    EXPECT_EQ(pattern.findIn(r.bytes), naiveFind(r.bytes, r.upper));
  }
}

TEST(CapitalsPatternTest, EveryStartAndEveryLengthOfBuffer) {
  // The text at every place of buffers of every length up to a few blocks.
  for (size_t length = 0; length < 70; ++length) {
    for (size_t at = 0; at + 5 <= length; ++at) {
      std::string bytes(length, 'q');
      bytes.replace(at, 5, "ZebRa");
      const viewer::CapitalsPattern pattern("ZEBRA");
      ASSERT_EQ(pattern.findIn(bytes), at) << length << " " << at;
    }
    const viewer::CapitalsPattern pattern("ZEBRA");
    ASSERT_EQ(pattern.findIn(std::string(length, 'q')), std::string::npos) << length;
  }
}

}  // namespace
}  // namespace viewertest
