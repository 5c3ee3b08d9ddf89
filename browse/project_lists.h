// The two project pick lists over PROJECTS.DAT ("PROJECTS ON FILE"): ARCHIVE_PRJ hands the
// chosen project to ARCHIVE, DELETE_PRJ to DEL_MRKD, through g::SelectedProject (blanked on
// entry, set just before the run). After the run the list returns, so one visit handles one
// project. Each opens and closes its own window; file errors go to CHKERR as in every table.
#pragma once

#include "browse/browse_table.h"

void ARCHIVE_PRJ();
void DELETE_PRJ();

namespace browse {
// The tables' settings, with the run given (the procedures pass ARCHIVE and DEL_MRKD; tests
// pass their own).
Table archiveProjectTable(Procedure run);
Table deleteProjectTable(Procedure run);
}  // namespace browse
