// "PRINTER SETUP": the printer control codes (bold on and off, compressed on and off, reset)
// kept in the one record of PRINTER.DAT, on the form engine. The codes are stored exactly as
// typed; the reports send them. Opens and closes its own window; file errors are reported
// through CHKERR.
#pragma once

// In: g::ActionCode as the last procedure left it (0 on first use, 2 after an earlier save).
// Reads the file's record itself; an empty file gives blank codes, and the save adds the one
// record. The fields not on the form keep their values. Out: the record written,
// g::ActionCode 2 (kept at 4, or 0 after a delete) after a save; both unchanged when the
// operator leaves.
void PRINT_CODES();
