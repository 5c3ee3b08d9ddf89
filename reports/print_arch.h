// The archive report: every record of ARCHIVE.DAT in client, date and project order as a
// paged list, to a printer, a disk file or the screen (through the report viewer). Reads the
// archive and the printer codes only; the operator may pause or stop it between records.
#pragma once
#include <cstdint>
#include <string>

#include "data/layouts.h"

// Asks for the destination and prints the archive there. A stopped report ends with the
// cancel notice; the screen's temporary file and a printer's spool file are removed on every
// way out; a printer that refuses the job is reported through CHKERR.
void PRINT_ARCH();

namespace reports {

constexpr int ArchivePageLength = 62;  // lines a page holds, header and footer included

// The lines of the report, byte for byte (without their CR LF).
std::string archiveHeading();                            // 102 characters
std::string archiveDetailLine(data::ArchiveRecord rec);  // 105 characters
std::string archivePageLine(int page, const data::PrinterRecord& codes);
// The status line under the run (before centring).
std::string archiveStatusLine(int64_t records, int64_t processed, int64_t printed);

}  // namespace reports
