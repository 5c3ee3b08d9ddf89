/*
 * Creates a uniquely named directory and enters it, then undoes both steps in reverse order.
 */
#include "tests/scratch_dir.h"

#include <cstdlib>
#include <string>
#include <system_error>

ScratchDir::ScratchDir(std::string_view prefix) : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / prefix).string();
  pattern.append(6, 'X');  // mkdtemp fills these in
  // On failure path_ stays empty, which ok() reports and the destructor checks before removing.
  if (mkdtemp(pattern.data()) == nullptr) return;
  path_ = pattern;
  std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The directory is left before it is removed; ec keeps both calls from throwing in a destructor.
  std::filesystem::current_path(previous_, ec);
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}
