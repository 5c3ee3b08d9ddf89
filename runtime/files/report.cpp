// A page is header, details, footer: a detail line opens a page when none is open and closes
// it when the lines left would only hold the footer, so every page has exactly pageLength
// lines but the last, which ends with the footer right after its last detail.
#include "runtime/files/report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "runtime/base/errors.h"

namespace rt {
namespace {

constexpr size_t FlushAt = 1 << 18;  // bytes kept before a write: few system calls per page run

// The file's own name, without its directory.
std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

}  // namespace

// The cause and the file's name first, so that both fit in what the warning window and the
// error log keep; the whole path follows when it says more than the name.
bool reportFileFail(int e, const std::string& path) {
  const std::string name = nameOf(path);
  const std::string where = name + (name == path ? "" : " (" + path + ")");
  if (e == EACCES || e == EPERM || e == EROFS) return fail(err::AccessDenied, "Access Denied: " + where);
  if (e == ENOSPC || e == EDQUOT) return fail(err::DiskError, "Disk full: " + where);
  return fail(err::DiskError, std::string(std::strerror(e)) + ": " + where);
}

UniqueFd openReportFile(const std::string& path, bool append, const std::function<bool(const struct stat&)>& refused) {
  // Never O_TRUNC: the file is emptied only once the descriptor is known not to be a refused
  // file, so that no link swapped in between a check and the open can have it emptied.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (append ? O_APPEND : 0);
  UniqueFd fd(::open(path.c_str(), flags, 0644));
  if (!fd.valid()) {
    reportFileFail(errno, path);
    return {};
  }
  if (refused) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
      reportFileFail(errno, path);
      return {};
    }
    if (refused(st)) {
      // Deliberately left open until the program ends: the file may be a data file SQLite
      // has open, and closing any descriptor of it would drop the locks SQLite holds on it
      // for this process. One descriptor for each refusal is a small price.
      (void)fd.release();
      fail(err::AccessDenied, "File of the system: " + nameOf(path) + " (" + path + ")");
      return {};
    }
  }
  if (!append) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || (S_ISREG(st.st_mode) && ::ftruncate(fd.get(), 0) != 0)) {
      reportFileFail(errno, path);
      return {};
    }
  }
  clearError();
  return fd;
}

Report::Report(std::string path, ReportSections sections) : path_(std::move(path)), sections_(std::move(sections)) {}

Report::~Report() { (void)close(); }

bool Report::open(bool append) {
  (void)close();
  UniqueFd fd = openReportFile(path_, append, refused_);
  if (!fd.valid()) return false;
  fd_ = std::move(fd);
  buffer_.clear();
  buffer_.reserve(FlushAt + 4096);
  page_ = 0;
  lineOnPage_ = 0;
  details_ = 0;
  writeError_ = 0;
  footerLines_ = sections_.footer ? static_cast<int>(sections_.footer(1).size()) : 0;
  clearError();
  return true;
}

void Report::line(std::string_view text) {
  buffer_.append(text);
  buffer_.append("\r\n", 2);
  ++lineOnPage_;
}

void Report::endPage() {
  if (sections_.footer) {
    for (const std::string& l : sections_.footer(page_)) line(l);
  }
  if (sections_.formFeed) buffer_.push_back('\f');
  lineOnPage_ = 0;
}

void Report::print(std::string_view text) {
  if (!fd_.valid()) {
    fail(err::FileNotOpen, "File Not Open: " + path_);
    return;
  }
  if (lineOnPage_ == 0) {
    ++page_;
    for (const std::string& l : sections_.header) line(l);
  }
  line(text);
  ++details_;
  if (sections_.pageLength > 0) {
    if (lineOnPage_ + footerLines_ >= sections_.pageLength) endPage();
  }
  if (buffer_.size() >= FlushAt) {
    (void)writeOut();
    return;
  }
  clearError();
}

bool Report::writeOut() {
  size_t done = 0;
  while (done < buffer_.size() && writeError_ == 0) {
    const ssize_t n = ::write(fd_.get(), buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      writeError_ = n < 0 ? errno : EIO;
    else
      done += static_cast<size_t>(n);
  }
  buffer_.clear();
  if (writeError_ != 0) return reportFileFail(writeError_, path_);
  clearError();
  return true;
}

bool Report::flush() {
  if (!fd_.valid()) return fail(err::FileNotOpen, "File Not Open: " + path_);
  return writeOut();
}

bool Report::close() {
  if (!fd_.valid()) {
    clearError();
    return true;
  }
  if (lineOnPage_ > 0) endPage();
  bool ok = writeOut();
  const int e = writeError_;
  if (!fd_.close() && ok) {
    ok = false;
    reportFileFail(errno, path_);
  } else if (!ok) {
    reportFileFail(e, path_);
  }
  return ok;
}

}  // namespace rt
