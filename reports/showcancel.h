// The cancel notice of a report the operator stopped: appended to the report destination.
#pragma once

// Appends to g::ReportDestination (a file, or a printer port, which is then sent the notice
// as a job of its own) three lines of the notice and a line holding a form feed, each line
// ending with CR LF. A failed write is reported through CHKERR with the place of the line.
void SHOWCANCEL_();

namespace reports {
// The notice as SHOWCANCEL_ writes it, byte for byte.
extern const char* const CancelNotice;
}  // namespace reports
