// Running a sibling program of the system from the menu: the screen is blanked and handed
// over, the program runs and is waited for, then the data files are reopened. How the
// program starts or ends is not looked at; reopening errors are reported as they occur.
#pragma once
#include <string>

// Runs `name` (a bare file name from the current directory, no arguments) and reopens the
// data files afterwards; the screen comes back as it was.
void G_RUNPROC(const std::string& name);
