// The window stack. Each window keeps the cells it covers (and the cursor state) from the
// moment it opens; closing puts them back, so the screen after a procedure returns is the
// screen it found. Lines join: a line drawn across or up to another line gets the tee or
// cross glyph of the two styles where code page 437 has one.
#include "runtime/ui/window.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "runtime/ui/palette.h"

namespace rt {
namespace {

Window* g_top = nullptr;

// A box glyph as its four arms (up, down, left, right), each 0 none, 1 single, 2 double,
// packed two bits apiece: up << 6 | down << 4 | left << 2 | right.
constexpr uint8_t arms(int up, int down, int left, int right) {
  return static_cast<uint8_t>(up << 6 | down << 4 | left << 2 | right);
}
constexpr int armUp(uint8_t a) { return a >> 6 & 3; }
constexpr int armDown(uint8_t a) { return a >> 4 & 3; }
constexpr int armLeft(uint8_t a) { return a >> 2 & 3; }
constexpr int armRight(uint8_t a) { return a & 3; }

struct BoxGlyph {
  uint8_t byte;
  uint8_t arms;
};

// Every line glyph of code page 437 (0xB3 .. 0xDA).
constexpr BoxGlyph kBoxGlyphs[] = {
    {0xB3, arms(1, 1, 0, 0)}, {0xB4, arms(1, 1, 1, 0)}, {0xB5, arms(1, 1, 2, 0)}, {0xB6, arms(2, 2, 1, 0)},
    {0xB7, arms(0, 2, 1, 0)}, {0xB8, arms(0, 1, 2, 0)}, {0xB9, arms(2, 2, 2, 0)}, {0xBA, arms(2, 2, 0, 0)},
    {0xBB, arms(0, 2, 2, 0)}, {0xBC, arms(2, 0, 2, 0)}, {0xBD, arms(2, 0, 1, 0)}, {0xBE, arms(1, 0, 2, 0)},
    {0xBF, arms(0, 1, 1, 0)}, {0xC0, arms(1, 0, 0, 1)}, {0xC1, arms(1, 0, 1, 1)}, {0xC2, arms(0, 1, 1, 1)},
    {0xC3, arms(1, 1, 0, 1)}, {0xC4, arms(0, 0, 1, 1)}, {0xC5, arms(1, 1, 1, 1)}, {0xC6, arms(1, 1, 0, 2)},
    {0xC7, arms(2, 2, 0, 1)}, {0xC8, arms(2, 0, 0, 2)}, {0xC9, arms(0, 2, 0, 2)}, {0xCA, arms(2, 0, 2, 2)},
    {0xCB, arms(0, 2, 2, 2)}, {0xCC, arms(2, 2, 0, 2)}, {0xCD, arms(0, 0, 2, 2)}, {0xCE, arms(2, 2, 2, 2)},
    {0xCF, arms(1, 0, 2, 2)}, {0xD0, arms(2, 0, 1, 1)}, {0xD1, arms(0, 1, 2, 2)}, {0xD2, arms(0, 2, 1, 1)},
    {0xD3, arms(2, 0, 0, 1)}, {0xD4, arms(1, 0, 0, 2)}, {0xD5, arms(0, 1, 0, 2)}, {0xD6, arms(0, 2, 0, 1)},
    {0xD7, arms(2, 2, 1, 1)}, {0xD8, arms(1, 1, 2, 2)}, {0xD9, arms(1, 0, 1, 0)}, {0xDA, arms(0, 1, 0, 1)},
};

struct BoxTables {
  std::array<uint8_t, 256> armsOf{};   // byte -> arms (0 for bytes that are no line)
  std::array<uint8_t, 256> glyphOf{};  // arms -> byte (0 where code page 437 has none)
};

const BoxTables& boxTables() {
  static const BoxTables t = [] {
    BoxTables b;
    for (const BoxGlyph& g : kBoxGlyphs) {
      b.armsOf[g.byte] = g.arms;
      b.glyphOf[g.arms] = g.byte;
    }
    return b;
  }();
  return t;
}

// The glyph for a line piece with arms `drawn` laid over the cell byte `existing`: the
// drawn arms win, the existing line keeps its other arms. Where no glyph has that mix of
// styles, each axis takes one style (the drawn one where the piece has that axis).
uint8_t joinLine(uint8_t existing, uint8_t drawn) {
  const BoxTables& t = boxTables();
  const uint8_t old = t.armsOf[existing];
  auto pick = [](int d, int o) { return d != 0 ? d : o; };
  int up = pick(armUp(drawn), armUp(old)), down = pick(armDown(drawn), armDown(old));
  int left = pick(armLeft(drawn), armLeft(old)), right = pick(armRight(drawn), armRight(old));
  if (uint8_t g = t.glyphOf[arms(up, down, left, right)]; g != 0) return g;
  const int v =
      std::max(armUp(drawn), armDown(drawn)) != 0 ? std::max(armUp(drawn), armDown(drawn)) : std::max(up, down);
  const int h = std::max(armLeft(drawn), armRight(drawn)) != 0 ? std::max(armLeft(drawn), armRight(drawn))
                                                               : std::max(left, right);
  up = up ? v : 0, down = down ? v : 0, left = left ? h : 0, right = right ? h : 0;
  if (uint8_t g = t.glyphOf[arms(up, down, left, right)]; g != 0) return g;
  return (armLeft(drawn) | armRight(drawn)) != 0 ? t.glyphOf[arms(0, 0, h, h)] : t.glyphOf[arms(v, v, 0, 0)];
}

bool hasVertical(uint8_t byte) {
  const uint8_t a = boxTables().armsOf[byte];
  return armUp(a) != 0 || armDown(a) != 0;
}
bool hasHorizontal(uint8_t byte) {
  const uint8_t a = boxTables().armsOf[byte];
  return armLeft(a) != 0 || armRight(a) != 0;
}

int style(Frame f) { return f == Frame::Single ? 1 : 2; }

}  // namespace

Window::Window(int rows, int cols, int row, int col, uint8_t colour)
    : rows_(0), cols_(0), row_(row), col_(col), colour_(colour) {
  assert(row >= 1 && col >= 1);
  row_ = std::clamp(row, 1, Screen::Rows + 1);
  col_ = std::clamp(col, 1, Screen::Cols + 1);
  rows_ = std::clamp(rows, 0, Screen::Rows - row_ + 1);
  cols_ = std::clamp(cols, 0, Screen::Cols - col_ + 1);

  Screen& s = screen();
  savedCursorRow_ = s.cursorRow();
  savedCursorCol_ = s.cursorCol();
  savedCursorVisible_ = s.cursorVisible();
  saved_.reserve(static_cast<size_t>(rows_ * cols_));
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) saved_.push_back(s.at(row_ + r, col_ + c));
  s.fill(row_, col_, rows_, cols_, ' ', colour_);

