// ARCHIVE: moves every log entry of the selected project (g::SelectedProject) from LOG.DAT
// into ARCHIVE.DAT, with the count on the bottom row, or the "nothing found" notice when the
// project has no entries. The project's own record is not touched.
//
// Every entry ends in exactly one of the two files, whatever instant the program is stopped
// at: its add to the archive and its delete from the log are written in joint buffered
// writing (DataFile::streamJoint), which commits both files together. A failed add leaves the
// entry in the log; it, and any other failed step, is reported through CHKERR and ends the
// run, keeping what was moved before it.
#pragma once

void ARCHIVE();
