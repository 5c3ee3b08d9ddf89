// The viewer's screen: the whole-screen window (top line, 23 text rows, the bottom line with
// the counters and key hints) and the help window, as layouts, and the writes that fill in
// their changing parts. The window belongs to VIEW_; these functions only draw on it.
#pragma once
#include <cstdint>
#include <string_view>

#include "runtime/ui/layout.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"

namespace viewer {

constexpr int TextTop = 2;    // screen row of the first text line
constexpr int TextRows = 23;  // text lines on the screen
constexpr int TextCols = 80;
constexpr int TopLineCol = 2;  // the top-line field: messages, the search prompt
constexpr int TopLineWidth = 78;
constexpr int SearchCol = 13;  // the search entry field on row 1
constexpr int SearchWidth = 25;
constexpr uint8_t TextColour = rt::palette::Text;
constexpr uint8_t LineColour = rt::palette::Frame;  // rows 1 and 25

const rt::Layout& viewerLayout();
const rt::Layout& viewerHelpLayout();

// The top-line field (cut or padded to its 78 characters).
void showTopLine(rt::Window& w, std::string_view text);
// "Rows" top-bottom and "Columns" left-(left+79) on the bottom line, columns 2 to 51 painted
// whole; numbers longer than the 11 places after "Rows" push "Columns" on.
void showCounters(rt::Window& w, int64_t top, int64_t bottom, int left);
// Text row `row` (1 to 23) from a line: its characters from column `left` on, 80 of them,
// blank beyond the line's end. The bytes are shown as they are (code page 437).
void showTextRow(rt::Window& w, int row, std::string_view line, int left);
// Blanks text rows `from` to 23.
void blankTextRows(rt::Window& w, int from);

}  // namespace viewer
