// "STATUS": the browse table over the client status codes of STATUS.DAT in code order (letter
// case counts), with a code locator, adding, changing and deleting through the status form.
// The client form calls it in lookup mode to pick a status. Opens and closes its own window;
// file errors are reported through CHKERR and the table goes on.
#pragma once

#include "browse/browse_table.h"

// Browses STATUS.DAT. Lookup mode when the action code is 4 on entry: the table opens on the
// status read last (or at the code in data::STA when none was read), Enter picks (action code
// 0, the status in data::STA), Esc and Ctrl-Esc leave it at 4; F10 still opens the form, and
// Ins, Del and the copy and repeat keys work there too, the table staying open.
void LU_STATUS();

namespace browse {
// The table's settings, with the form given (LU_STATUS passes STATUS_FORM; tests their own).
Table statusTable(Procedure form);
}  // namespace browse
