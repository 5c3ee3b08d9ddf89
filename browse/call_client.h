// "CALL A CLIENT": the browse table over the clients of CLIENTS.DAT that have a call-back
// date, earliest first, adding, changing and deleting clients through the client form. The
// saved client code tells the form which client it is given. Opens and closes its own
// window; file errors are reported through CHKERR and the table goes on.
#pragma once

#include "browse/browse_table.h"

// Browses the clients in call-back order. The client form returns the action code 2 after an
// add or a change, so the page stays as it is until it is next filled; after a delete (0)
// the page is rebuilt at once.
void CALL_CLIENT();

namespace browse {
// The table's settings, with the form given (CALL_CLIENT passes FU_UPDATE, handing it the
// status table for its status lookup; tests their own).
Table callClientTable(Procedure form);
}  // namespace browse
