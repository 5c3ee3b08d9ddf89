#include "app/arc_menu.h"

#include "browse/view_archs.h"
#include "reports/print_arch.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"

namespace app {
namespace {

using rt::palette::Frame;
using rt::palette::Shadow;  // the bottom frame line
using rt::palette::Title;

// One row per item.
const std::array<shell::MenuEntry, 2> Items = {{
    {"View / Edit Archives", 3, 5, VIEW_ARCHS},
    {"Print Archives", 4, 8, PRINT_ARCH},
}};

// 7 x 30 at screen row 5, column 27: a 28-column frame over rows 1-6 whose bottom line is
// dark grey, the title on a yellow-on-black stretch of the top line, and a shadow from row 2
// and column 4 that leaves the two outer corners transparent.
const rt::Layout& menuLayout() {
  static const rt::Layout layout = [] {
    rt::Layout l;
    l.rows = 7;
    l.cols = 30;
    l.row = 5;
    l.col = 27;
    l.help = "ARC_MENU";
    l.items = {
        rt::box(1, 1, 6, 28, Frame),         rt::gap(1, 6, 23, Title),       rt::paint(1, 4, 1, 23, Title),
        rt::text(1, 7, "Hourwise Archives"), rt::paint(6, 1, 1, 28, Shadow),
    };
    l.shadow = {2, 4};
    return l;
  }();
  return layout;
}

}  // namespace

const std::array<shell::MenuEntry, 2>& archiveMenuItems() { return Items; }

}  // namespace app

void ARC_MENU() {
  rt::Window w(app::menuLayout());
  shell::runMenu(w, app::archiveMenuItems(), 1, 23);
}
