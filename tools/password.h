// The owner password as the data tool obtains it: typed on the terminal without echo, or
// read from a file descriptor given by a script. The text lives in one fixed buffer, locked in
// memory (never swapped out, never in a core) and wiped when it goes; while it holds a password
// the process writes no core dump at all. It is never printed, logged or passed on the
// command line.
// Failures return false with a reason in `error`; the terminal is restored on every path.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/files/secret_guard.h"

namespace hwdata {

class Password {
 public:
  Password();
  ~Password();
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;

  std::string_view text() const { return {buf_, len_}; }
  bool empty() const { return len_ == 0; }
  void wipe();

  // Reads one line (without its line ending) from `fd`. Fails when nothing could be read,
  // the line is empty or longer than the buffer.
  bool readFromFd(int fd, std::string& error);
  // Asks on the controlling terminal (/dev/tty) with echo off. With `confirm`, asks a
  // second time and fails when the two differ. Fails when there is no terminal.
  bool askOnTerminal(std::string_view prompt, bool confirm, std::string& error);

 private:
  static constexpr size_t Capacity = 256;
  char buf_[Capacity] = {};
  size_t len_ = 0;
  bool locked_ = false;       // buf_ is locked in memory (a system may refuse it)
  rt::SecretGuard dumpsOff_;  // engaged from the first byte read until the wipe
};

}  // namespace hwdata
