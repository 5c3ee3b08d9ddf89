// The main procedure: prepares the screen and the runtime, reads the installation's
// settings, opens the data files, installs the extra keys and the clock, and runs the main
// menu. Its life is the program's; a bad settings file ends the program with exit code 1.
#pragma once

// Runs the program until the main menu is left.
void SUNDRY();
