// " MESSAGES ": the two texts the system's reports print (remit-to and thank-you), kept in
// the one record of MESSAGES.DAT, on the form engine. Opens and closes its own window; file
// errors are reported through CHKERR.
#pragma once

// In: g::ActionCode as the last procedure left it (0 on first use, 2 after an earlier save
// here or in the printer setup). Reads the file's record itself; an empty file gives blank
// texts, and the save adds the one record. Out: the record written, g::ActionCode 2 (kept at
// 4, or 0 after a delete) after a save; both unchanged when the operator leaves.
void MESSAGES();
