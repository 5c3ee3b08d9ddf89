// The notice a terminal shows while it is smaller than the 80 x 25 screen. Pure: it only
// lays the words out for a given size; the curses terminal draws them. Nothing fails.
#pragma once
#include <string>
#include <vector>

namespace rt {

// The lines of the notice for a terminal of `cols` x `rows`, each at most `cols` wide and
// at most `rows` of them: "Please make the terminal at least 80 x 25 (it is C x R)" wrapped
// at blanks, a size kept on one line. When that takes more rows than the terminal has, or a
// word or a size would have to be split, the short form "C x R (at least 80 x 25)", the
// size first (as "CxR" when "C x R" is wider than the terminal), wrapped the same way but
// splitting what is too wide (a size at its blanks first), and cut to the rows there are.
// Empty for a size without a column or a row.
std::vector<std::string> sizeNoticeLines(int cols, int rows);

}  // namespace rt
