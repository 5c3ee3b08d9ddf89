// Program control: running another program and ending this one. Failures are results
// (-1), never exceptions; the terminal is handed back on every path out of runProgram.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// Runs `name` from the current directory, by its absolute path there, through posix_spawn
// without a shell and without arguments (its argument list is that path alone) and with this
// program's environment, with the terminal handed over to it, and waits for it. Returns its exit code (128 + the signal
// when a signal ended it), or -1 when it could not be started (missing, not executable).
// `name` must be a bare file name (no '/', not empty, not "." or ".."); anything else is
// refused (-1) without touching the terminal.
[[nodiscard]] int runProgram(const std::string& name);

// Runs `argv[0]`, looked up on PATH, with `argv` as its arguments exactly as they stand (no
// shell, no quoting), its input from /dev/null and its output and error output collected in
// `output` (the first 4 KB; the rest is read and dropped), and waits for it. The terminal
// stays ours: the command must not need it. Returns its exit code (128 + the signal when a
// signal ended it), or -1 when it could not be started (`output` then says why).
[[nodiscard]] int runCommand(const std::vector<std::string>& argv, std::string& output);

// The directory of the running program's file (where its help file travels with it), ""
// when the system does not tell.
std::string programDirectory();

// Ends the program with `code`: restores the terminal and exits. Does not return.
[[noreturn]] void exitProgram(int code);
// The same, and once the terminal is restored writes `message` and a line end to standard
// error, where it stays after the screen is gone (nothing when `message` is empty).
[[noreturn]] void exitProgram(int code, std::string_view message);

// Called by exitProgram before the process ends (the curses terminal restores the device).
void setExitHook(std::function<void()> hook);

}  // namespace rt
