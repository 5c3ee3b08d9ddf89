// "TAG ENTRIES": the browse table over every log entry of LOG.DAT in date order where the
// operator tags entries one by one or all at once, then deletes the tagged ones (Ctrl-D,
// DEL_TAG) or marks them to be printed again (Ctrl-R, CHG_TAG). No form: adding, changing and
// deleting are refused. The log table's tags are cleared on entry. Opens and closes its own
// window; file errors are reported through CHKERR and the table goes on.
#pragma once

#include "browse/browse_table.h"

void VIEW_LOG();

namespace browse {
// The table's settings (VIEW_LOG runs them; tests run them under their pass observer).
Table viewLogTable();
}  // namespace browse
