// Marking log entries as printed: MARK_PRINT, the warning screen the main menu runs, and
// MARK_INV, the run it starts when the operator confirms, which sets every entry still to be
// printed (status "N") to printed ("Y") in one pass over the log in physical order. The
// screen closes on every way out; a failed positioning, read or rewrite is reported through
// CHKERR.
#pragma once

// The warning screen. Confirming with Enter runs MARK_INV; F9, Esc and Ctrl-Esc leave without
// marking. An action code of 3 left by an earlier screen makes the confirmation return
// without marking and sets it to 0; a code of 4 skips the prompt for the second pause.
void MARK_PRINT();

// The run: every "N" entry becomes "Y", other statuses are left alone, with "MARKING RECORD n"
// on row 25 as it goes. When nothing was marked it shows "NO RECORDS FOUND TO MARK"; a run
// that stopped on a failed step (reported with that step's location) shows no notice.
void MARK_INV();
