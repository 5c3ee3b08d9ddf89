// Sequential text files on stdio with 64-bit positions (fseeko/ftello), so files past 2 GB
// work. Lines are written with LF; reading accepts LF, CR LF or a lone CR.
#include "runtime/files/textfile.h"

#include <sys/types.h>

#include <cerrno>
#include <cstring>

#include "runtime/base/errors.h"

static_assert(sizeof(off_t) == 8, "text files need 64-bit positions");

namespace rt {
namespace {

constexpr size_t kMaxLine = 255;

// The file's own name, without its directory: the cause and the name then fit in the 32
// characters an error log entry keeps.
std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool diskFail(const std::string& path) {
  const int e = errno;
  const std::string name = nameOf(path);
  if (e == ENOENT) return fail(err::FileNotFound, "File Not Found: " + name);
  if (e == EACCES || e == EPERM || e == EROFS) return fail(err::AccessDenied, "Access Denied: " + name);
  if (e == ENOSPC || e == EDQUOT) return fail(err::DiskError, "Disk full: " + name);
  return fail(err::DiskError, "File Error: " + name + ": " + std::strerror(e));
}

}  // namespace

TextFile::TextFile(std::string path) : path_(std::move(path)) {}

TextFile::~TextFile() {
  if (f_) std::fclose(f_);
}

void TextFile::open() {
  close();
  f_ = std::fopen(path_.c_str(), "r+b");
  // A file that may not be written can still be read.
  if (!f_ && (errno == EACCES || errno == EROFS)) f_ = std::fopen(path_.c_str(), "rb");
  if (!f_) {
    diskFail(path_);
    return;
  }
  lastPos_ = lastLen_ = 0;
  clearError();
}

void TextFile::create() {
  close();
  f_ = std::fopen(path_.c_str(), "w+b");
  if (!f_) {
    diskFail(path_);
    return;
  }
  lastPos_ = lastLen_ = 0;
  clearError();
}

void TextFile::close() {
  if (f_ && std::fclose(f_) != 0) {
    f_ = nullptr;
    diskFail(path_);
    return;
  }
  f_ = nullptr;
  clearError();
}

void TextFile::remove() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
  if (std::remove(path_.c_str()) != 0) {
    diskFail(path_);
    return;
  }
  clearError();
}

bool TextFile::isOpen() const { return f_ != nullptr; }

void TextFile::add(const std::string& line) {
  addBytes(line.data(), line.size());
  if (errorCode() == 0) addBytes("\n", 1);
}

void TextFile::addBytes(const void* data, size_t size) {
  if (!f_) {
    fail(err::FileNotOpen, "File Not Open: " + nameOf(path_));
    return;
  }
  // Appending is at the end whatever was read before; reading goes on where it was.
  const off_t readAt = ftello(f_);
  if (fseeko(f_, 0, SEEK_END) != 0 || std::fwrite(data, 1, size, f_) != size || std::fflush(f_) != 0) {
    diskFail(path_);
    return;
  }
  if (readAt >= 0) fseeko(f_, readAt, SEEK_SET);
  clearError();
}

bool TextFile::read(std::string& line) {
  line.clear();
  if (!f_) {
    fail(err::FileNotOpen, "File Not Open: " + nameOf(path_));
    return false;
  }
  const off_t start = ftello(f_);
  int c = std::getc(f_);
  if (c == EOF) {
    if (std::ferror(f_))
      diskFail(path_);
    else
      clearError();  // the end is no error
    std::clearerr(f_);
    return false;
  }
  while (c != EOF && c != '\n' && c != '\r' && line.size() < kMaxLine) {
    line += static_cast<char>(c);
    c = std::getc(f_);
  }
  if (c == '\r') {
    const int n = std::getc(f_);
    if (n != '\n' && n != EOF) std::ungetc(n, f_);
  } else if (c != '\n' && c != EOF) {
    std::ungetc(c, f_);  // a line longer than 255: the rest is the next line
  }
  lastPos_ = start;
  lastLen_ = static_cast<int64_t>(line.size());
  clearError();
  return true;
}

void TextFile::seek(int64_t position) {
  if (!f_) {
    fail(err::FileNotOpen, "File Not Open: " + nameOf(path_));
    return;
  }
  if (position < 0) errno = EINVAL;  // no position of a line; errno would be a stale one
  if (position < 0 || fseeko(f_, static_cast<off_t>(position), SEEK_SET) != 0) {
    diskFail(path_);
    return;
  }
  clearError();
}

int64_t TextFile::position() const { return lastPos_; }
int64_t TextFile::length() const { return lastLen_; }

bool TextFile::eof() {
  if (!f_) return true;
  const int c = std::getc(f_);
  if (c == EOF) {
    std::clearerr(f_);
    return true;
  }
  std::ungetc(c, f_);
  return false;
}

}  // namespace rt
