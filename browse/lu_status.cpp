// "STATUS": settings and screen of the status-code table. Everything not stated here is the
// engine's default (browse_table.h).
#include "browse/lu_status.h"

#include "browse/browse_engine.h"
#include "data/files.h"
#include "forms/status_form.h"
#include "runtime/ui/palette.h"

namespace browse {
namespace {

using rt::palette::Frame;
using rt::palette::Hint;
using rt::palette::Locator;
using rt::palette::Title;

// 14 x 22 at screen row 8, column 41: a 13 x 20 frame, the title in a gap of its top line,
// separators under the locator and above the hint row, the shadow from row 3 and column 4.
rt::Layout statusLayout() {
  rt::Layout l;
  l.rows = 14;
  l.cols = 22;
  l.row = 8;
  l.col = 41;
  l.help = "STATBL";
  l.items = {
      rt::box(1, 1, 13, 20, Frame),  rt::line(3, 1, 20, Frame),
      rt::line(11, 1, 20, Frame),    rt::gap(1, 7, 14, Frame),
      rt::paint(1, 7, 1, 9, Title),  rt::text(1, 8, "STATUS", Title),
      rt::text(2, 3, "Code :"),      rt::paint(2, 10, 1, 1, Locator),
      rt::paint(12, 2, 1, 18, Hint), rt::text(12, 3, "INS=Add F10=Edit"),
  };
  l.shadow = {3, 4};
  return l;
}

}  // namespace

Table statusTable(Procedure form) {
  Table t;
  t.file = &data::STA_FILE;
  t.key = data::STA_K1;
  t.layout = statusLayout();
  t.pageSize = 7;
  t.areaRow = 4;
  t.areaCol = 6;
  t.areaWidth = 10;
  t.markColLeft = 2;
  t.markColRight = 19;
  t.hiddenRow = 10;
  t.hiddenCol = 20;
  t.columns = {{7, rt::Picture::text(8), rt::VarRef::of(data::STA.STATUS), 0}};
  t.locator = {LocatorKind::Text, 8, 2, 10, rt::VarRef::of(data::STA.STATUS)};
  t.form = std::move(form);
  return t;
}

}  // namespace browse

void LU_STATUS() {
  static const browse::Table table = browse::statusTable(STATUS_FORM);
  browse::runTable(table);
}
