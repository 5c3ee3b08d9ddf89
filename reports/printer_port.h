// The printer ports LPT1 to LPT4 as report destinations. The settings file maps each port to
// a printer queue or a device path (shell/globals.h, g::PrinterPort); LPT1 left unset is the
// default printer. A finished report is handed over unchanged (raw bytes, printer codes as
// stored; a queue that takes PDF gets the report's PDF). Failures set the runtime's error state (code 91): the cause
// and the port first
// ("No such device: LPT2"), then in brackets the queue or device and what the printing
// program or the system said; nothing throws, nothing is written to the screen.
#pragma once
#include <string>
#include <string_view>

namespace reports {

// The port a destination names: 1..4 for "LPT1".."LPT4" (letter case and trailing blanks
// ignored), 0 for anything else.
int printerPortNumber(std::string_view destination);

// Whether the settings map port `port` (1..4) to a queue that takes PDF ("office pdf"): a
// report for it is rendered as PDF (runtime/files/pdf_report.h) before it is sent.
bool printerTakesPdf(int port);

// Sends the file at `path` to printer port `port` (1..4) as the settings map it:
//   a queue name  -> lp -d QUEUE -o raw FILE, run directly (no shell), waited for;
//   a PDF queue   -> lp -d QUEUE FILE (the file is a PDF, not raw bytes);
//   a device path -> the bytes written to the device (it must exist; it is never created);
//   unset LPT1    -> lp -o raw FILE (the default printer); unset LPT2..LPT4 are refused.
// True when the printer took the job; false with the error state set when the printing
// program is missing, exits with an error (its message is in the error text), or the
// device cannot be written.
bool sendToPrinter(int port, const std::string& path);

}  // namespace reports
