/*
 * Checks that text windows laid over one shared screen of 25 rows by 80 columns draw inside their
 * own bounds and put back what they covered. The fixture fills the screen with a pattern; a test
 * then opens windows, draws through them and reads the result straight from screen(). A window is
 * given as rows, columns, top, left and colour, and its own coordinates start at 1, so window row
 * r is screen row top + r - 1. Closing is done by scope: an inner block ends a window's life
 * before the screen is compared with an earlier snapshot.
 */
#include "runtime/ui/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/fresh_run.h"

namespace rt {
namespace {

// Cells are stored row by row, so screen cell (r, c) is at index (r - 1) * 80 + c - 1; row 15,
// column 49 is 14 * 80 + 48.
std::vector<Cell> snapshot() {
  std::vector<Cell> cells;
  for (int r = 1; r <= Screen::Rows; ++r)
    for (int c = 1; c <= Screen::Cols; ++c) cells.push_back(screen().at(r, c));
  return cells;
}

// A screen where every cell differs from its neighbours, so a misplaced restore shows.
class WindowTest : public support::FreshRunTest {
 protected:
  void SetUp() override {
    FreshRunTest::SetUp();
    ASSERT_EQ(Window::topWindow(), nullptr);
    // Characters run from '!' to 'z' and colours from 1 to 127, so no pattern cell can pass for a
    // blank. Cell (1, 1) gets '!' + 8, which is ')', with colour 3.
    for (int r = 1; r <= Screen::Rows; ++r)
      for (int c = 1; c <= Screen::Cols; ++c)
        screen().at(r, c) = Cell{static_cast<uint8_t>('!' + (r * 7 + c) % 90), static_cast<uint8_t>((r + c) % 127 + 1)};
    // Hidden and away from the corner, so a cursor that is merely reset instead of restored gives
    // itself away.
    screen().setCursor(3, 4);
    screen().hideCursor();
  }
  // Takes screen positions, not window ones, and returns the raw screen bytes without converting
  // them to UTF-8.
  static std::string text(int row, int col, int n) {
    std::string s;
    for (int c = col; c < col + n; ++c) s += static_cast<char>(screen().at(row, c).ch);
    return s;
  }
};

TEST_F(WindowTest, ClosingNestedWindowsRestoresEveryCellAndTheCursor) {
  const auto original = snapshot();
  {
    // Covers screen rows 5 to 14 and columns 10 to 49, hence the two corner checks below.
    Window outer(10, 40, 5, 10, 0x1F);
    EXPECT_EQ(screen().at(5, 10), (Cell{' ', 0x1F}));
    EXPECT_EQ(screen().at(14, 49), (Cell{' ', 0x1F}));
    EXPECT_EQ(screen().at(15, 49), original[14 * 80 + 48]);  // just outside stays
    outer.show(2, 3, "outer");
    outer.setCursor(2, 3);
    // Taken after the text is shown, so closing the inner window has to bring back the outer one's
    // contents as well as the pattern.
    const auto withOuter = snapshot();
    {
      Window inner(6, 30, 12, 45, 0x4E);  // overlaps the outer window and runs off the right
      // Columns 45 to 74 pass the outer window's edge but not the screen's, so nothing is cut.
      EXPECT_EQ(inner.cols(), 30);
      inner.show(1, 1, "inner");
      inner.setCursor(1, 6);
      EXPECT_EQ(Window::topWindow(), &inner);
      EXPECT_TRUE(screen().cursorVisible());
    }
    EXPECT_EQ(snapshot(), withOuter);
    // Window position (2, 3) of the outer window is screen row 5 + 2 - 1 = 6 and column 10 + 3 - 1
    // = 12.
    EXPECT_EQ(screen().cursorRow(), 6);
    EXPECT_EQ(screen().cursorCol(), 12);
    EXPECT_TRUE(screen().cursorVisible());
  }
  EXPECT_EQ(snapshot(), original);
  EXPECT_EQ(screen().cursorRow(), 3);
  EXPECT_EQ(screen().cursorCol(), 4);
  EXPECT_FALSE(screen().cursorVisible());
  EXPECT_EQ(Window::topWindow(), nullptr);
}

TEST_F(WindowTest, WindowsBeyondTheScreenAreCutAndTextStopsAtTheirEdge) {
  const auto original = snapshot();
  {
    Window w(10, 20, 20, 70, 0x70);
    // Only rows 20 to 25 and columns 70 to 80 exist on the screen, which leaves 6 by 11.
    EXPECT_EQ(w.rows(), 6);
    EXPECT_EQ(w.cols(), 11);
    // Window column 9 is screen column 78, so three letters fit before the edge.
    w.show(1, 9, "abcdef");
    EXPECT_EQ(text(20, 78, 3), "abc");
    w.show(7, 1, "below the window");  // ignored
    // Column 0 counts as a position: x falls on -1, y on 0 and z on 1.
    w.show(1, -1, "xyz");              // starts left of the window: only "z" shows
    EXPECT_EQ(screen().at(20, 70).ch, 'z');
  }
  EXPECT_EQ(snapshot(), original);
}

TEST_F(WindowTest, ShadowKeepsTheCharactersBeneathInDarkGreyAndTransparentKeepsThemAsTheyWere) {
  const auto original = snapshot();
  Window w(5, 12, 4, 6, 0x1F);
  w.shadow(2, 11, 4, 2);  // right shadow, two columns wide
  w.shadow(5, 3, 1, 10);  // bottom shadow
  w.transparent(1, 11, 1, 2);
  w.transparent(5, 1, 1, 2);
  struct Row {
    const char* id;
    int wr, wc;
    bool dark;
  };
  // Each row probes one window cell; dark says whether a shadow or a transparent area was laid
  // there.
  const Row rows[] = {{"right-shadow", 3, 12, true},
                      {"bottom-shadow", 5, 5, true},
                      {"top-right-corner", 1, 12, false},
                      {"bottom-left-corner", 5, 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // Window to screen position: the right shadow's (3, 12) becomes (6, 17), found at index 5 * 80
    // + 16 in the snapshot.
    const int sr = 4 + r.wr - 1, sc = 6 + r.wc - 1;
    const Cell under = original[static_cast<size_t>((sr - 1) * 80 + sc - 1)];
    EXPECT_EQ(screen().at(sr, sc).ch, under.ch);
    EXPECT_EQ(screen().at(sr, sc).attr, r.dark ? 0x08 : under.attr);
  }
  EXPECT_EQ(screen().at(4, 6), (Cell{' ', 0x1F}));  // the window itself is untouched
}

// Reads the window's area back from the screen and converts it from code page 437, so expected
// frames can be written as line-drawing text, one line per window row.
std::string frameRows(const Window& w) {
  std::string out;
  for (int r = 1; r <= w.rows(); ++r) {
    std::string bytes;
    for (int c = 1; c <= w.cols(); ++c) bytes += static_cast<char>(screen().at(w.top() + r - 1, w.left() + c - 1).ch);
    out += cp437ToUtf8(bytes) + "\n";
  }
  return out;
}

TEST_F(WindowTest, BoxesAndLinesJoinWithCornersTeesAndCrosses) {
  struct Row {
    const char* id;
    Frame box;
    Frame line;
    bool tees;
    const char* expected;
  };
  const Row rows[] = {
      {"single-box-single-line", Frame::Single, Frame::Single, true, "┌──┬─┐\n│  │ │\n├──┼─┤\n│  │ │\n└──┴─┘\n"},
      {"double-box-double-line", Frame::Double, Frame::Double, true, "╔══╦═╗\n║  ║ ║\n╠══╬═╣\n║  ║ ║\n╚══╩═╝\n"},
      {"double-box-single-line", Frame::Double, Frame::Single, true, "╔══╤═╗\n║  │ ║\n╟──┼─╢\n║  │ ║\n╚══╧═╝\n"},
      {"single-box-double-line", Frame::Single, Frame::Double, true, "┌──╥─┐\n│  ║ │\n╞══╬═╡\n│  ║ │\n└──╨─┘\n"},
      {"no-tees", Frame::Single, Frame::Single, false, "┌──┬─┐\n│  │ │\n───┼──\n│  │ │\n└──┴─┘\n"},
  };
  // The line styles meet in the border cells: a double box with a single line gives ╤, keeping the
  // double border and adding a single arm. With tees off, the horizontal line overwrites the
  // border with plain ─, while the vertical line drawn afterwards still forms its tees and the
  // cross.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    Window w(5, 6, 2, 2, 0x1F);
    w.box(1, 1, 5, 6, r.box, 0x70);
    w.hline(3, 1, 6, r.line, 0x70, r.tees);
    w.vline(1, 4, 5, r.line, 0x70);
    EXPECT_EQ(frameRows(w), r.expected);
    EXPECT_EQ(screen().at(2, 2).attr, 0x70);
  }
}

TEST_F(WindowTest, AFrameDrawnOnASeparatorJoinsIt) {
  Window w(5, 8, 1, 1, 0x1F);
  w.box(1, 1, 5, 8, Frame::Single, 0x70);
  w.hline(2, 1, 8, Frame::Single, 0x70);
  // The top edge lies on the separator in row 2 and the bottom edge on the outer frame in row 5,
  // so all four corners turn into tees.
  w.box(2, 2, 4, 6, Frame::Double, 0x70);  // an inner frame from the separator down
  EXPECT_EQ(frameRows(w), "┌──────┐\n├╦════╦┤\n│║    ║│\n│║    ║│\n└╩════╩┘\n");
}

TEST_F(WindowTest, LineTeesJoinAFrameOfTheirOwnStyleWhenNoneIsDrawn) {
  Window w(1, 5, 1, 1, 0x07);
  w.hline(1, 1, 5, Frame::Double, 0x07);
  EXPECT_EQ(frameRows(w), "╠═══╣\n");
}

TEST_F(WindowTest, ScrollMovesRowsOfAnAreaAndBlanksTheRowsBroughtIn) {
  struct Row {
    const char* id;
    int n;
    const char* expected;
  };
  // A positive count moves rows up and a negative one down. Down by one puts AAA in the second row
  // and drops DDD; a count of the height or more leaves only blanks.
  const Row rows[] = {
      {"up-one", 1, "xBBBx|xCCCx|xDDDx|x   x|"},         {"up-two", 2, "xCCCx|xDDDx|x   x|x   x|"},
      {"down-one", -1, "x   x|xAAAx|xBBBx|xCCCx|"},      {"whole-height", 4, "x   x|x   x|x   x|x   x|"},
      {"beyond-height", -9, "x   x|x   x|x   x|x   x|"}, {"none", 0, "xAAAx|xBBBx|xCCCx|xDDDx|"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    Window w(4, 5, 10, 10, 0x1F);
    for (int i = 0; i < 4; ++i) w.show(i + 1, 1, std::string("x") + std::string(3, static_cast<char>('A' + i)) + "x");
    w.setColour(0x2F);
    // The area is columns 2 to 4, so the x at either end has to stay in place.
    w.scroll(1, 2, 4, 3, r.n);
    std::string got;
    for (int i = 0; i < 4; ++i) got += text(10 + i, 10, 5) + "|";
    EXPECT_EQ(got, r.expected);
    if (r.n != 0) {
      EXPECT_EQ(screen().at(r.n > 0 ? 13 : 10, 11).attr, 0x2F);  // blanks take the colour
    }
  }
}

TEST_F(WindowTest, ClearAndPaintStayInsideTheWindow) {
  Window w(3, 4, 5, 5, 0x1F);
  w.show(1, 1, "abcd", 0x1F);
  // Asks for 5 rows and 9 columns in a window of 3 by 4. Painting changes colours and keeps the
  // characters, as the b shows.
  w.paint(1, 2, 5, 9, 0x4E);
  EXPECT_EQ(screen().at(5, 5).attr, 0x1F);
  EXPECT_EQ(screen().at(5, 6), (Cell{'b', 0x4E}));
  EXPECT_NE(screen().at(5, 9).attr, 0x4E);  // just right of the window
  // The blank takes the window's colour 0x1F, not the 0x4E painted there before.
  w.clear(1, 3, 1, 1);
  EXPECT_EQ(screen().at(5, 7), (Cell{' ', 0x1F}));
  w.clear();
  EXPECT_EQ(screen().at(5, 6), (Cell{' ', 0x1F}));
}

TEST_F(WindowTest, CurrentHelpIsTheTopMostWindowThatNamesOne) {
  EXPECT_EQ(Window::currentHelp(), "");
  Window menu(5, 20, 2, 2, 0x1F);
  menu.setHelp("MAIN MENU");
  {
    // Names no help of its own, so the lookup has to pass through it to the menu beneath.
    Window notice(3, 10, 4, 4, 0x1F);
    EXPECT_EQ(Window::currentHelp(), "MAIN MENU");
    {
      Window form(3, 10, 6, 6, 0x1F);
      form.setHelp("FORM");
      EXPECT_EQ(Window::currentHelp(), "FORM");
    }
    EXPECT_EQ(Window::currentHelp(), "MAIN MENU");
  }
}

}  // namespace
}  // namespace rt
