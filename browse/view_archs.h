// "CLIENTS": the pick list of the clients in CLIENTS.DAT by code, with a code locator; Enter
// (or Del) on a client opens its archive (VIEW_IT). Opens and closes its own window; file
// errors are reported through CHKERR and the table goes on.
#pragma once

#include "browse/browse_table.h"

// Lists the clients; sets g::ArchiveClient to the chosen client's code before its archive
// opens. Returns on Esc or Ctrl-Esc, or at once with "No Records Available!" when there are
// no clients.
void VIEW_ARCHS();

namespace browse {
// The table's settings, with what opens a client given (VIEW_ARCHS passes VIEW_IT).
Table viewArchsTable(Procedure archive);
}  // namespace browse
