#include "reports/showcancel.h"

#include <array>
#include <optional>
#include <string>

#include "reports/printer_port.h"
#include "reports/report_name.h"
#include "runtime/files/report.h"
#include "runtime/files/tempfile.h"
#include "shell/error_report.h"
#include "shell/globals.h"

namespace reports {
const char* const CancelNotice =
    "**********************\r\n"
    "*  REPORT CANCELLED  *\r\n"
    "**********************\r\n"
    "\f\r\n";
}  // namespace reports

void SHOWCANCEL_() {
  struct NoticeLine {
    const char* text;
    const char* location;
  };
  static constexpr std::array<NoticeLine, 4> Lines = {{
      {"**********************", "SHWCNCL_/29"},
      {"*  REPORT CANCELLED  *", "SHWCNCL_/30"},
      {"**********************", "SHWCNCL_/31"},
      {"\f", "SHWCNCL_/32"},
  }};
  const int port = reports::printerPortNumber(g::ReportDestination.view());
  // A printer is sent the notice as a job of its own, spooled like a report.
  std::optional<rt::TempFile> spool;
  std::string path = g::ReportDestination.str();
  if (port != 0) {
    spool.emplace();
    if (!spool->ok()) {
      CHKERR("SHWCNCL_/28");
      return;
    }
    path = spool->path();
  }
  rt::Report notice(path, {});
  // A file the operator named may have become another name of a file of the system since
  // the report was written: it is judged again as the report itself was.
  if (!rt::TempFile::isTempName(std::string_view(path).substr(path.rfind('/') + 1)))
    notice.refuseFiles(reports::isSystemFileIdentity);
  // Whether the destination opened is not asked here: each line's write says so.
  (void)notice.open(true);
  for (const NoticeLine& l : Lines) {
    notice.print(l.text);
    (void)notice.flush();
    CHKERR(l.location);
  }
  (void)notice.close();
  if (port != 0) {
    reports::sendToPrinter(port, path);
    CHKERR("SHWCNCL_/33");
  }
}