  below_ = g_top;
  g_top = this;
}

Window::~Window() {
  // Windows close in reverse order of opening; restoring out of order would bring back
  // a stale picture of the windows above.
  assert(g_top == this);
  Screen& s = screen();
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) s.at(row_ + r, col_ + c) = saved_[static_cast<size_t>(r * cols_ + c)];
  if (savedCursorVisible_)
    s.setCursor(savedCursorRow_, savedCursorCol_);
  else {
    s.setCursor(savedCursorRow_, savedCursorCol_);
    s.hideCursor();
  }
  // Unlink wherever this window is, so the stack stays whole even after a misuse.
  Window** link = &g_top;
  while (*link != nullptr && *link != this) link = &(*link)->below_;
  if (*link == this) *link = below_;
}

const Cell& Window::beneath(int row, int col) const {
  assert(row >= 1 && row <= rows_ && col >= 1 && col <= cols_);
  return saved_[static_cast<size_t>((row - 1) * cols_ + (col - 1))];
}

void Window::show(int row, int col, std::string_view text) { show(row, col, text, colour_); }

void Window::show(int row, int col, std::string_view text, uint8_t attr) {
  if (row < 1 || row > rows_) return;
  Screen& s = screen();
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (c > cols_) break;
    if (c < 1) continue;
    s.at(row_ + row - 1, col_ + c - 1) = Cell{static_cast<uint8_t>(text[i]), attr};
  }
}

