/*
 * Builds the window in layers, each step drawing over the earlier ones, so the order of the loops
 * decides what shows. Texts come after gaps and paints because a text without a colour takes its
 * attribute from the screen through colourAt.
 */
#include "forms/form_window.h"

#include <string>

#include "runtime/term/screen.h"

namespace forms {

uint8_t colourAt(const rt::Window& window, int row, int col) {
  // Window positions are 1-based: with top() at 3, row 1 is screen row 3 + 1 - 1 = 3.
  const int r = window.top() + row - 1, c = window.left() + col - 1;
  return rt::Screen::inside(r, c) ? rt::screen().at(r, c).attr : window.colour();
}

void drawFormWindow(rt::Window& window, const FormWindow& settings) {
  if (settings.frameRows > 0 && settings.frameCols > 0) {
    window.box(1, 1, settings.frameRows, settings.frameCols, rt::Frame::Single,
               settings.frameColour);
  }
  for (int row : settings.separators) {
    window.hline(row, 1, settings.frameCols, rt::Frame::Single, settings.frameColour, true);
  }
  for (const FormGap& gap : settings.gaps) {
    // Both ends count: columns 30 to 49 give 20 blanks; a reversed gap draws nothing.
    const int width = gap.toCol - gap.fromCol + 1;
    if (width > 0) window.show(gap.row, gap.fromCol, std::string(size_t(width), ' '), gap.colour);
  }
  for (const FormPaint& p : settings.paints) {
    window.paint(p.area.row, p.area.col, p.area.height, p.area.width, p.colour);
  }
  for (const FormText& t : settings.texts) {
    // Colour 0 takes the attribute under the text's first cell for the whole text.
    const uint8_t attr = t.colour != 0 ? t.colour : colourAt(window, t.row, t.col);
    window.show(t.row, t.col, t.text, attr);
  }
  // Outside the frame: the screen beneath shows through, except where the shadow lies.
  if (settings.cols > settings.frameCols) {
    // With 76 columns and a 74-column frame, this covers columns 75 and 76.
    window.transparent(1, settings.frameCols + 1, settings.rows,
                       settings.cols - settings.frameCols);
  }
  if (settings.rows > settings.frameRows) {
    window.transparent(settings.frameRows + 1, 1, settings.rows - settings.frameRows,
                       settings.cols);
  }
  for (const FormArea& s : settings.shadows) window.shadow(s.row, s.col, s.height, s.width);
}

}  // namespace forms
