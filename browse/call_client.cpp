// "CALL A CLIENT": settings and screen of the client call list. No locator; everything not
// stated here is the engine's default (browse_table.h).
#include "browse/call_client.h"

#include "browse/browse_engine.h"
#include "browse/lu_status.h"
#include "data/files.h"
#include "forms/fu_update.h"
#include "runtime/ui/palette.h"
#include "shell/globals.h"

namespace browse {
namespace {

using rt::palette::Frame;
using rt::palette::Hint;
using rt::palette::Title;

// 11 x 57 at screen row 12, column 14: a 10 x 55 frame, the title in a gap of its top line,
// a separator above the hint row, the shadow from row 3.
rt::Layout callClientLayout() {
  rt::Layout l;
  l.rows = 11;
  l.cols = 57;
  l.row = 12;
  l.col = 14;
  l.help = "FU_CLIEN";
  l.items = {
      rt::box(1, 1, 10, 55, Frame),
      rt::line(8, 1, 55, Frame),
      rt::gap(1, 21, 35, Frame),
      rt::paint(1, 18, 1, 18, Title),
      rt::text(1, 22, "CALL A CLIENT"),
      rt::paint(9, 2, 1, 53, Hint),
      rt::text(9, 4, "INS= Add     DEL=Delete     ENTER = Edit Or Call"),
  };
  l.shadow = {3, 3};
  return l;
}

}  // namespace

Table callClientTable(Procedure form) {
  Table t;
  t.file = &data::CLI_FILE;
  // The key is optional: clients without a call-back date are not in it, so not listed.
  t.key = data::CLI_CALLBACK_KEY;
  t.layout = callClientLayout();
  t.pageSize = 6;
  t.areaRow = 2;
  t.areaCol = 4;
  t.areaWidth = 49;
  t.markColLeft = 2;
  t.markColRight = 54;
  t.hiddenRow = 7;
  t.hiddenCol = 55;
  t.columns = {
      {5, rt::Picture::date(), rt::VarRef::of(data::CLI.CALLBACK), 0},
      {14, rt::Picture::text(6), rt::VarRef::of(data::CLI.CODE), 0},
      {22, rt::Picture::text(30), rt::VarRef::of(data::CLI.NAME), 0},
  };
  t.form = std::move(form);
  t.onEntry = [] { g::SavedClient.set(""); };
  t.beforeForm = [] {
    // A new client owes nothing: the copy key copies what the form shows, but not the balance
    // owed, which the form does not show and the receivables program keeps for that client.
    if (g::ActionCode == g::action::Add) data::CLI.BALANCE.set(0);
    g::SavedClient.set(data::CLI.CODE.view());
  };
  return t;
}

}  // namespace browse

void CALL_CLIENT() {
  // The client form picks a status from the status table.
  static const browse::Table table = browse::callClientTable([] { FU_UPDATE(LU_STATUS); });
  browse::runTable(table);
}
