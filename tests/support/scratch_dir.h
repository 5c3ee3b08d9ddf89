// Directories for tests. ScratchDir is a fresh, empty directory under the system's temporary
// directory, removed with everything in it when the object goes; optionally it is the current
// directory while it lives (the program names its data files relative to it). InDirectory
// works in a given directory for its lifetime. Neither can be copied or moved.
// Errors: a directory that cannot be made, entered or left fails the current test
// (ADD_FAILURE); the object then stays usable and its destructor removes what was made.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace support {

// Works in `dir` for its lifetime: the current directory goes back to what it was on
// destruction.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

class ScratchDir {
 public:
  // Whether the directory is the current one while the object lives.
  enum class Cwd { Keep, Enter };

  // Makes <temp>/<prefix>XXXXXX. With Cwd::Enter it becomes the current directory; the former
  // one comes back before the directory is removed.
  explicit ScratchDir(std::string_view prefix = "sundry-test-", Cwd cwd = Cwd::Keep);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // False when the directory could not be made (path() is then empty).
  bool ok() const { return !path_.empty(); }
  // The directory's absolute path, and the path of a file in it.
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
  std::filesystem::path previous_;  // the former current directory, with Cwd::Enter
  bool entered_ = false;
};

}  // namespace support
