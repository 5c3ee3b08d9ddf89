// Program control: running another program and ending this one.
#pragma once
#include <functional>
#include <string>

namespace rt {

// Runs `name` from the current directory without a shell and without arguments, with the
// terminal handed over to it, and waits for it. Returns its exit code, or -1 when it could
// not be started. `name` must be a bare file name (no path); anything else is refused (-1).
int runProgram(const std::string& name);

// Ends the program with `code`: restores the terminal and exits. Does not return.
[[noreturn]] void exitProgram(int code);

// Called by exitProgram before the process ends (the curses terminal restores the device).
void setExitHook(std::function<void()> hook);

}  // namespace rt
