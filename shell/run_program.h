// Running a sibling program of the system from the menu: the screen is blanked and handed
// over, the program runs and is waited for, then the data files are reopened. How the
// program ends is not looked at; a program that could not be started at all (missing, not
// executable) is told in a notice once the files are open again. Reopening errors are
// reported as they occur.
#pragma once
#include <string>

// Runs `name` (a bare file name from the current directory, no arguments) and reopens the
// data files afterwards; the screen comes back as it was. When the program could not be
// started, a notice waits for a key, with a beep, over that screen: "NAME was not found in
// the data directory" when there is no such file, else "NAME could not be started".
void G_RUNPROC(const std::string& name);
