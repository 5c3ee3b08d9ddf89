// DEL_MRKD: deletes every log entry of the selected project (g::SelectedProject) from LOG.DAT,
// counting them in a small window; asks nothing (the pick list was the operator's choice).
// The project's record and the archive are not touched. The deletes are written in buffered
// writing, so a run stopped at any instant leaves each entry wholly there or wholly gone. A
// failed read or delete is reported through CHKERR and ends the run; the count shown is of the
// entries actually deleted.
#pragma once

void DEL_MRKD();
