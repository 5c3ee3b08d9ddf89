// Character-only cell writes: see cell_text.h.
#include "browse/cell_text.h"

#include "runtime/term/screen.h"

namespace browse {
namespace {

// The screen cell of a window position, or nullptr outside the window or the screen.
rt::Cell* cellAt(const rt::Window& w, int row, int col) {
  if (row < 1 || col < 1 || row > w.rows() || col > w.cols()) return nullptr;
  // Window positions count from 1, hence the - 1: with top() at 12, row 3 is screen row 14.
  const int sr = w.top() + row - 1, sc = w.left() + col - 1;
  if (!rt::Screen::inside(sr, sc)) return nullptr;
  return &rt::screen().at(sr, sc);
}

}  // namespace

void putChars(const rt::Window& w, int row, int col, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Each character is clipped by itself, so text starting left of column 1 still shows its tail.
    if (rt::Cell* c = cellAt(w, row, col + static_cast<int>(i))) c->ch = static_cast<uint8_t>(text[i]);
  }
}

void blankChars(const rt::Window& w, int row, int col, int height, int width) {
  for (int r = row; r < row + height; ++r)
    for (int c = col; c < col + width; ++c)
      if (rt::Cell* cell = cellAt(w, r, c)) cell->ch = ' ';
}

void scrollChars(const rt::Window& w, int row, int col, int height, int width, int n) {
  if (n == 0 || height <= 0) return;
  auto charOf = [&](int r, int c) -> uint8_t {
    // Rows beyond the area read as blank even where the window has text, so a frame line next to
    // it is never pulled in.
    if (r < row || r >= row + height) return ' ';
    const rt::Cell* cell = cellAt(w, r, c);
    return cell ? cell->ch : static_cast<uint8_t>(' ');
  };
  if (n > 0) {
    // Top row first, so row r + n is read before it is overwritten.
    for (int r = row; r < row + height; ++r)
      for (int c = col; c < col + width; ++c)
        if (rt::Cell* cell = cellAt(w, r, c)) cell->ch = charOf(r + n, c);
  } else {
    // Bottom row first, since the source now lies above; from the top, n = -1 would spread the
    // blank row over the whole area.
    for (int r = row + height - 1; r >= row; --r)
      for (int c = col; c < col + width; ++c)
        if (rt::Cell* cell = cellAt(w, r, c)) cell->ch = charOf(r + n, c);
  }
}

}  // namespace browse
