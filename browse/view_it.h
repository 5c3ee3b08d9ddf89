// "ARCHIVE  LOG": the browse table over one client's archived entries in ARCHIVE.DAT, in date
// order, with the client's name above them and the archived-entry form to change or delete
// an entry. The client is g::ArchiveClient, which the client list sets. Opens and closes its
// own window; file errors are reported through CHKERR and the table goes on.
#pragma once

#include "browse/browse_table.h"

// Browses the archive client's entries; returns to the caller on Esc or Ctrl-Esc, or at once
// with "No Records Available!" when the client has none.
void VIEW_IT();

namespace browse {
// The table's settings, with the form given (VIEW_IT passes EDIT_ARCH; tests pass their own).
Table viewItTable(Procedure form);
}  // namespace browse
