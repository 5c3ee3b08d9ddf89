// "PROJECT LOG": settings and screen of the full-screen log-entry table. Its settings are the
// engine's defaults (browse_table.h), so only the file, the screen, the columns, the locator,
// the form and what a new entry does not take over from a copy are stated here.
#include "browse/view_all.h"

#include "browse/browse_engine.h"
#include "browse/table_screen.h"
#include "data/files.h"
#include "forms/ed_view.h"
#include "runtime/ui/palette.h"
#include "shell/globals.h"

namespace browse {
namespace {

using rt::palette::Frame;
using rt::palette::Hint;
using rt::palette::Title;

// Positions are window rows and columns.
rt::Layout viewAllLayout() {
  TableScreen s;
  s.help = "LOG_VEW";
  s.title = "PROJECT LOG";
  s.searchRow = logSearchRow();
  s.headings = "DATE  PRJ CODE  HOURS DESCRIPTION";
  s.foot = {
      rt::paint(24, 1, 1, 80, Hint),
      rt::gap(25, 35, 47, Frame),
      rt::paint(25, 35, 1, 13, Title),
      rt::text(25, 36, "F10 TO EDIT"),
  };
  return tableScreen(s);
}

}  // namespace

Table viewAllTable(Procedure form) {
  Table t;
  t.file = &data::LOG_FILE;
  t.key = data::LOG_LOG_KEY;
  t.layout = viewAllLayout();
  t.columns = {
      {4, rt::Picture::date(), rt::VarRef::of(data::LOG.DATE), 0},
      {14, rt::Picture::text(6), rt::VarRef::of(data::LOG.PROJECT), 0},
      {22, rt::Picture::number(5, 2), rt::VarRef::of(data::LOG.HOURS), 0},
      {28, rt::Picture::text(50), rt::VarRef::of(data::LOG.JOB), 0},
  };
  t.locator = {LocatorKind::Date, 8, 2, 67, rt::VarRef::of(data::LOG.DATE)};
  t.form = std::move(form);
  // A new entry has not been posted: the copy key copies what the form shows, but not the
  // posted flag, which the form does not show and the receivables program sets once it has
  // taken the entry over.
  t.beforeForm = [] {
    if (g::ActionCode == g::action::Add) data::LOG.POSTED.set("");
  };
  return t;
}

}  // namespace browse

void VIEW_ALL() {
  static const browse::Table table = browse::viewAllTable(ED_VIEW);
  browse::runTable(table);
}
