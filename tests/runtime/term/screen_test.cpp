/*
 * Checks the CP437 conversions in both directions and how a Screen clips what is drawn on it. The
 * first three tests run tables or byte ranges through the converters, tracing each case so that a
 * failure names it. The last draws on one Screen step by step, so its later checks build on
 * earlier writes.
 */
#include "runtime/term/screen.h"

#include <gtest/gtest.h>

namespace rt {
namespace {

TEST(Cp437, GlyphsOfTheControlRangeAndBoxBytes) {
  struct Row {
    const char* id;
    uint8_t byte;
    char32_t code;
    // One-way fallback: several glyphs share a character, as the up arrow and the house both give
    // '^'.
    char ascii;
  };
  const Row rows[] = {
      {"nul-blank", 0x00, U' ', ' '},
      {"ff-blank", 0xFF, U' ', ' '},
      {"up", 0x18, U'↑', '^'},
      {"down", 0x19, U'↓', 'v'},
      {"right", 0x1A, U'→', '>'},
      {"left", 0x1B, U'←', '<'},
      {"updown", 0x12, U'↕', '|'},
      {"house", 0x7F, U'⌂', '^'},
      {"check", 0xFB, U'√', '*'},
      {"h1", glyph::H1, U'─', '-'},
      {"v1", glyph::V1, U'│', '|'},
      {"tl1", glyph::TL1, U'┌', '+'},
      {"br2", glyph::BR2, U'╝', '+'},
      {"h2", glyph::H2, U'═', '='},
      {"v2", glyph::V2, U'║', '|'},
      {"lt2", glyph::LT2, U'╠', '+'},
      {"block", glyph::FullBlock, U'█', '#'},
      {"shade", 0xB1, U'▒', '#'},
      {"c-cedilla", 0x80, U'Ç', 'C'},
      {"u-umlaut", 0x81, U'ü', 'u'},
      {"letter", 'A', U'A', 'A'},
      {"beta", 0xE1, U'ß', 'B'},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(cp437ToUnicode(r.byte), r.code);
    EXPECT_EQ(cp437ToAscii(r.byte), r.ascii);
  }
}

TEST(Cp437, EveryPrintableByteRoundTripsThroughUtf8) {
  // 0x00 and 0xFF stay out because both decode to a plain blank, which cannot lead back to either.
  for (int b = 1; b < 255; ++b) {
    SCOPED_TRACE(b);
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(utf8ToCp437(cp437ToUtf8(one)), one);
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<uint8_t>(b))), b);
  }
}

TEST(Cp437, Utf8WithoutAByteBecomesAQuestionMark) {
  struct Row {
    const char* id;
    std::string utf8;
    std::string cp437;
  };
  // A whole but unmappable character costs one '?', a malformed sequence one per byte: the cut E2
  // 82 gives two.
  const Row rows[] = {
      {"plain", "Hello", "Hello"},          {"accent", "caf\xC3\xA9", "caf\x82"},   {"euro", "5\xE2\x82\xAC", "5?"},
      {"cut-sequence", "a\xE2\x82", "a??"}, {"stray-continuation", "\x80z", "?z"},  {"overlong", "\xC0\xAF", "??"},
      {"nbsp", "\xC2\xA0", "\xFF"},         {"check-mark", "\xE2\x9C\x93", "\xFB"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(utf8ToCp437(r.utf8), r.cp437);
  }
}

TEST(Screen, PutCutsAtTheEdgeAndDumpShowsUtf8) {
  Screen s;
  s.fill(1, 1, Screen::Rows, Screen::Cols, ' ', 0x07);
  // Columns count from 1, so 78 to 80 take "abc" and "def" is dropped.
  s.put(2, 78, "abcdef", 0x1F);
  EXPECT_EQ(s.at(2, 78), (Cell{'a', 0x1F}));
  EXPECT_EQ(s.at(2, 80), (Cell{'c', 0x1F}));
  EXPECT_EQ(s.at(3, 1), (Cell{' ', 0x07}));  // nothing wrapped onto the next row
  s.put(1, 1, "\xC9\xCD\xBB\x18", 0x07);
  // Each of these glyphs takes three UTF-8 bytes, so 12 bytes are four cells.
  EXPECT_EQ(s.rowText(1).substr(0, 12), "╔═╗↑");
  const std::string dump = s.dump();
  // Newlines separate the rows; none follows the last.
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), Screen::Rows - 1);
  s.fill(24, 79, 5, 5, 'x', 0x4E);  // the part off the screen is ignored
  EXPECT_EQ(s.at(25, 80), (Cell{'x', 0x4E}));
  // Repainting changes the attribute alone: the 'x' stays.
  s.paint(25, 80, 1, 1, 0x70);
  EXPECT_EQ(s.at(25, 80), (Cell{'x', 0x70}));
}

}  // namespace
}  // namespace rt
