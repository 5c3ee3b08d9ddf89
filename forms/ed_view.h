// The log-entry form: adds, changes, deletes or shows the log entry in data::LOG as the
// action code says, on the form engine. Opens and closes its own window; file errors are
// reported through CHKERR.
#pragma once

// In: g::ActionCode (1 add, 2 change, 3 delete, 4 show) and data::LOG (for 2 to 4 the entry
// read last from LOG.DAT). Out: g::ActionCode 0 when the entry was written or deleted, or a
// shown entry confirmed; otherwise unchanged. After an add or a change, LOG.DAT's pointer()
// is the entry written. The form message is blank afterwards.
void ED_VIEW();
