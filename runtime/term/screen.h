// The virtual 80 x 25 screen: cells of a code page 437 byte and an attribute byte (low four
// bits foreground, next three background, top bit blink). One screen for the whole run;
// windows draw on it and terminals show it. Rows and columns count from 1.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/base/cp437.h"

namespace rt {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  static constexpr int Rows = 25;
  static constexpr int Cols = 80;

  // Cell at row, col (1-based). Out-of-range positions are a programming error (asserted).
  Cell& at(int row, int col);
  const Cell& at(int row, int col) const;
  static bool inside(int row, int col) { return row >= 1 && row <= Rows && col >= 1 && col <= Cols; }

  // Writes code page 437 text from row, col; cut at the right edge of the screen.
  void put(int row, int col, std::string_view text, uint8_t attr);
  // Fills an area with one character and attribute; parts off the screen are ignored.
  void fill(int row, int col, int height, int width, uint8_t ch, uint8_t attr);
  // Sets the attribute of an area, keeping its characters.
  void paint(int row, int col, int height, int width, uint8_t attr);

  // The cursor: where typing shows, and whether the terminal shows it.
  void setCursor(int row, int col) {
    cursorRow_ = row;
    cursorCol_ = col;
    cursorVisible_ = true;
  }
  void hideCursor() { cursorVisible_ = false; }
  int cursorRow() const { return cursorRow_; }
  int cursorCol() const { return cursorCol_; }
  bool cursorVisible() const { return cursorVisible_; }

  // One row as UTF-8 text (80 characters), and all rows joined by newlines: for tests.
  std::string rowText(int row) const;
  std::string dump() const;

 private:
  std::array<Cell, Rows * Cols> cells_{};
  int cursorRow_ = 1, cursorCol_ = 1;
  bool cursorVisible_ = false;
};

// The screen of the run.
Screen& screen();

}  // namespace rt
