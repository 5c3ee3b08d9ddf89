#include "reports/viewer_screen.h"

#include <algorithm>
#include <string>

#include "runtime/base/cp437.h"
#include "runtime/ui/palette.h"

namespace viewer {
namespace {

constexpr uint8_t HelpColour = rt::palette::Stop;  // black on cyan
constexpr uint8_t HelpKeys = rt::palette::Help;    // white on cyan
constexpr size_t RowsWidth = 11;                   // the line numbers' places, columns 7 to 17
constexpr size_t CountersWidth = 50;               // columns 2 to 51: the counters and what they push on

std::string padded(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

}  // namespace

const rt::Layout& viewerLayout() {
  static const rt::Layout layout = [] {
    rt::Layout l;
    l.colour = TextColour;
    // F1 while a long read runs shows this help from LOG.HLP (the search prompt sets its
    // own while it is open); the viewer's own keys bring up its help window.
    l.help = "VIEW_";
    // In code page 437 these codes are the left, up-down and right arrows; they fill columns 53 to
    // 55, right before "-Move".
    const std::string arrows{static_cast<char>(27), static_cast<char>(18), static_cast<char>(26)};
    l.items = {
        rt::paint(1, 1, 1, 80, LineColour),
        rt::paint(25, 1, 1, 80, LineColour),
        rt::text(25, 2, "Rows"),
        rt::text(25, 20, "Columns"),
        rt::text(25, 53, arrows),
        rt::text(25, 56, "-Move"),
        rt::text(25, 63, "Esc"),
        rt::text(25, 66, "-Exit"),
        rt::text(25, 73, "F1"),
        rt::text(25, 75, "-Help"),
    };
    return l;
  }();
  return layout;
}

const rt::Layout& viewerHelpLayout() {
  static const rt::Layout layout = [] {
    rt::Layout l;
    l.rows = 21;  // 20 x 48 and its shadow
    l.cols = 50;
    l.row = 3;
    l.col = 17;
    l.colour = HelpColour;
    // The braces make a three-character string, and the cast is needed because they refuse to
    // narrow an int to char.
    auto bracketed = [](int glyph) { return std::string{'(', static_cast<char>(glyph), ')'}; };
    l.items = {
        rt::box(1, 1, 20, 48, HelpColour, rt::Frame::Double),
        rt::text(1, 22, " Help "),
        rt::vline(3, 15, 15, HelpColour),
        rt::text(3, 5, "Up", HelpKeys),
        rt::text(3, 11, bracketed(rt::glyph::UpArrow), HelpKeys),
        rt::text(3, 17, "Move up one Line"),
        rt::text(4, 5, "Down", HelpKeys),
        rt::text(4, 11, bracketed(rt::glyph::DownArrow), HelpKeys),
        rt::text(4, 17, "Move down one line"),
        rt::text(5, 5, "Right", HelpKeys),
        rt::text(5, 11, bracketed(26), HelpKeys),
        rt::text(5, 17, "Move 10 spaces to the right"),
        rt::text(6, 5, "Left", HelpKeys),
        rt::text(6, 11, bracketed(27), HelpKeys),
        rt::text(6, 17, "Move 10 spaces to the left"),
        rt::text(7, 5, "PgUp", HelpKeys),
        rt::text(7, 17, "Move up one screen"),
        rt::text(8, 5, "PgDn", HelpKeys),
        rt::text(8, 17, "Move down one screen"),
        rt::text(9, 5, "Home", HelpKeys),
        rt::text(9, 17, "Move to left side of report"),
        rt::text(10, 5, "End", HelpKeys),
        rt::text(10, 17, "Move to right side of report"),
        rt::text(11, 4, "^", HelpKeys),
        rt::text(11, 5, "PgUp", HelpKeys),
        rt::text(11, 17, "Move to top of report"),
        rt::text(12, 4, "^", HelpKeys),
        rt::text(12, 5, "PgDn", HelpKeys),
        rt::text(12, 17, "Move to bottom of report"),
        rt::text(14, 4, "^", HelpKeys),
        rt::text(14, 5, "S", HelpKeys),
        rt::text(14, 17, "Search"),
        rt::text(15, 4, "^", HelpKeys),
        rt::text(15, 5, "N", HelpKeys),
        rt::text(15, 17, "Next occurance (Search again)"),
        rt::text(17, 5, "Esc", HelpKeys),
        rt::text(17, 17, "Exit"),
        rt::text(19, 11, "^ means press with ["),
        rt::text(19, 31, "Ctrl", HelpKeys),
        rt::text(19, 35, "] key"),
    };
    l.shadow = {2, 3};
    return l;
  }();
  return layout;
}

void showTopLine(rt::Window& w, std::string_view text) { w.putChars(1, TopLineCol, padded(text, TopLineWidth)); }

void showCounters(rt::Window& w, int64_t top, int64_t bottom, int left) {
  // The counters' part of the bottom line is painted whole every time, so nothing of a wider
  // earlier text is left behind. The 11 places after "Rows" hold line numbers up to five
  // digits each; longer numbers push "Columns" and its numbers on (a report may have any
  // number of lines), up to the key hints at column 53.
  const std::string rows = std::to_string(top) + "-" + std::to_string(bottom);
  const std::string cols = std::to_string(left) + "-" + std::to_string(left + 79);
  const std::string line = "Rows " + padded(rows, std::max<size_t>(RowsWidth, rows.size())) + "  Columns " + cols;
  w.putChars(25, 2, padded(line, CountersWidth));
}

// With `left` 11 the first 10 characters are passed over. A line that ends before `left` gives an
// empty part and so a blank row; without that test substr would throw for a start beyond the
// line's end.
void showTextRow(rt::Window& w, int row, std::string_view line, int left) {
  const size_t from = static_cast<size_t>(left - 1);
  const std::string_view part = from < line.size() ? line.substr(from, TextCols) : std::string_view{};
  w.putChars(TextTop + row - 1, 1, padded(part, TextCols));
}

// A `from` of 24 means the text filled the screen and nothing is left to blank. Otherwise `from`
// must be at least 1: 20 blanks 4 rows from screen row 21, while 0 would reach the top line.
void blankTextRows(rt::Window& w, int from) {
  if (from > TextRows) return;
  w.blankChars(TextTop + from - 1, 1, TextRows - from + 1, TextCols);
}

}  // namespace viewer
