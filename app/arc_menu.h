// The archives menu behind "Archive Utility": the archive browse and the archive report.
// Works as the main menu does (shell/menu_loop.h), in a window of its own; leaving it goes
// back to the main menu.
#pragma once
#include <array>

#include "shell/menu_loop.h"

// Shows the archives menu and runs the chosen items until the menu is left.
void ARC_MENU();

namespace app {
// The items of the archives menu, in order, with what each runs.
const std::array<shell::MenuEntry, 2>& archiveMenuItems();
}  // namespace app
