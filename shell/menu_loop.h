// The loop that runs a pop-up menu of the program: two hidden fields, then the menu field,
// with the keys every menu shares. The caller opens and draws the window and owns it; the
// loop owns the fields for its run. A menu is one table of items, each with its procedure.
#pragma once
#include <span>

#include "runtime/ui/window.h"
#include "shell/procedure.h"

namespace shell {

struct MenuEntry {
  const char* text;  // code page 437
  int row, col;      // window position of the item
  Procedure run;     // empty: runs nothing (the item's procedure is not part of the program)
};

// Accepts the menu on `window` until it is left. The hidden fields sit at hiddenRow,
// hiddenCol. Enter, Tab, Ctrl-Enter and Shift-Tab run the highlighted item (Shift-Tab also
// backs the next accept up one field); Esc backs up through the hidden fields and leaves;
// Ctrl-Esc leaves at once. After an item returns the menu is accepted again with the
// highlight where it was. The key code is cleared on entry, so a key pressed before the menu
// opened does not act on it.
void runMenu(rt::Window& window, std::span<const MenuEntry> items, int hiddenRow, int hiddenCol);

}  // namespace shell
