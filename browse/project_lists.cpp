// "PROJECTS ON FILE": the pick lists of the project runs. Both are the same table on the
// engine; they differ in the run called, the delete switch (Del does what Enter does in the
// deleting list), the window's place, the locator's label, the hint and the shadow.
#include "browse/project_lists.h"

#include <string>

#include "browse/browse_engine.h"
#include "data/files.h"
#include "process/archive.h"
#include "process/del_mrkd.h"
#include "runtime/ui/palette.h"
#include "shell/globals.h"

namespace browse {
namespace {

using rt::palette::Frame;
using rt::palette::Title;

// What tells the two lists apart on the screen.
struct Look {
  int row, col;  // screen place (0: centred)
  const char* help;
  const char* locatorLabel;
  const char* hint;
  int hintPaintFrom;  // first column of the hint's yellow on black
  int shadowFromCol;  // where the shadow below starts
};

// 24 x 50: a 48 x 23 frame, its shadow to the right and below. Window positions.
rt::Layout projectsLayout(const Look& look) {
  rt::Layout l;
  l.rows = 24;
  l.cols = 50;
  l.row = look.row;
  l.col = look.col;
  l.help = look.help;
  l.items = {
      rt::box(1, 1, 23, 48, Frame),       rt::gap(1, 16, 33, Frame),
      rt::paint(1, 16, 1, 18, Title),     rt::text(1, 17, "PROJECTS ON FILE"),
      rt::text(2, 11, look.locatorLabel), rt::line(3, 1, 48, Frame),
      rt::gap(23, 6, 43, Frame),          rt::paint(23, look.hintPaintFrom, 1, 44 - look.hintPaintFrom, Title),
      rt::text(23, 7, look.hint),
  };
  l.shadow = {4, look.shadowFromCol};
  return l;
}

Table projectTable(const Look& look, Procedure run) {
  Table t;
  t.file = &data::PRJ_FILE;
  t.key = data::PRJ_PRJ_KEY;
  t.layout = projectsLayout(look);
  t.areaRow = 4;
  t.areaCol = 3;
  t.areaWidth = 44;
  t.markColLeft = 2;
  t.markColRight = 47;
  t.hiddenRow = 22;
  t.hiddenCol = 48;
  t.columns = {
      {3, rt::Picture::text(6), rt::VarRef::of(data::PRJ.CODE), 0},
      {10, rt::Picture::text(30), rt::VarRef::of(data::PRJ.DESCRIPTION), 0},
      {41, rt::Picture::text(6), rt::VarRef::of(data::PRJ.CLIENT), 0},
  };
  t.locator = {LocatorKind::Text, 6, 2, 33, rt::VarRef::of(data::PRJ.CODE)};
  t.canAdd = false;
  t.onEntry = [] { g::SelectedProject.set(""); };
  // The engine calls this in place of a form, with the chosen project in the buffer, and
  // returns as soon as it returns.
  t.process = [run = std::move(run)] {
    g::SelectedProject = data::PRJ.CODE;
    if (run) run();
  };
  return t;
}

}  // namespace

Table archiveProjectTable(Procedure run) {
  static const Look look{1, 17, "ARCH_PRJ", "Locate project Code :", "SELECT PROJECT THEN ENTER TO ARCHIVE", 6, 3};
  Table t = projectTable(look, std::move(run));
  t.canDelete = false;
  return t;
}

Table deleteProjectTable(Procedure run) {
  static const Look look{0, 0, "DELT_PRJ", "Locate Project Code :", "SELECT PROJECT THEN ENTER TO DELETE", 5, 4};
  return projectTable(look, std::move(run));
}

}  // namespace browse

void ARCHIVE_PRJ() {
  static const browse::Table table = browse::archiveProjectTable(ARCHIVE);
  browse::runTable(table);
}

void DELETE_PRJ() {
  static const browse::Table table = browse::deleteProjectTable(DEL_MRKD);
  browse::runTable(table);
}
