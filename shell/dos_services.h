// Operating-system services of the program: ending it with an exit code. The terminal is
// restored on the way out. Never returns, never fails.
#pragma once
#include <cstdint>

// Ends the program at once with `code` as its exit code.
[[noreturn]] void GODOS(int16_t code);
