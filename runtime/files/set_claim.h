// The data files of a directory taken whole, for work that replaces them: every file's station
// lock held exclusively, so that no station has one open meanwhile, and the directory in which
// a replacement of the files is staged while it is unfinished.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace rt {

namespace storage {
class StationLock;
}

// The directory, inside the data directory, that holds a set of data files staged to replace
// the directory's own. While it exists the replacement is unfinished and the directory's
// files may be a mixture of the old set and the new: DataFile refuses to open them (5,
// "Restore Unfinished") until the tool that replaces them has finished or undone it.
constexpr const char* StagedSetDirectory = ".restore-new";

class SetClaim {
 public:
  SetClaim();
  ~SetClaim();
  SetClaim(const SetClaim&) = delete;
  SetClaim& operator=(const SetClaim&) = delete;

  // Takes the station lock of every data file of `paths` exclusively (a missing file too, so
  // that no station makes or opens it meanwhile). False with 5 ("File In Use: NAME") when a
  // station has one of them open, or with the cause when a lock file cannot be made; nothing
  // is held then.
  [[nodiscard]] bool take(const std::vector<std::string>& paths);
  void drop();

 private:
  std::vector<std::unique_ptr<storage::StationLock>> locks_;
};

}  // namespace rt
