/*
 * Creates an empty file under a drawn name and ties its removal to the life of the owning object.
 * The constructor draws a number, builds the path and tries to create it, and on success stores
 * path_ and registers the path for removal at a signal. A path_ left empty means that creation
 * failed, which ok() reports. remove() and the destructor both unlink the file and give the signal
 * slot back, with removed_ keeping the destructor from unlinking a second time.
 */
#include "runtime/files/tempfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include "runtime/base/errors.h"
#include "runtime/base/signal_cleanup.h"

namespace rt {
namespace {

// Names are drawn at random so that stations sharing the directory rarely meet; an existing
// name is never reused, only drawn again.
std::function<int32_t()>& nameDraw() {
  static std::function<int32_t()> draw;
  return draw;
}

int32_t drawNumber() {
  if (nameDraw()) return nameDraw()();
  static std::mt19937 engine{std::random_device{}()};
  return std::uniform_int_distribution<int32_t>(100000, 999999)(engine);
}

// Reads errno before any string is built, since an allocation could change it.
bool systemFail(const char* what, const std::string& name) {
  const int e = errno;
  if (e == EACCES || e == EPERM || e == EROFS) return fail(err::AccessDenied, "Access Denied: " + name);
  return fail(err::DiskError, std::string(what) + " " + name + ": " + std::strerror(e));
}

// "data" and "data/" both give "data/$T123456.TMP"; an empty directory leaves the bare name.
std::string joined(std::string_view directory, const std::string& name) {
  if (directory.empty()) return name;
  std::string path(directory);
  if (path.back() != '/') path += '/';
  return path + name;
}

}  // namespace

TempFile::TempFile(std::string_view directory) {
  // A full directory of temporary names is not worth more tries than this.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof name, "$T%06d.TMP", static_cast<int>(drawNumber()));
    const std::string path = joined(directory, name);
    // O_EXCL makes the existence check and the creation one step, so two processes drawing the
    // same number cannot both succeed.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      path_ = path;
      keepAtSignal();
      clearError();
      return;
    }
    // Only a taken name is worth another draw; other errors would likely meet the next name too.
    if (errno != EEXIST) {
      systemFail("Cannot create", name);
      return;
    }
  }
  fail(err::DiskError, "No free temporary file name");
}

// A signal handler has no current directory to trust: the path it keeps is absolute.
void TempFile::keepAtSignal() {
  std::string full = path_;
  if (full.front() != '/') {
    char cwd[4096];
    // Without a current directory the slot stays -1, and removal is left to remove() or the
    // destructor.
    if (::getcwd(cwd, sizeof cwd) == nullptr) return;
    full = joined(cwd, path_);
  }
  signalSlot_ = keepForRemovalAtSignal(full.c_str());
}

TempFile::~TempFile() {
  if (ok() && !removed_) (void)::unlink(path_.c_str());
  forgetRemovalAtSignal(signalSlot_);
}

std::string TempFile::name() const {
  const size_t slash = path_.rfind('/');
  return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

bool TempFile::remove() {
  if (!ok() || removed_) {
    clearError();
    return true;
  }
  removed_ = true;
  const bool gone = ::unlink(path_.c_str()) == 0 || errno == ENOENT;
  // The slot call may change errno, so the unlink error is saved here and put back for
  // systemFail().
  const int e = errno;
  forgetRemovalAtSignal(signalSlot_);
  signalSlot_ = -1;
  errno = e;
  if (!gone) return systemFail("Cannot remove", name());
  clearError();
  return true;
}

void TempFile::setNameDraw(std::function<int32_t()> draw) { nameDraw() = std::move(draw); }

// The length check comes first so the fixed indexes stay in range: 2 + 6 + 4 = 12. The number's
// range is not checked, so "$t000001.tmp" passes.
bool TempFile::isTempName(std::string_view name) {
  if (name.size() != 12) return false;
  auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
  if (name[0] != '$' || upper(name[1]) != 'T') return false;
  for (size_t i = 2; i < 8; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return name[8] == '.' && upper(name[9]) == 'T' && upper(name[10]) == 'M' && upper(name[11]) == 'P';
}

}  // namespace rt
