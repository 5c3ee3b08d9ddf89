// An owned file descriptor: closed when its owner goes, moved but never copied, so that no
// way out of a procedure leaves one open and none is closed twice.
#pragma once
#include <unistd.h>

#include <utility>

namespace rt {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it: it stays open, and nobody owns it.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  // Closes the one held, if any, and takes `fd`; a failed close is not reported.
  void reset(int fd = -1) {
    const int old = std::exchange(fd_, fd);
    if (old >= 0) (void)::close(old);
  }
  // Closes the one held, for a caller that must know the close succeeded (a written file's
  // last data may fail only here). False with errno set; nothing is held afterwards either way.
  [[nodiscard]] bool close() {
    const int old = std::exchange(fd_, -1);
    return old < 0 || ::close(old) == 0;
  }

 private:
  int fd_ = -1;
};

}  // namespace rt
