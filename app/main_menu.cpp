#include "app/main_menu.h"

#include "app/arc_menu.h"
#include "browse/call_client.h"
#include "browse/lu_status.h"
#include "browse/project_lists.h"
#include "browse/view_all.h"
#include "browse/view_log.h"
#include "forms/messages_form.h"
#include "forms/print_codes.h"
#include "process/mark_print.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"
#include "shell/run_program.h"

namespace app {
namespace {

void runReceivables() { G_RUNPROC("RCVBL.EXE"); }
void runRollUp() { G_RUNPROC("TALLYUP.EXE"); }

// One row per item: its text, its place in the window and the procedure it runs.
const std::array<shell::MenuEntry, 12> Items = {{
    {"Accounts Receivable", 3, 11, runReceivables},
    {"Archive A Project", 4, 12, ARCHIVE_PRJ},
    {"Archive Utility", 5, 13, ARC_MENU},
    {"Client System", 6, 14, CALL_CLIENT},
    {"Delete A Project", 7, 12, DELETE_PRJ},
    {"Mark Entries As Printed", 8, 9, MARK_PRINT},
    {"Maintain Status File", 9, 10, LU_STATUS},
    {"Messages", 10, 16, MESSAGES},
    {"Roll Up Menu", 11, 14, runRollUp},
    {"Printer Setup", 12, 14, PRINT_CODES},
    {"Tag Entries To Reprint", 13, 9, VIEW_LOG},
    {"View/Edit All Log Entries", 14, 8, VIEW_ALL},
}};

// 17 x 40 at screen row 4, column 23: a 38-column frame over rows 1-16 with the title in
// a gap of its top line, and a shadow that leaves the two outer corners transparent.
const rt::Layout& menuLayout() {
  static const rt::Layout layout = [] {
    rt::Layout l;
    l.rows = 17;
    l.cols = 40;
    l.row = 4;
    l.col = 23;
    l.help = "OPT_MENU";
    l.items = {
        rt::box(1, 1, 16, 38, rt::palette::Frame),
        rt::text(1, 8, " MISCELLANEOUS OPTIONS ", rt::palette::Title),
    };
    l.shadow = {3, 3};
    return l;
  }();
  return layout;
}

}  // namespace

const std::array<shell::MenuEntry, 12>& mainMenuItems() { return Items; }

}  // namespace app

void OPTIONS() {
  rt::Window w(app::menuLayout());
  shell::runMenu(w, app::mainMenuItems(), 1, 31);
}
