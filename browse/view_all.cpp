// "PROJECT LOG": settings and window of the full-screen log-entry table.
#include "browse/view_all.h"

#include "browse/browse_engine.h"
#include "data/files.h"
#include "forms/ed_view.h"
#include "runtime/ui/picture.h"
#include "runtime/ui/window.h"

namespace browse {
namespace {

constexpr uint8_t Frame = 0x70;         // black on light grey
constexpr uint8_t Title = 0x0E;         // yellow on black
constexpr uint8_t Blinking = 0x9F;      // blinking white on blue
constexpr uint8_t BottomRow = 0x0C;     // light red on black

void drawViewAll(rt::Window& w) {
  // Outer frame with the title in a gap of its top; the inner frame starts at the separator.
  w.box(1, 1, 25, 80, rt::Frame::Single, Frame);
  w.hline(3, 1, 80, rt::Frame::Single, Frame);
  w.box(3, 2, 23, 78, rt::Frame::Single, Frame);
  w.hline(5, 2, 78, rt::Frame::Single, Frame);
  w.show(1, 34, "             ");
  w.show(1, 35, "PROJECT LOG");
  w.paint(1, 34, 1, 14, Title);

  w.show(2, 8, "Project:");
  w.show(2, 17, "ALL", Blinking);
  w.show(2, 33, "Client:");
  w.show(2, 41, "ALL", Blinking);
  w.show(2, 55, "Find Date :");

  w.show(4, 6, "DATE  PRJ CODE  HOURS DESCRIPTION");
  w.paint(4, 2, 1, 78, Title);

  w.paint(24, 1, 1, 80, BottomRow);
  w.show(25, 35, "             ");
  w.show(25, 36, "F10 TO EDIT");
  w.paint(25, 35, 1, 13, Title);
}

}  // namespace

Table viewAllTable(void (*form)()) {
  Table t;
  t.file = &data::LOG_FILE;
  t.key = data::LOG_LOG_KEY;
  t.winRows = 25;
  t.winCols = 80;
  t.winRow = 1;
  t.winCol = 1;
  t.colour = 0x1F;
  t.help = "LOG_VEW";
  t.draw = drawViewAll;
  t.pageSize = 19;
  t.areaRow = 6;
  t.areaCol = 4;
  t.areaWidth = 74;
  t.markColLeft = 3;
  t.markColRight = 78;
  t.hiddenRow = 24;
  t.hiddenCol = 79;
  t.columns = {
      {4, rt::Picture::date(), rt::VarRef::of(data::LOG.DATE), 0},
      {14, rt::Picture::text(6), rt::VarRef::of(data::LOG.PROJECT), 0},
      {22, rt::Picture::number(5, 2), rt::VarRef::of(data::LOG.HOURS), 0},
      {28, rt::Picture::text(50), rt::VarRef::of(data::LOG.JOB), 0},
  };
  t.locator = {LocatorKind::Date, 8, 2, 67, rt::VarRef::of(data::LOG.DATE)};
  t.canAdd = t.canChange = t.canDelete = true;
  t.form = form;
  return t;
}

}  // namespace browse

void VIEW_ALL() {
  static const browse::Table table = browse::viewAllTable(ED_VIEW);
  browse::runTable(table);
}
