/*
 * Turns a table's settings into one ordered list of layout items. tableScreen starts with the
 * outer frame, then adds the title, the search row, the headings and the table's own foot.
 * logSearchRow gives log tables a ready row 2, which they put in the settings first.
 */
#include "browse/table_screen.h"

#include "runtime/ui/palette.h"

namespace browse {
namespace {

using rt::palette::Frame;
using rt::palette::Title;

}  // namespace

rt::Layout tableScreen(const TableScreen& screen) {
  rt::Layout l;
  l.help = screen.help;
  l.items = {rt::box(1, 1, 25, 80, Frame), rt::line(3, 1, 80, Frame)};
  if (screen.innerFrame) {
    l.items.push_back(rt::box(3, 2, 23, 78, Frame));
    l.items.push_back(rt::line(5, 2, 78, Frame));
    // Read only with an inner frame; otherwise lowerSeparator has no effect.
    if (screen.lowerSeparator != 0) l.items.push_back(rt::line(screen.lowerSeparator, 2, 78, Frame));
  } else {
    l.items.push_back(rt::line(5, 1, 80, Frame));
  }
  // The gap's end is fixed at 46, so a longer title starts further left.
  l.items.push_back(rt::gap(1, screen.titleCol, 46, Frame));
  l.items.push_back(rt::paint(1, screen.titleCol, 1, screen.titleWidth, Title));
  l.items.push_back(rt::text(1, screen.titleCol + 1, screen.title));
  l.items.insert(l.items.end(), screen.searchRow.begin(), screen.searchRow.end());
  l.items.push_back(rt::text(4, screen.headingCol, screen.headings));
  l.items.push_back(rt::paint(4, 2, 1, 78, Title));
  l.items.insert(l.items.end(), screen.foot.begin(), screen.foot.end());
  return l;
}

std::vector<rt::LayoutItem> logSearchRow() {
  using rt::palette::Blinking;
  return {
      rt::text(2, 8, "Project:"),       rt::text(2, 17, "ALL", Blinking), rt::text(2, 33, "Client:"),
      rt::text(2, 41, "ALL", Blinking), rt::text(2, 55, "Find Date :"),
  };
}

}  // namespace browse
