// The main menu: a pop-up window of twelve items, each calling one procedure of the program
// or running a sibling program. Runs until the operator leaves it; the program then ends.
#pragma once
#include <array>

#include "shell/menu_loop.h"

// Shows the main menu and runs the chosen items until the menu is left.
void OPTIONS();

namespace app {
// The items of the main menu, in order, with what each runs.
const std::array<shell::MenuEntry, 12>& mainMenuItems();
}  // namespace app
