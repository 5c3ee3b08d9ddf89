// Writing a table's rows into window cells while keeping the colours painted there: the
// rows of a table area may be painted (a light red bottom row, a coloured mark column), and
// a row scrolled, cleared or rewritten keeps its colour. Positions are window-relative and
// cut to the window and the screen; nothing here can fail.
#pragma once
#include <string_view>

#include "runtime/ui/window.h"

namespace browse {

// Puts the characters of `text` from row, col, leaving every cell's attribute as it is.
void putChars(const rt::Window& w, int row, int col, std::string_view text);
// Blanks the characters of an area, keeping the attributes.
void blankChars(const rt::Window& w, int row, int col, int height, int width);
// Moves the characters of an area up (n > 0) or down (n < 0) by |n| rows, keeping the
// attributes of the cells; the rows brought in are blank.
void scrollChars(const rt::Window& w, int row, int col, int height, int width, int n);

}  // namespace browse
