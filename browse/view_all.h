// "PROJECT LOG": the browse table over every log entry of LOG.DAT in date order, with a date
// locator, editing through the log-entry form. Opens and closes its own window; file errors
// are reported through CHKERR and the table goes on.
#pragma once

#include "browse/browse_table.h"

// Browses LOG.DAT (lookup mode when the action code is 4 on entry; browse_engine.h).
void VIEW_ALL();

namespace browse {
// The table's settings, with the form given (VIEW_ALL passes ED_VIEW; tests pass their own).
Table viewAllTable(Procedure form);
}  // namespace browse
