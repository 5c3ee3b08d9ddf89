// The virtual screen: a grid of cells, written by windows and read by terminals and tests.
#include "runtime/term/screen.h"

#include <algorithm>
#include <cassert>

namespace rt {

Cell& Screen::at(int row, int col) {
  assert(inside(row, col));
  // Cells lie row by row from index 0: (1, 1) is 0, (2, 1) is 80 and (25, 80) is 1999.
  return cells_[static_cast<size_t>((row - 1) * Cols + (col - 1))];
}

const Cell& Screen::at(int row, int col) const {
  assert(inside(row, col));
  return cells_[static_cast<size_t>((row - 1) * Cols + (col - 1))];
}

void Screen::put(int row, int col, std::string_view text, uint8_t attr) {
  if (row < 1 || row > Rows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (c > Cols) break;
    // Text may start left of the screen: "ABCD" at column -1 loses A and B, and C lands in column
    // 1.
    if (c < 1) continue;
    at(row, c) = Cell{static_cast<uint8_t>(text[i]), attr};
  }
}

void Screen::fill(int row, int col, int height, int width, uint8_t ch, uint8_t attr) {
  // Clipping first keeps at() within its assertion: row 24 with height 5 ends at 25, not 28. A
  // zero height or width leaves the end before the start, so nothing is written.
  const int r0 = std::max(row, 1), r1 = std::min(row + height - 1, Rows);
  const int c0 = std::max(col, 1), c1 = std::min(col + width - 1, Cols);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) at(r, c) = Cell{ch, attr};
}

void Screen::paint(int row, int col, int height, int width, uint8_t attr) {
  const int r0 = std::max(row, 1), r1 = std::min(row + height - 1, Rows);
  const int c0 = std::max(col, 1), c1 = std::min(col + width - 1, Cols);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) at(r, c).attr = attr;
}

std::string Screen::rowText(int row) const {
  std::string bytes;
  bytes.reserve(Cols);
  // The row is not clipped here, so it must be 1 to 25.
  for (int c = 1; c <= Cols; ++c) bytes += static_cast<char>(at(row, c).ch);
  return cp437ToUtf8(bytes);
}

std::string Screen::dump() const {
  std::string out;
  for (int r = 1; r <= Rows; ++r) {
    if (r > 1) out += '\n';
    out += rowText(r);
  }
  return out;
}

// Built on the first call; every caller shares this one object.
Screen& screen() {
  static Screen theScreen;
  return theScreen;
}

}  // namespace rt