namespace {
// Puts one cell at a window position of `w`, ignoring positions outside it.
void putCell(const Window& w, int row, int col, uint8_t ch, uint8_t attr) {
  if (row < 1 || row > w.rows() || col < 1 || col > w.cols()) return;
  screen().at(w.top() + row - 1, w.left() + col - 1) = Cell{ch, attr};
}
uint8_t cellAt(const Window& w, int row, int col) {
  if (row < 1 || row > w.rows() || col < 1 || col > w.cols()) return ' ';
  return screen().at(w.top() + row - 1, w.left() + col - 1).ch;
}
}  // namespace

void Window::box(int row, int col, int height, int width, Frame frame, uint8_t attr) {
  if (height < 1 || width < 1) return;
  const int s = style(frame);
  // Each piece joins the lines already there, so a frame drawn on a separator or on another
  // frame meets it with tees instead of cutting it.
  auto piece = [&](int r, int c, uint8_t a) { putCell(*this, r, c, joinLine(cellAt(*this, r, c), a), attr); };
  if (height == 1) {
    for (int c = col; c < col + width; ++c) piece(row, c, arms(0, 0, s, s));
    return;
  }
  if (width == 1) {
    for (int r = row; r < row + height; ++r) piece(r, col, arms(s, s, 0, 0));
    return;
  }
  const int bottom = row + height - 1, right = col + width - 1;
  piece(row, col, arms(0, s, 0, s));
  piece(row, right, arms(0, s, s, 0));
  piece(bottom, col, arms(s, 0, 0, s));
  piece(bottom, right, arms(s, 0, s, 0));
  for (int c = col + 1; c < right; ++c) {
    piece(row, c, arms(0, 0, s, s));
    piece(bottom, c, arms(0, 0, s, s));
  }
  for (int r = row + 1; r < bottom; ++r) {
    piece(r, col, arms(s, s, 0, 0));
    piece(r, right, arms(s, s, 0, 0));
  }
}

void Window::hline(int row, int col, int width, Frame frame, uint8_t attr, bool tees) {
  if (width < 1) return;
  const int s = style(frame);
  const int right = col + width - 1;
  for (int c = col; c <= right; ++c) {
    const uint8_t old = cellAt(*this, row, c);
    uint8_t ch;
    if (tees && width > 1 && (c == col || c == right)) {
      // An end joins the frame there; with no line under it, a frame of this style is meant.
      const uint8_t piece = c == col ? arms(0, 0, 0, s) : arms(0, 0, s, 0);
      ch =
          hasVertical(old) ? joinLine(old, piece) : boxTables().glyphOf[c == col ? arms(s, s, 0, s) : arms(s, s, s, 0)];
    } else if (c == col || c == right) {
      ch = boxTables().glyphOf[arms(0, 0, s, s)];  // ends without tees stop short of any frame
    } else {
      ch = hasVertical(old) ? joinLine(old, arms(0, 0, s, s)) : boxTables().glyphOf[arms(0, 0, s, s)];
    }
    putCell(*this, row, c, ch, attr);
  }
}

void Window::vline(int row, int col, int height, Frame frame, uint8_t attr) {
  if (height < 1) return;
  const int s = style(frame);
  const int bottom = row + height - 1;
  for (int r = row; r <= bottom; ++r) {
    const uint8_t old = cellAt(*this, r, col);
    uint8_t ch = boxTables().glyphOf[arms(s, s, 0, 0)];
    if (hasHorizontal(old)) {
      // Ends that meet a horizontal line become tees; crossings become crosses.
      const uint8_t piece = height > 1 && r == row      ? arms(0, s, 0, 0)
                            : height > 1 && r == bottom ? arms(s, 0, 0, 0)
                                                        : arms(s, s, 0, 0);
      ch = joinLine(old, piece);
    }
    putCell(*this, r, col, ch, attr);
  }
}

void Window::paint(int row, int col, int height, int width, uint8_t attr) {
  Screen& s = screen();
  for (int r = std::max(row, 1); r <= std::min(row + height - 1, rows_); ++r)
    for (int c = std::max(col, 1); c <= std::min(col + width - 1, cols_); ++c)
      s.at(row_ + r - 1, col_ + c - 1).attr = attr;
}

