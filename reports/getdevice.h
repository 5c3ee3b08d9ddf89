// The choice of where a report goes: a printer port, the screen or a disk file. Opens its own
// window and closes it on every way out; reads and writes no data file.
#pragma once
#include <cstdint>

// Asks for the destination of a report. On confirmation (Enter on "Press <Enter> to begin")
// the action code is 0, g::ReportDestination holds "LPT1".."LPT4", "CON" or the file name,
// and `screen` is 1 for the screen, 0 otherwise. Left with Ctrl-Esc, or with Esc back out of
// the destination choice, the action code is as the caller set it (non-zero) and the
// destination must not be used.
void GETDEVICE_(uint8_t& screen);
