// What the fuzz targets share: the input taken apart into choices and text, a directory of
// their own to write files into, and a check that stops the run where a property fails.
// A failed check aborts, so libFuzzer keeps the input and the replay test fails on it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// Aborts with the condition's text when `ok` is false.
inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
#define FUZZ_CHECK(cond) ::fuzz::check((cond), #cond)

// The input read from the front: a few bytes of choices, then the rest as text.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : bytes_(reinterpret_cast<const char*>(data), size) {}
  // The next byte (0 once the input is used up).
  uint8_t byte() {
    if (bytes_.empty()) return 0;
    const auto b = static_cast<uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return b;
  }
  // A number from 0 to n - 1.
  int below(int n) { return n <= 1 ? 0 : byte() % n; }
  // Text up to the first line end (the end taken), or all that is left.
  std::string_view line() {
    const size_t end = bytes_.find('\n');
    std::string_view out = bytes_.substr(0, end);
    bytes_.remove_prefix(end == std::string_view::npos ? bytes_.size() : end + 1);
    return out;
  }
  std::string_view rest() const { return bytes_; }

 private:
  std::string_view bytes_;
};

// Makes a directory of its own for this process the first time it is asked and enters it,
// so that the files a target writes (and any the code under test makes beside them) are
// nobody else's; it is removed when the process ends.
void enterScratchDirectory();

// Writes `bytes` to `path`, replacing it; false when it could not.
bool writeFile(const char* path, std::string_view bytes);
// The whole of `path`; `ok` false when it could not be read.
std::string readFile(const char* path, bool& ok);

}  // namespace fuzz
