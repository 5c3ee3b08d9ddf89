// The run: destination, the printer codes, the setup line, then one detail per archive record
// read in client order. Between records the keyboard is only peeked at, so a run nobody
// touches never waits; a key pauses it, Ctrl-Esc stops it. Where the bytes go:
//   disk file  the file itself, made anew;
//   screen     a temporary file shown by the viewer, then removed;
//   printer    a temporary spool file handed to the printer at the end, then removed.
// A PDF (a disk file named *.pdf, a printer whose queue takes PDF) is drawn at the end from the
// report written to a temporary file without its printer codes, which a PDF cannot carry:
// condensed, when the stored compressed-on code would have switched the printer so.
#include "reports/print_arch.h"

#include <optional>

#include "data/files.h"
#include "reports/getdevice.h"
#include "reports/printer_port.h"
#include "reports/report_name.h"
#include "reports/showcancel.h"
#include "reports/viewer.h"
#include "runtime/base/errors.h"
#include "runtime/base/saved_error.h"
#include "runtime/files/pdf_report.h"
#include "runtime/files/report.h"
#include "runtime/files/tempfile.h"
#include "runtime/term/keys.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/picture.h"
#include "shell/error_report.h"
#include "shell/globals.h"
#include "shell/message_window.h"
#include "shell/progress.h"
#include "shell/prompts.h"

namespace reports {
namespace {

void put(std::string& line, int col, std::string_view text) {
  line.replace(static_cast<size_t>(col - 1), text.size(), text);
}

// The report's own copy of the printer codes, read from PRINTER.DAT when it starts: the codes
// as stored, whether or not the setup form was opened in this run.
data::PrinterRecord readPrinterCodes() {
  data::PRI_FILE.setPhysical();
  data::PRI_FILE.next();
  if (rt::errorCode() == rt::err::RecordNotAvailable) {
    data::PRI_FILE.clear();  // no record stored: no codes
  } else if (rt::errorCode() != 0) {
    CHKERR("PRINT_ARCH/2");
    data::PRI_FILE.clear();
  }
  return data::PRI;
}

}  // namespace

std::string archiveHeading() {
  std::string line(102, ' ');
  put(line, 1, "PROJECT CLIENT     DATE HOURS JOB");
  put(line, 82, "STATUS   RATE   TOTAL");
  return line;
}

std::string archiveDetailLine(data::ArchiveRecord rec) {
  static const rt::Picture Hours = rt::Picture::number(5, 2);
  static const rt::Picture Amount = rt::Picture::number(8, 2, true);
  std::string line(105, ' ');
  put(line, 1, rec.PROJECT.raw());
  put(line, 9, rec.CLIENT.raw());
  put(line, 16, rt::formatDate(rec.DATE.get()));
  put(line, 25, Hours.format(rt::VarRef::of(rec.HOURS)));
  put(line, 31, rec.JOB.raw());
  put(line, 82, rec.STATUS.raw());
  put(line, 89, Amount.format(rt::VarRef::of(rec.RATE)));
  put(line, 98, Amount.format(rt::VarRef::of(rec.TOTAL)));
  return line;
}

std::string archivePageLine(int page, const data::PrinterRecord& codes) {
  // The number ends in column 55 up to page 999; a longer one is printed whole (never as
  // "###"), moving the reset code along.
  std::string number = std::to_string(page);
  if (number.size() < 3) number.insert(0, 3 - number.size(), ' ');
  std::string line(47, ' ');   // columns 1-47
  line += "PAGE ";             // 48-52
  line += number;              // 53-55
  line += "  ";                // 56-57
  line += codes.RESET1.raw();  // 58-59
  return line;
}

std::string archiveStatusLine(int64_t records, int64_t processed, int64_t printed) {
  return std::to_string(records) + " Records, " + std::to_string(processed) + " Processed, " + std::to_string(printed) +
         " Printed,  [Ctrl-Esc] to Abort";
}

}  // namespace reports

namespace {

// A printer or a disk that refuses the report: the warning window keeps only the first
// characters of the cause, so the whole of it (port, queue or path, and what the printing
// program or the system said) follows as a notice of its own.
void reportRefusal(std::string_view location) {
  const rt::SavedError refusal;
  CHKERR(location);
  PAUSEMSG_(refusal.text(), "C");
}

// One run of the report over the archive, from the setup line to the last footer.
class ArchiveRun {
 public:
  // `named`: the report goes to a file the operator named, which must not turn out to be one
  // of the system's files when it is opened.
  ArchiveRun(const std::string& path, bool named, const data::PrinterRecord& codes, shell::MessageWindow& message)
      : path_(path), named_(named), codes_(codes), message_(message), progress_([this](int64_t) { drawStatus(); }) {}

  // Prints the report; true when the operator stopped it with Ctrl-Esc.
  bool run() {
    records_ = data::ARC_FILE.records();
    CHKERR("PRINT_ARCH/3");
    message_.setLine("Building Index", 'C');
    message_.setLine("");

    // A file that cannot be opened for the setup line cannot take the report either: the
    // refusal is said once.
    if (!printSetupLine()) return cancelled_;

    data::ARC_FILE.setKey(data::ARC_CLIENT_KEY);
    CHKERR("PRINT_ARCH/4");
    rt::ReportSections sections;
    sections.pageLength = reports::ArchivePageLength;
    sections.header = {reports::archiveHeading(), ""};
    sections.footer = [this](int page) { return std::vector<std::string>{"", reports::archivePageLine(page, codes_)}; };
    sections.formFeed = true;
    rt::Report report(path_, std::move(sections));
    guard(report);
    readStep();
    if (!report.open(true)) {
      reportRefusal("PRINT_ARCH/5");
      progress_.finish();
      return cancelled_;
    }
    while (!stop_) {
      report.print(reports::archiveDetailLine(data::ARC));
      if (rt::errorCode() != 0 && !writeReported_) reportWriteError();
      readStep();
    }
    progress_.finish();
    if (!report.close() && !writeReported_) reportWriteError();
    return cancelled_;
  }

