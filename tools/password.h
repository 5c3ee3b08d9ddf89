// The owner password as the data tool obtains it: typed on the terminal without echo, or
// read from a file descriptor given by a script. The text lives in one fixed buffer that is
// wiped when it goes; it is never printed, logged or passed on the command line.
// Failures return false with a reason in `error`; the terminal is restored on every path.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace hwdata {

class Password {
 public:
  Password() = default;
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
};

}  // namespace hwdata
