/*
 * Moves the process into a scratch directory, so the relative paths given to the binary whole-file
 * helpers land there.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fuzz {

namespace {
struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    // mkdtemp fills in the X's in place, so it needs a writable string.
    std::string name = (std::filesystem::temp_directory_path() / "sundry-fuzz-XXXXXX").string();
    check(mkdtemp(name.data()) != nullptr, "mkdtemp");
    dir = name;
    check(chdir(dir.c_str()) == 0, "chdir into the scratch directory");
  }
  ~Scratch() {
    std::error_code ec;
    // Leaves the directory before deleting it; with ec, failures do not throw from the destructor.
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    std::filesystem::remove_all(dir, ec);
  }
};
}  // namespace

// The static is built on the first call only; later calls change nothing.
void enterScratchDirectory() { static Scratch scratch; }

bool writeFile(const char* path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing first makes a failed write of buffered bytes show in the result.
  return static_cast<bool>(out.flush());
}

std::string readFile(const char* path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An unopened file also yields empty text; is_open tells it from an empty file.
  ok = !in.bad() && in.is_open();
  return text;
}

}  // namespace fuzz