 private:
  // The setup line alone, through a report of its own that starts the output afresh. False
  // when the file could not be opened.
  bool printSetupLine() {
    rt::ReportSections setup;
    setup.pageLength = 66;
    rt::Report report(path_, std::move(setup));
    guard(report);
    if (!report.open(false)) {
      reportRefusal("PRINT_ARCH/6");
      return false;
    }
    report.print(codes_.COMP1.raw());
    if (!report.close()) reportRefusal("PRINT_ARCH/6");
    return true;
  }

  // The name was judged before the run, but a link can be put in its place since: the file
  // reached is judged again on the descriptor opened.
  void guard(rt::Report& report) const {
    if (named_) report.refuseFiles(reports::isSystemFileIdentity);
  }

  // A report cut short (a full disk) is said once, not once per line.
  void reportWriteError() {
    writeReported_ = true;
    reportRefusal("PRINT_ARCH/7");
  }

  void readStep() {
    data::ARC_FILE.next();
    if (rt::errorCode() == rt::err::RecordNotAvailable) {
      stop_ = true;
      return;
    }
    if (rt::errorCode() != 0) {
      // The position after a failed read is unknown: reading on could repeat the failure
      // forever. What was printed stays, with its footer.
      CHKERR("PRINT_ARCH/8");
      stop_ = true;
      return;
    }
    ++processed_;
    progress_.count(processed_);
    if (rt::peekKey() == 0) {
      ++printed_;
      return;
    }
    // A waiting key is taken; anything but Ctrl-Esc pauses until the next key.
    if (rt::waitKey() != rt::key::CtrlEsc) {
      message_.setLine("[Ctrl-Esc] to abort.  Any other key to continue.", 'C');
      if (rt::waitKey() != rt::key::CtrlEsc) {
        ++printed_;
        drawStatus();
        rt::present();
        return;
      }
    }
    cancel();
  }

  void cancel() {
    stop_ = true;
    cancelled_ = true;
  }

  void drawStatus() { message_.writeLine(reports::archiveStatusLine(records_, processed_, printed_), 'C'); }

  const std::string& path_;
  bool named_;
  const data::PrinterRecord& codes_;
  shell::MessageWindow& message_;
  shell::ProgressCounter progress_;
  int64_t records_ = 0, processed_ = 0, printed_ = 0;
  bool stop_ = false, cancelled_ = false, writeReported_ = false;
};

}  // namespace

namespace {

// The report's text, written to `text`, drawn as PDF to `target`: the named disk file, judged
// again on the file opened, or the printer's spool file.
bool renderPdf(const std::string& text, const std::string& target, bool named, const data::PrinterRecord& codes) {
  rt::PdfReportStyle style;
  style.condensed = !codes.COMP1.blank();  // sent once before the report, never switched off
  if (named) return rt::writePdfReport(text, target, style, reports::isSystemFileIdentity);
  return rt::writePdfReport(text, target, style);
}

}  // namespace

void PRINT_ARCH() {
  g::ActionCode = g::action::Change;
  uint8_t screen = 0;
  GETDEVICE_(screen);
  if (g::ActionCode != g::action::None) return;

  // The screen, a printer and a PDF get the report through a temporary file of their own.
  const int port = reports::printerPortNumber(g::ReportDestination.view());
  const bool pdf =
      port != 0 ? reports::printerTakesPdf(port) : screen == 0 && reports::isPdfName(g::ReportDestination.view());
  const std::string named = g::ReportDestination.str();
  std::optional<rt::TempFile> temp;
  if (screen != 0 || port != 0 || pdf) {
    temp.emplace();
    if (!temp->ok()) {
      CHKERR("PRINT_ARCH/1");
      g::ActionCode = g::action::None;
      return;
    }
    g::ReportDestination.set(temp->name());
  }
  const std::string path = g::ReportDestination.str();
  const data::PrinterRecord codes = reports::readPrinterCodes();
  data::PrinterRecord printed = codes;
  if (pdf) {
    printed.COMP1.set("");
    printed.RESET1.set("");
  }

  bool cancelled = false;
  std::string job = path;  // what the printer is given
  std::optional<rt::TempFile> pdfSpool;
  bool drawn = true;
  {
    shell::MessageWindow message;
    message.setLine("");
    ArchiveRun run(path, !temp.has_value(), printed, message);
    cancelled = run.run();
    if (cancelled) SHOWCANCEL_();
    // The PDF is drawn while the run's last count is still shown, so that a long drawing
    // is not taken for a finished report.
    if (pdf && port == 0) {
      drawn = renderPdf(path, named, true, codes);
      g::ReportDestination.set(named);
    } else if (pdf) {
      pdfSpool.emplace();
      drawn = pdfSpool->ok() && renderPdf(path, pdfSpool->path(), false, codes);
      job = pdfSpool->path();
    }
  }
  if (screen != 0) VIEW_(path);
  if (!drawn) reportRefusal("PRINT_ARCH/11");
  if (port != 0) {
    if (drawn && !reports::sendToPrinter(port, job)) reportRefusal("PRINT_ARCH/9");
    g::ReportDestination.set("LPT" + std::to_string(port));
  }
  if (pdfSpool && pdfSpool->ok() && !pdfSpool->remove()) CHKERR("PRINT_ARCH/12");
  if (temp && !temp->remove()) CHKERR("PRINT_ARCH/10");
  g::ActionCode = g::action::None;
}
