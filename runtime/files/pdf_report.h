// Paged text reports as PDF, for printers that take no printer codes: the text a report wrote
// (rt::Report: code page 437 lines ending in CR LF, pages ending at form feeds) drawn line for
// line on pages of a printed form in a fixed-pitch font, each byte as the glyph code page 437
// gives it. Pages are drawn and written one at a time, so memory stays the same for any
// length. Failures set the runtime's error state as a report write does (report.h: 5 denied,
// 90 other system errors; a font that is not installed is 90 too).
#pragma once
#include <sys/stat.h>

#include <functional>
#include <string>

namespace rt {

struct PdfReportStyle {
  bool condensed = false;  // every line at condensed pitch (narrower glyphs, same height)
  // Lines of the printed form: a page that runs longer goes on on the next page, as the
  // paper would.
  int formLines = 66;
  std::string font = "DejaVu Sans Mono";  // a fixed-pitch family that has the box glyphs
};

// Renders the text report at `textPath` to a PDF at `pdfPath`, made anew (`refused`, when
// given, is asked about the file opened before a byte of it changes, as Report::refuseFiles
// says). Control bytes other than the line ends and form feeds print nothing; a last page
// holding only blank lines is left out, and a report without a page still gets one blank
// page. True when the whole PDF reached the file.
bool writePdfReport(const std::string& textPath, const std::string& pdfPath, const PdfReportStyle& style,
                    const std::function<bool(const struct stat&)>& refused = {});

}  // namespace rt
