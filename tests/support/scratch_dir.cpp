/*
 * Changes the process's current directory in constructors and puts it back in destructors. Each
 * destructor goes by what its constructor recorded, so an object whose setup failed can still be
 * destroyed. Nested objects must end in reverse order, since the current directory is one for the
 * whole process.
 */
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <system_error>

namespace support {

InDirectory::InDirectory(const std::filesystem::path& dir) {
  std::error_code ec;
  previous_ = std::filesystem::current_path(ec);
  if (!ec) std::filesystem::current_path(dir, ec);
  if (ec) ADD_FAILURE() << "cannot work in " << dir << ": " << ec.message();
}

InDirectory::~InDirectory() {
  std::error_code ec;
  if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
  if (ec) ADD_FAILURE() << "cannot go back to " << previous_ << ": " << ec.message();
}

ScratchDir::ScratchDir(std::string_view prefix, Cwd cwd) {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / prefix).string();
  pattern.append(6, 'X');  // mkdtemp fills these in
  // ec comes first: without a temporary directory, mkdtemp is not tried on a bare relative
  // pattern.
  if (ec || mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a scratch directory " << pattern;
    return;
  }
  // Set before entering, so a directory that cannot be entered is still removed.
  path_ = pattern;
  if (cwd == Cwd::Keep) return;
  previous_ = std::filesystem::current_path(ec);
  if (!ec) std::filesystem::current_path(path_, ec);
  if (ec) {
    ADD_FAILURE() << "cannot work in " << path_ << ": " << ec.message();
    return;
  }
  entered_ = true;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (entered_) std::filesystem::current_path(previous_, ec);
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace support
