// Paged reports: lines of bytes written to a file with CR LF line ends, a header at the top of
// every page and a footer (and a form feed) at its bottom. Bytes go out exactly as given
// (code page 437 text, printer codes as stored); nothing is translated. Writing is buffered;
// a Report closes on destruction. Operations set the runtime's error state (errors.h: 5
// denied, 37 not open, 90 other system errors); a failed write is kept and reported again
// by close(), so a report cut short by a full disk never passes for a whole one.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/unique_fd.h"

namespace rt {

struct ReportSections {
  // Lines a page holds, header and footer included; 0: one endless page (no paging).
  int pageLength = 0;
  std::vector<std::string> header;  // printed at the top of every page
  // The footer lines of page `page` (1, 2, ...), printed at the bottom of every page.
  std::function<std::vector<std::string>(int page)> footer;
  bool formFeed = false;  // every page ends with a form feed after its footer
};

// The file rules every report writer keeps: opens `path` for writing (made anew, an existing
// file emptied only after `refused`, when given, has passed the descriptor; or appended to),
// the descriptor, or none with the error state set as open() below says.
[[nodiscard]] UniqueFd openReportFile(const std::string& path, bool append,
                                      const std::function<bool(const struct stat&)>& refused);
// Sets the error state for errno `e` met writing the report file `path`; false.
bool reportFileFail(int e, const std::string& path);

class Report {
 public:
  Report(std::string path, ReportSections sections);
  ~Report();  // close(); its error is not reported
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // Files the report must never write: `refused` is asked about the file open() reached,
  // as fstat() describes its descriptor, before a byte of it is changed. A refused file is
  // left as it was and open() fails with code 5.
  void refuseFiles(std::function<bool(const struct stat&)> refused) { refused_ = std::move(refused); }

  // Opens the file: made anew (an existing one is emptied), or appended to with `append`.
  [[nodiscard]] bool open(bool append = false);
  // Prints a detail line. The first detail of a page prints the header first; a detail
  // that fills the page up to its footer prints the footer (and form feed) after it.
  void print(std::string_view line);
  // Writes what is buffered now (the error state says whether it reached the file).
  [[nodiscard]] bool flush();
  // Prints the footer of a page that was started, writes everything and closes. A report
  // without details prints nothing. True when every byte since open reached the file.
  [[nodiscard]] bool close();
  bool isOpen() const { return fd_.valid(); }

  int page() const { return page_; }            // the page being printed (0 before the first)
  int64_t details() const { return details_; }  // detail lines printed

 private:
  void line(std::string_view text);
  void endPage();
  bool writeOut();

  std::string path_;
  ReportSections sections_;
  std::function<bool(const struct stat&)> refused_;
  UniqueFd fd_;
  std::string buffer_;
  int page_ = 0;
  int lineOnPage_ = 0;  // lines printed on the current page; 0: no page started
  int64_t details_ = 0;
  int footerLines_ = 0;  // every page's footer has as many lines as the first one's
  int writeError_ = 0;   // errno of the first failed write since open
};

}  // namespace rt
