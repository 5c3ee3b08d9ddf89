// The frame of a full-screen table: an 80 x 25 window, white on blue, framed, with the title
// in a gap of the top line, a separator under row 2, the column headings on row 4 painted
// across, and the page below them. What a table puts on rows 2 and 24 to 25 and whether its
// page sits in an inner frame are given by the table.
#pragma once
#include <string>
#include <vector>

#include "runtime/ui/layout.h"

namespace browse {

struct TableScreen {
  std::string help;     // its section of the help file
  int titleCol = 34;    // the title's gap runs from here to column 46
  int titleWidth = 14;  // painted in the title's colour from titleCol
  std::string title;    // from titleCol + 1
  // An inner frame from the separator under row 2 to the bottom, with a separator under the
  // headings; without it the headings have a separator of the whole width under them.
  bool innerFrame = true;
  int lowerSeparator = 0;                 // a separator of the inner frame (0 none)
  std::vector<rt::LayoutItem> searchRow;  // row 2
  int headingCol = 6;
  std::string headings;              // row 4
  std::vector<rt::LayoutItem> foot;  // drawn last: marks, the hint row, the bottom line
};

rt::Layout tableScreen(const TableScreen& screen);

// Row 2 of a log table: project and client (both "ALL") and the date locator's label.
std::vector<rt::LayoutItem> logSearchRow();

}  // namespace browse
