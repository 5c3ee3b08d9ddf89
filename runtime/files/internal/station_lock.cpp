#include "runtime/files/internal/station_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace rt::storage {
namespace {

int64_t nanoseconds(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

StationLock::Result StationLock::take(const std::string& dataPath, bool exclusive, int& osError, const char* suffix) {
  drop();
  osError = 0;
  const std::string path = dataPath + suffix;
  // A few tries: the last station out may remove the lock file between our open and our lock.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      if (errno == EACCES || errno == EROFS || errno == EPERM || errno == ENOENT) return Result::Taken;
      osError = errno;
      return Result::Failed;
    }
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      if (e != EWOULDBLOCK) {
        osError = e;
        return Result::Failed;
      }
      // The last station out holds it exclusively for the instant in which it removes the
      // file: look again shortly before calling the file in use.
      if (attempt >= 3) return Result::InUse;
      ::usleep(2000);
      continue;
    }
    // Still the file under that name? If it was removed meanwhile, the lock is on nothing.
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      path_ = path;
      return Result::Taken;
    }
    ::close(fd);
  }
  osError = EAGAIN;
  return Result::Failed;
}

void StationLock::stampWaiting() const {
  if (fd_ < 0) return;
  const int64_t now = nanoseconds(std::chrono::steady_clock::now());
  // A lock file of a place this station cannot write refuses it: the stamp is a hint only.
  (void)!::pwrite(fd_, &now, sizeof now, 0);
}

bool StationLock::waitedSince(std::chrono::steady_clock::time_point since) const {
  if (fd_ < 0) return true;
  int64_t stamp = 0;
  const ssize_t n = ::pread(fd_, &stamp, sizeof stamp, 0);
  if (n == 0) return false;  // nobody has waited since the file was made
  if (n != static_cast<ssize_t>(sizeof stamp)) return true;
  return stamp >= nanoseconds(since);
}

void StationLock::drop() {
  if (fd_ < 0) return;
  // Alone on it (an exclusive lock can be had): no station needs the file any more. A station
  // that opened it meanwhile finds it gone from under its lock and opens the name again.
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace rt::storage
