// A fresh directory for one test under the system's temporary directory, made the current
// directory while the object lives; on destruction the former current directory comes back
// and the scratch directory goes, with everything in it.
#pragma once
#include <filesystem>
#include <string_view>

class ScratchDir {
 public:
  explicit ScratchDir(std::string_view prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};
