// A screen's window as data: its size and place, colour and help name, and what is drawn on
// it (frames, lines, gaps, painted areas, texts, shadows, transparent areas), item by item in
// the order listed, so that a screen's layout reads as the table of rows and columns it is
// made from. Plain data, built once by the screen's procedure; drawing it cannot fail.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"

namespace rt {

struct LayoutItem {
  enum class Kind : uint8_t { Box, Line, VLine, Gap, Paint, Text, Shadow, Transparent };
  Kind kind = Kind::Text;
  int row = 1, col = 1, height = 1, width = 1;
  Frame frame = Frame::Single;
  // Text: 0 takes the colour the layout gives that cell before the text (a title in a
  // painted gap comes out in the gap's colour); the window's colour where nothing painted it.
  uint8_t attr = 0;
  std::string text;  // code page 437
};

// The items, one constructor per kind. Positions are window-relative.
// A frame of lines around height x width from row, col; it joins lines already drawn.
LayoutItem box(int row, int col, int height, int width, uint8_t attr, Frame frame = Frame::Single);
// A horizontal line whose ends join the frame they meet (a separator).
LayoutItem line(int row, int col, int width, uint8_t attr, Frame frame = Frame::Single);
// A vertical line; its ends join the lines they meet.
LayoutItem vline(int row, int col, int height, uint8_t attr, Frame frame = Frame::Single);
// A gap in a frame line: the cells from fromCol to toCol blanked in `attr` (the title's place).
LayoutItem gap(int row, int fromCol, int toCol, uint8_t attr);
// An area recoloured, its characters kept.
LayoutItem paint(int row, int col, int height, int width, uint8_t attr);
LayoutItem text(int row, int col, std::string text, uint8_t attr = 0);
// What lies beneath, darkened to dark grey on black; or shown unchanged.
LayoutItem shadow(int row, int col, int height, int width);
LayoutItem transparent(int row, int col, int height, int width);

// The common shadow of a pop-up window: two columns wide on the right from `fromRow` down,
// and one row deep below from `fromCol` to the right edge; the two corners it leaves free
// show what lies beneath. Drawn after the items. fromRow 0: no such shadow.
struct DropShadow {
  int fromRow = 0, fromCol = 0;
};

struct Layout {
  int rows = 25, cols = 80;          // the whole window, shadow included
  int row = 1, col = 1;              // screen position of window row 1, column 1; 0 centres it
  uint8_t colour = palette::Window;  // the window's colour (white on blue)
  std::string help;                  // help window name for F1 ("" none)
  std::vector<LayoutItem> items;
  DropShadow shadow;

  // The screen row and column of the window, centring where row or col is 0.
  int screenRow() const;
  int screenCol() const;
  // The colour of a window cell once the first `before` items are drawn (every item by
  // default): the last item that coloured it, else the window's colour. Texts with colour 0
  // read their colour here, so no colour is read back from the screen. Shadow and
  // transparent cells take what lies beneath, which the layout does not know: they are not
  // counted.
  uint8_t colourAt(int row, int col, size_t before = static_cast<size_t>(-1)) const;
};

// Draws the layout's items and its drop shadow into an open window of its size.
void drawLayout(Window& window, const Layout& layout);

}  // namespace rt
