// The virtual 80 x 25 screen: cells of a code page 437 byte and an attribute byte (low four
// bits foreground, next three background, top bit blink). One screen for the whole run;
// windows draw on it and terminals show it. Rows and columns count from 1.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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
  void setCursor(int row, int col) { cursorRow_ = row; cursorCol_ = col; cursorVisible_ = true; }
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

// Code page 437 <-> Unicode. Every byte has a glyph (0x00 and 0xFF show as blanks; the
// control range shows its graphic glyphs, 0x18 up arrow, 0x19 down arrow, 0xFB check mark).
char32_t cp437ToUnicode(uint8_t byte);
// The byte for a Unicode character, or -1 when code page 437 has none.
int unicodeToCp437(char32_t c);
// ASCII look-alike of a byte, for terminals whose locale is not UTF-8.
char cp437ToAscii(uint8_t byte);
std::string cp437ToUtf8(std::string_view text);
// Converts UTF-8 to code page 437; characters without a byte become '?'.
std::string utf8ToCp437(std::string_view text);

// Box-drawing bytes of code page 437.
namespace glyph {
constexpr uint8_t H1 = 0xC4, V1 = 0xB3, TL1 = 0xDA, TR1 = 0xBF, BL1 = 0xC0, BR1 = 0xD9;
constexpr uint8_t LT1 = 0xC3, RT1 = 0xB4;  // tees: line meets a left / right single frame
constexpr uint8_t H2 = 0xCD, V2 = 0xBA, TL2 = 0xC9, TR2 = 0xBB, BL2 = 0xC8, BR2 = 0xBC;
constexpr uint8_t LT2 = 0xCC, RT2 = 0xB9;
constexpr uint8_t FullBlock = 0xDB, UpperHalf = 0xDF, LowerHalf = 0xDC;
constexpr uint8_t UpArrow = 24, DownArrow = 25, Check = 251;
}  // namespace glyph

}  // namespace rt
