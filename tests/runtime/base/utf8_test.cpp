/*
 * Checks that UTF-8 encoding and decoding agree, and that a refused sequence leaves both the
 * position and the output character untouched.
 */
#include "runtime/base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, DecodesWhatItEncodesAcrossEveryLength) {
  // One, two, three and four bytes long, up to the highest code point.
  for (char32_t c : {U'A', U'\u00e9', U'\u2591', U'\u221a', U'\U0001F600', U'\U0010FFFF'}) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    std::string s;
    rt::appendUtf8(s, c);
    size_t i = 0;
    char32_t back = 0;
    ASSERT_TRUE(rt::decodeUtf8(s, i, back));
    EXPECT_EQ(back, c);
    EXPECT_EQ(i, s.size());
  }
}

TEST(Utf8, MalformedSequencesAreRefusedWithoutMoving) {
  struct Row {
    const char* id;
    std::string bytes;
  };
  // The overlong pair would spell a slash, the surrogate is U+D800, and F4 90 80 80 would be
  // U+110000.
  const Row rows[] = {
      {"stray continuation", "\x80"},          {"cut two-byte", "\xC3"},       {"cut three-byte", "\xE2\x94"},
      {"bad continuation", "\xE2\x41\x41"},    {"overlong slash", "\xC0\xAF"}, {"surrogate", "\xED\xA0\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"}, {"invalid lead", "\xFF"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    size_t i = 0;
    char32_t c = U'x';
    EXPECT_FALSE(rt::decodeUtf8(r.bytes, i, c));
    EXPECT_EQ(i, 0u);
    EXPECT_EQ(c, U'x');
  }
}

}  // namespace
