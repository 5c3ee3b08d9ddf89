// Layouts: a window drawn from its description cell for cell, the colour of a text of
// colour 0 taken from the layout itself, the drop shadow and its transparent corners.
#include "runtime/ui/layout.h"

#include <gtest/gtest.h>

#include "runtime/term/screen.h"

namespace {

// Every screen cell a different character in a colour the layout never uses, so what shows
// through a shadow or a transparent corner can be told apart.
void patternScreen() {
  rt::screen() = rt::Screen{};
  for (int r = 1; r <= rt::Screen::Rows; ++r)
    for (int c = 1; c <= rt::Screen::Cols; ++c)
      rt::screen().at(r, c) = rt::Cell{static_cast<uint8_t>('A' + (r * 7 + c) % 26), 0x25};
}

rt::Layout popup() {
  rt::Layout l;
  l.rows = 8;
  l.cols = 30;
  l.row = 5;
  l.col = 10;
  l.help = "POPUP";
  l.items = {
      rt::box(1, 1, 7, 28, 0x70),    rt::line(3, 1, 28, 0x70),
      rt::gap(1, 8, 20, 0x0E),       rt::text(1, 9, "TITLE"),      // in the gap: yellow on black
      rt::text(2, 3, "plain"),                                     // the window's colour
      rt::paint(5, 2, 1, 26, 0x0C),  rt::text(5, 4, "hint"),       // on the painted row
      rt::text(6, 4, "later", 0x1E), rt::paint(6, 4, 1, 2, 0x4F),  // a paint after a text recolours it
  };
  l.shadow = {3, 4};
  return l;
}

TEST(LayoutTest, TextsOfColourZeroTakeTheColourTheLayoutGaveTheirCells) {
  const rt::Layout l = popup();
  struct Row {
    const char* id;
    int row, col;
    uint8_t colour;
  } rows[] = {
      {"title in the gap", 1, 9, 0x0E},
      {"frame line", 1, 2, 0x70},
      {"plain text", 2, 3, 0x1F},
      {"painted row", 5, 4, 0x0C},
      {"text of its own colour", 6, 6, 0x1E},
      {"painted over", 6, 4, 0x4F},
      {"untouched cell", 4, 10, 0x1F},
  };
  patternScreen();
  rt::Window w(l);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(l.colourAt(r.row, r.col), r.colour);
    EXPECT_EQ(rt::screen().at(5 + r.row - 1, 10 + r.col - 1).attr, r.colour) << "as drawn";
  }
  EXPECT_EQ(rt::Window::currentHelp(), "POPUP");
}

TEST(LayoutTest, DrawsFramesLinesAndTextsCellForCell) {
  const rt::Layout l = popup();
  patternScreen();
  {
    rt::Window w(l);
    auto at = [](int r, int c) { return rt::screen().at(5 + r - 1, 10 + c - 1); };
    EXPECT_EQ(at(1, 1).ch, rt::glyph::TL1);
    EXPECT_EQ(at(1, 28).ch, rt::glyph::TR1);
    EXPECT_EQ(at(3, 1).ch, rt::glyph::LT1) << "the separator joins the frame";
    EXPECT_EQ(at(3, 28).ch, rt::glyph::RT1);
    EXPECT_EQ(at(1, 8).ch, ' ') << "the gap blanks the frame line";
    EXPECT_EQ(at(1, 21).ch, rt::glyph::H1);
    std::string title;
    for (int c = 9; c < 14; ++c) title.push_back(static_cast<char>(at(1, c).ch));
    EXPECT_EQ(title, "TITLE");
  }
  // Closing gives the screen back as it was.
  EXPECT_EQ(rt::screen().at(5, 10).ch, static_cast<uint8_t>('A' + (5 * 7 + 10) % 26));
}

TEST(LayoutTest, DropShadowDarkensBeneathAndLeavesTheCornersTransparent) {
  const rt::Layout l = popup();
  patternScreen();
  const rt::Screen before = rt::screen();
  rt::Window w(l);
  auto at = [](int r, int c) { return rt::screen().at(5 + r - 1, 10 + c - 1); };
  auto under = [&](int r, int c) { return before.at(5 + r - 1, 10 + c - 1); };
  struct Row {
    const char* id;
    int row, col;
    bool shadow;  // false: transparent
  } rows[] = {
      {"right band, top corner", 1, 29, false}, {"right band, row 2", 2, 30, false},
      {"right band from row 3", 3, 29, true},   {"right band, last row", 8, 30, true},
      {"bottom row, corner", 8, 1, false},      {"bottom row, column 3", 8, 3, false},
      {"bottom row from column 4", 8, 4, true}, {"bottom row, under the frame", 8, 20, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    const rt::Cell expected = r.shadow ? rt::Cell{under(r.row, r.col).ch, 0x08} : under(r.row, r.col);
    EXPECT_EQ(at(r.row, r.col), expected);
  }
}

TEST(LayoutTest, ARowOrColumnOfZeroCentresTheWindow) {
  rt::Layout l;
  l.rows = 24;
  l.cols = 50;
  l.row = 0;
  l.col = 0;
  EXPECT_EQ(l.screenRow(), 1);
  EXPECT_EQ(l.screenCol(), 16);
  l.rows = 6;
  l.cols = 51;
  EXPECT_EQ(l.screenRow(), 10);
  EXPECT_EQ(l.screenCol(), 15);
}

}  // namespace
