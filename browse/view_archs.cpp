// "CLIENTS": settings and screen of the client list that leads to each client's archive.
#include "browse/view_archs.h"

#include "browse/browse_engine.h"
#include "browse/view_it.h"
#include "data/files.h"
#include "runtime/ui/palette.h"
#include "shell/globals.h"

namespace browse {
namespace {

using rt::palette::Frame;
using rt::palette::Locator;
using rt::palette::Title;

// 24 x 43, centred: a 23 x 41 frame with a separator under the locator and the title in a
// gap of its top line; the shadow from row 4 and column 4.
rt::Layout viewArchsLayout() {
  rt::Layout l;
  l.rows = 24;
  l.cols = 43;
  l.row = 0;
  l.col = 0;
  l.help = "CLI_TBL";
  l.items = {
      rt::box(1, 1, 23, 41, Frame),
      rt::line(3, 1, 41, Frame),
      rt::gap(1, 17, 25, Title),
      rt::text(1, 18, "CLIENTS"),
      rt::text(2, 9, "Load Client Code :"),
      rt::paint(2, 28, 1, 1, Locator),
  };
  l.shadow = {4, 4};
  return l;
}

}  // namespace

Table viewArchsTable(Procedure archive) {
  Table t;
  t.file = &data::CLI_FILE;
  t.key = data::CLI_CODE_KEY;
  t.layout = viewArchsLayout();
  t.areaRow = 4;
  t.areaCol = 3;
  t.areaWidth = 37;
  t.markColLeft = 2;
  t.markColRight = 40;
  t.hiddenRow = 22;
  t.hiddenCol = 41;
  t.columns = {
      {3, rt::Picture::text(6), rt::VarRef::of(data::CLI.CODE), 0},
      {10, rt::Picture::text(30), rt::VarRef::of(data::CLI.NAME), 0},
  };
  t.locator = {LocatorKind::Text, 6, 2, 28, rt::VarRef::of(data::CLI.CODE)};
  t.canAdd = false;
  // Enter opens the client's archive with the action code 2, Del with 3; the archive table
  // gives the code back as it found it, so the list is not rebuilt afterwards.
  t.beforeForm = [] { g::ArchiveClient = data::CLI.CODE; };
  t.form = std::move(archive);
  return t;
}

}  // namespace browse

void VIEW_ARCHS() {
  static const browse::Table table = browse::viewArchsTable(VIEW_IT);
  browse::runTable(table);
}
