// Drawing a layout: one pass over its items in order, then the drop shadow.
#include "runtime/ui/layout.h"

#include <algorithm>

#include "runtime/term/screen.h"
#include "runtime/ui/palette.h"

namespace rt {
namespace {

// Fills the fields shared by every kind; frame and text keep their defaults until the builder that
// needs them sets them.
LayoutItem item(LayoutItem::Kind kind, int row, int col, int height, int width, uint8_t attr) {
  LayoutItem i;
  i.kind = kind;
  i.row = row;
  i.col = col;
  i.height = height;
  i.width = width;
  i.attr = attr;
  return i;
}

// The far edges are exclusive: top 3 with height 2 covers rows 3 and 4. A height or width of zero
// or less therefore contains no cell.
bool inArea(int row, int col, int top, int left, int height, int width) {
  return row >= top && row < top + height && col >= left && col < left + width;
}

// Whether the item gives the cell its colour.
bool colours(const LayoutItem& i, int row, int col) {
  using K = LayoutItem::Kind;
  switch (i.kind) {
    case K::Box: {
      if (!inArea(row, col, i.row, i.col, i.height, i.width)) return false;
      // Only the border cells count, so a cell inside the frame keeps the colour of an earlier
      // item or of the window.
      return row == i.row || row == i.row + i.height - 1 || col == i.col || col == i.col + i.width - 1;
    }
    case K::Line:
    case K::Gap: return row == i.row && col >= i.col && col < i.col + i.width;
    case K::VLine: return col == i.col && row >= i.row && row < i.row + i.height;
    case K::Paint: return inArea(row, col, i.row, i.col, i.height, i.width);
    case K::Text: return row == i.row && col >= i.col && col < i.col + static_cast<int>(i.text.size());
    case K::Shadow:
    case K::Transparent: return false;
  }
  return false;
}

// Size 10 on a screen of 25 starts at (25 - 10) / 2 + 1 = 8, leaving 7 free before it and 8 after.
// A size larger than the screen would give a start below 1, so it is held at 1.
int centred(int given, int size, int screenSize) {
  return given > 0 ? given : std::max(1, (screenSize - size) / 2 + 1);
}

}  // namespace

LayoutItem box(int row, int col, int height, int width, uint8_t attr, Frame frame) {
  LayoutItem i = item(LayoutItem::Kind::Box, row, col, height, width, attr);
  i.frame = frame;
  return i;
}

LayoutItem line(int row, int col, int width, uint8_t attr, Frame frame) {
  LayoutItem i = item(LayoutItem::Kind::Line, row, col, 1, width, attr);
  i.frame = frame;
  return i;
}

LayoutItem vline(int row, int col, int height, uint8_t attr, Frame frame) {
  LayoutItem i = item(LayoutItem::Kind::VLine, row, col, height, 1, attr);
  i.frame = frame;
  return i;
}

LayoutItem gap(int row, int fromCol, int toCol, uint8_t attr) {
  // Both end columns belong to the gap, hence the + 1: columns 5 to 9 make a width of 5.
  return item(LayoutItem::Kind::Gap, row, fromCol, 1, toCol - fromCol + 1, attr);
}

LayoutItem paint(int row, int col, int height, int width, uint8_t attr) {
  return item(LayoutItem::Kind::Paint, row, col, height, width, attr);
}

LayoutItem text(int row, int col, std::string text, uint8_t attr) {
  // The size has to be taken before the string is moved from in the next statement.
  LayoutItem i = item(LayoutItem::Kind::Text, row, col, 1, static_cast<int>(text.size()), attr);
  i.text = std::move(text);
  return i;
}

LayoutItem shadow(int row, int col, int height, int width) {
  return item(LayoutItem::Kind::Shadow, row, col, height, width, palette::Shadow);
}

LayoutItem transparent(int row, int col, int height, int width) {
  return item(LayoutItem::Kind::Transparent, row, col, height, width, 0);
}

// The size includes the drop shadow, so it is frame and shadow together that are centred.
int Layout::screenRow() const { return centred(row, rows, Screen::Rows); }
int Layout::screenCol() const { return centred(col, cols, Screen::Cols); }

uint8_t Layout::colourAt(int r, int c, size_t before) const {
  const size_t end = std::min(before, items.size());
  // Walks from the newest item back, so the first match is the one drawn last. The test comes
  // before the decrement because n is unsigned and could not go below zero to end the loop.
  for (size_t n = end; n-- > 0;) {
    const LayoutItem& i = items[n];
    if (!colours(i, r, c)) continue;
    // A text of colour 0 took the colour beneath it.
    if (i.kind == LayoutItem::Kind::Text && i.attr == 0) return colourAt(r, c, n);
    return i.attr;
  }
  return colour;
}

void drawLayout(Window& w, const Layout& layout) {
  using K = LayoutItem::Kind;
  for (size_t n = 0; n < layout.items.size(); ++n) {
    const LayoutItem& i = layout.items[n];
    switch (i.kind) {
      case K::Box: w.box(i.row, i.col, i.height, i.width, i.frame, i.attr); break;
      case K::Line: w.hline(i.row, i.col, i.width, i.frame, i.attr, true); break;
      case K::VLine: w.vline(i.row, i.col, i.height, i.frame, i.attr); break;
      // A gap whose end lies left of its start can have a negative width, which the cast would
      // turn into a huge length; the clamp makes it an empty string.
      case K::Gap: w.show(i.row, i.col, std::string(static_cast<size_t>(std::max(i.width, 0)), ' '), i.attr); break;
      case K::Paint: w.paint(i.row, i.col, i.height, i.width, i.attr); break;
      // Passing n leaves later items out of the lookup. The colour is found for the text's first
      // cell and used for its whole length, even where it crosses into another colour.
      case K::Text: w.show(i.row, i.col, i.text, i.attr != 0 ? i.attr : layout.colourAt(i.row, i.col, n)); break;
      case K::Shadow: w.shadow(i.row, i.col, i.height, i.width); break;
      case K::Transparent: w.transparent(i.row, i.col, i.height, i.width); break;
    }
  }
  const DropShadow& s = layout.shadow;
  if (s.fromRow > 0) {
    const int rows = layout.rows, cols = layout.cols;
    // With 10 rows, 40 columns, fromRow 2 and fromCol 3, row 1 stays clear at columns 39-40 and
    // rows 2-10 are shaded there; in row 10, columns 1-2 stay clear and 3-40 are shaded.
    w.transparent(1, cols - 1, s.fromRow - 1, 2);
    w.shadow(s.fromRow, cols - 1, rows - s.fromRow + 1, 2);
    w.transparent(rows, 1, 1, s.fromCol - 1);
    w.shadow(rows, s.fromCol, 1, cols - s.fromCol + 1);
  }
}

// Opening from a layout lives here, beside the drawing it ends with.
Window::Window(const Layout& layout)
    : Window(layout.rows, layout.cols, layout.screenRow(), layout.screenCol(), layout.colour) {
  // The delegated constructor has finished by now, so drawLayout receives a fully constructed
  // window.
  setHelp(layout.help);
  drawLayout(*this, layout);
}

}  // namespace rt
