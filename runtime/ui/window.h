// Windows: rectangles of the screen that save what they cover when opened and restore it
// exactly when closed. A Window object is the procedure's own: it opens in the constructor
// and closes in the destructor, so every way out of a procedure closes its windows. Windows
// nest as a stack (close in reverse order of opening). Positions are window-relative.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/term/screen.h"

namespace rt {

enum class Frame { Single, Double };

struct Layout;  // layout.h

class Window {
 public:
  // Opens a window of rows x cols at screen row, col, filled with blanks in `colour`,
  // which becomes its current colour. Parts beyond the right and bottom edges of the screen
  // are cut; row and col are at least 1 (a window cannot start above or left of the screen).
  Window(int rows, int cols, int row, int col, uint8_t colour);
  // Opens the window a layout describes (size, place, colour, help name) and draws it
  // (layout.h).
  explicit Window(const Layout& layout);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int top() const { return row_; }   // screen row of window row 1
  int left() const { return col_; }  // screen column of window column 1
  uint8_t colour() const { return colour_; }
  void setColour(uint8_t attr) { colour_ = attr; }

  // Text at a window position, in the current colour or the given one; cut at the window edge.
  void show(int row, int col, std::string_view text);
  void show(int row, int col, std::string_view text, uint8_t attr);
  // A frame of lines around the area (height x width) from row, col. Where it meets lines
  // already drawn it joins them (a frame drawn on a separator gets tees there).
  void box(int row, int col, int height, int width, Frame frame, uint8_t attr);
  // A horizontal line; with `tees`, its ends join the frame they meet (of either style, or
  // of the line's own style where no frame is drawn yet). Vertical lines it crosses become
  // crosses.
  void hline(int row, int col, int width, Frame frame, uint8_t attr, bool tees = true);
  // A vertical line; its ends join horizontal lines they meet with tees, and horizontal
  // lines it crosses become crosses.
  void vline(int row, int col, int height, Frame frame, uint8_t attr);
  // Sets the attribute of an area, keeping its characters.
  void paint(int row, int col, int height, int width, uint8_t attr);
  // Blanks an area in the current colour (the whole window when no area is given).
  void clear();
  void clear(int row, int col, int height, int width);
  // Scrolls an area up (n > 0) or down (n < 0) by |n| rows; rows brought in are blank.
  void scroll(int row, int col, int height, int width, int n);
  // Shows what lies beneath, darkened to dark grey on black (colour 0x08).
  void shadow(int row, int col, int height, int width);
  // Shows what lies beneath unchanged (the free corners of a shadowed window).
  void transparent(int row, int col, int height, int width);
  // Character-only writes: the characters change, every cell keeps its attribute, so rows of
  // a painted area (a coloured column, a light red row) keep their colours as text is put,
  // blanked or scrolled through them. Cut to the window like every other write.
  void putChars(int row, int col, std::string_view text);
  void blankChars(int row, int col, int height, int width);
  // Moves the characters of an area up (n > 0) or down (n < 0) by |n| rows; the rows
  // brought in are blank.
  void scrollChars(int row, int col, int height, int width, int n);

  // Puts the cursor at a window position.
  void setCursor(int row, int col);

  // The help window shown by F1 while this window is the top one with a help name.
  void setHelp(std::string name) { help_ = std::move(name); }
  const std::string& help() const { return help_; }

  // The top window, or nullptr when none is open.
  static Window* topWindow();
  // The help name of the top-most window that has one ("" when none).
  static std::string currentHelp();

 private:
  const Cell& beneath(int row, int col) const;  // saved cell under a window position

  int rows_, cols_, row_, col_;
  uint8_t colour_;
  std::string help_;
  std::vector<Cell> saved_;
  int savedCursorRow_, savedCursorCol_;
  bool savedCursorVisible_;
  Window* below_;
};

}  // namespace rt
