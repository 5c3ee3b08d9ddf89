#include "forms/form_window.h"

#include <string>

#include "runtime/screen.h"

namespace forms {

uint8_t colourAt(const rt::Window& window, int row, int col) {
  const int r = window.top() + row - 1, c = window.left() + col - 1;
  return rt::Screen::inside(r, c) ? rt::screen().at(r, c).attr : window.colour();
}

void drawFormWindow(rt::Window& window, const FormWindow& spec) {
  if (spec.frameRows > 0 && spec.frameCols > 0) {
    window.box(1, 1, spec.frameRows, spec.frameCols, rt::Frame::Single, spec.frameColour);
  }
  for (int row : spec.separators) {
    window.hline(row, 1, spec.frameCols, rt::Frame::Single, spec.frameColour, true);
  }
  for (const FormGap& gap : spec.gaps) {
    const int width = gap.toCol - gap.fromCol + 1;
    if (width > 0) window.show(gap.row, gap.fromCol, std::string(size_t(width), ' '), gap.colour);
  }
  for (const FormPaint& p : spec.paints) {
    window.paint(p.area.row, p.area.col, p.area.height, p.area.width, p.colour);
  }
  for (const FormText& t : spec.texts) {
    const uint8_t attr = t.colour != 0 ? t.colour : colourAt(window, t.row, t.col);
    window.show(t.row, t.col, t.text, attr);
  }
  // Outside the frame: the screen beneath shows through, except where the shadow lies.
  if (spec.cols > spec.frameCols) {
    window.transparent(1, spec.frameCols + 1, spec.rows, spec.cols - spec.frameCols);
  }
  if (spec.rows > spec.frameRows) {
    window.transparent(spec.frameRows + 1, 1, spec.rows - spec.frameRows, spec.cols);
  }
  for (const FormArea& s : spec.shadows) window.shadow(s.row, s.col, s.height, s.width);
}

}  // namespace forms
