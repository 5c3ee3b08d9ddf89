// The text is read in blocks and each page drawn as its lines come: a line feed ends a line,
// a form feed the page, a carriage return is dropped. The font is found before the PDF file
// is opened, so a missing font leaves an existing file as it was.
#include "runtime/files/pdf_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "runtime/base/cp437.h"
#include "runtime/base/errors.h"
#include "runtime/base/unique_fd.h"
#include "runtime/files/internal/pdf_canvas.h"
#include "runtime/files/report.h"

namespace rt {
namespace {

// One page being filled: its lines go to the canvas as they end.
class PageWriter {
 public:
  PageWriter(pdf::Canvas& canvas, const PdfReportStyle& style) : canvas_(canvas), style_(style) {}

  void byte(uint8_t b) {
    if (b == '\n')
      endLine();
    else if (b == '\f')
      endPage();
    else if (b >= 0x20 && b != 0x7F)
      line_.push_back(static_cast<char>(b));
  }

  // Ends the report: a last page with something on it is shown, one of blank lines is not.
  bool finish() {
    if (!line_.empty()) endLine();
    if (ink_ || pages_ == 0) showPage();
    return ok_;
  }

 private:
  void endLine() {
    if (line_.find_first_not_of(' ') != std::string::npos) {
      canvas_.line(row_, cp437ToUtf8(line_), style_.condensed);
      ink_ = true;
    }
    line_.clear();
    if (++row_ == style_.formLines) showPage();
  }

  void endPage() {
    if (!line_.empty()) endLine();
    if (row_ > 0 || ink_) showPage();
  }

  void showPage() {
    if (ok_ && !canvas_.showPage()) ok_ = false;
    ++pages_;
    row_ = 0;
    ink_ = false;
  }

  pdf::Canvas& canvas_;
  const PdfReportStyle& style_;
  std::string line_;
  int row_ = 0;
  bool ink_ = false;  // a line of the page shows something
  int pages_ = 0;
  bool ok_ = true;
};

}  // namespace

bool writePdfReport(const std::string& textPath, const std::string& pdfPath, const PdfReportStyle& style,
                    const std::function<bool(const struct stat&)>& refused) {
  pdf::Canvas canvas;
  if (!canvas.loadFont(style.font)) return false;
  UniqueFd in(::open(textPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return reportFileFail(errno, textPath);
  UniqueFd out = openReportFile(pdfPath, false, refused);
  if (!out.valid()) return false;
  if (!canvas.begin(out.get(), pdfPath, style.formLines > 0 ? style.formLines : 66)) return false;

  PageWriter pages(canvas, style);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return reportFileFail(errno, textPath);
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) pages.byte(static_cast<uint8_t>(buffer[static_cast<size_t>(i)]));
  }
  if (!pages.finish() || !canvas.finish()) return false;
  if (!out.close()) return reportFileFail(errno, pdfPath);
  clearError();
  return true;
}

}  // namespace rt