void Window::clear() { clear(1, 1, rows_, cols_); }

void Window::clear(int row, int col, int height, int width) {
  Screen& s = screen();
  for (int r = std::max(row, 1); r <= std::min(row + height - 1, rows_); ++r)
    for (int c = std::max(col, 1); c <= std::min(col + width - 1, cols_); ++c)
      s.at(row_ + r - 1, col_ + c - 1) = Cell{' ', colour_};
}

void Window::scroll(int row, int col, int height, int width, int n) {
  const int r0 = std::max(row, 1), r1 = std::min(row + height - 1, rows_);
  const int c0 = std::max(col, 1), c1 = std::min(col + width - 1, cols_);
  if (r0 > r1 || c0 > c1 || n == 0) return;
  const int span = r1 - r0 + 1;
  if (n >= span || -n >= span) {
    clear(r0, c0, span, c1 - c0 + 1);
    return;
  }
  Screen& s = screen();
  auto copyRow = [&](int to, int from) {
    for (int c = c0; c <= c1; ++c) s.at(row_ + to - 1, col_ + c - 1) = s.at(row_ + from - 1, col_ + c - 1);
  };
  if (n > 0) {
    for (int r = r0; r <= r1 - n; ++r) copyRow(r, r + n);
    clear(r1 - n + 1, c0, n, c1 - c0 + 1);
  } else {
    const int k = -n;
    for (int r = r1; r >= r0 + k; --r) copyRow(r, r - k);
    clear(r0, c0, k, c1 - c0 + 1);
  }
}

void Window::shadow(int row, int col, int height, int width) {
  Screen& s = screen();
  for (int r = std::max(row, 1); r <= std::min(row + height - 1, rows_); ++r)
    for (int c = std::max(col, 1); c <= std::min(col + width - 1, cols_); ++c)
      s.at(row_ + r - 1, col_ + c - 1) = Cell{beneath(r, c).ch, palette::Shadow};
}

void Window::transparent(int row, int col, int height, int width) {
  Screen& s = screen();
  for (int r = std::max(row, 1); r <= std::min(row + height - 1, rows_); ++r)
    for (int c = std::max(col, 1); c <= std::min(col + width - 1, cols_); ++c)
      s.at(row_ + r - 1, col_ + c - 1) = beneath(r, c);
}

namespace {
// The screen cell of a window position, or nullptr outside the window.
Cell* cellOf(const Window& w, int row, int col) {
  if (row < 1 || col < 1 || row > w.rows() || col > w.cols()) return nullptr;
  return &screen().at(w.top() + row - 1, w.left() + col - 1);
}
}  // namespace

void Window::putChars(int row, int col, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (Cell* c = cellOf(*this, row, col + static_cast<int>(i))) c->ch = static_cast<uint8_t>(text[i]);
}

void Window::blankChars(int row, int col, int height, int width) {
  for (int r = row; r < row + height; ++r)
    for (int c = col; c < col + width; ++c)
      if (Cell* cell = cellOf(*this, r, c)) cell->ch = ' ';
}

void Window::scrollChars(int row, int col, int height, int width, int n) {
  if (n == 0 || height <= 0) return;
  auto charOf = [&](int r, int c) -> uint8_t {
    if (r < row || r >= row + height) return ' ';
    const Cell* cell = cellOf(*this, r, c);
    return cell ? cell->ch : static_cast<uint8_t>(' ');
  };
  // Rows are moved in the order that reads each source before it is overwritten.
  const int first = n > 0 ? row : row + height - 1, step = n > 0 ? 1 : -1;
  for (int r = first; r >= row && r < row + height; r += step)
    for (int c = col; c < col + width; ++c)
      if (Cell* cell = cellOf(*this, r, c)) cell->ch = charOf(r + n, c);
}

void Window::setCursor(int row, int col) { screen().setCursor(row_ + row - 1, col_ + col - 1); }

Window* Window::topWindow() { return g_top; }

std::string Window::currentHelp() {
  for (const Window* w = g_top; w != nullptr; w = w->below_)
    if (!w->help_.empty()) return w->help_;
  return "";
}

}  // namespace rt
