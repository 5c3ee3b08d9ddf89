// Operating-system services of the program: ending it with an exit code. The terminal is
// restored on the way out. Never returns, never fails.
#pragma once
#include <cstdint>
#include <string_view>

// Ends the program at once with `code` as its exit code.
[[noreturn]] void GODOS(int16_t code);
// The same for a program that cannot go on: `reason` (the message the screen showed) is
// written to standard error as "SUNDRY: reason" once the terminal is restored, so that it
// outlives the screen.
[[noreturn]] void GODOS(int16_t code, std::string_view reason);
