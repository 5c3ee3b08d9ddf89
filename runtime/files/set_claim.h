// The data files of a directory taken whole, for work that replaces them: every file's station
// lock held exclusively, so that no station has one open meanwhile, and the directory in which
// a replacement of the files is staged while it is unfinished.
#pragma once
#include <functional>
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
// "Restore Unfinished") until it has been finished or undone (SetClaim::settleStaged).
constexpr const char* StagedSetDirectory = ".restore-new";
// How the directory for the old files of a replacement is named (the rest is the caller's):
// settling takes away what is named so.
constexpr const char* OldSetPrefix = ".restore-old-";

// What settling a directory's staged set did.
enum class Settled {
  Nothing,   // no staged set
  Undone,    // the staging was not marked ready: taken away, the old files kept
  Finished,  // it was ready: moved in, the files are the staged set
};

class SetClaim {
 public:
  SetClaim();
  ~SetClaim();
  SetClaim(const SetClaim&) = delete;
  SetClaim& operator=(const SetClaim&) = delete;

  // Takes the station lock of every data file of `paths` (all in one directory) exclusively
  // (a missing file too, so that no station makes or opens it meanwhile). False with 5
  // ("File In Use: NAME") when a station has one of them open, or with the cause when a lock
  // file cannot be made; nothing is held then.
  [[nodiscard]] bool take(const std::vector<std::string>& paths);
  void drop();

  // The replacement of the claimed files by a staged set, each step made durable before the
  // next, so that whatever step it is cut short at, settleStaged finds the old set or the new
  // one. The files are staged under their own names in StagedSetDirectory by the caller; then
  // markStagedReady records that the staging is whole and where the old files are to go
  // (`oldName`, OldSetPrefix and more, a directory of the data directory made for them), and moveStagedIn moves the
  // old files out and the new ones in, file by file, and takes both directories away.
  // `beforeStep` (the crash tests' kill) is called before each rename and removal. False with
  // the error set (90, with what failed). Only while the claim is held.
  [[nodiscard]] bool markStagedReady(const std::string& oldName, const std::function<void()>& beforeStep = {});
  [[nodiscard]] bool moveStagedIn(const std::string& oldName, const std::function<void()>& beforeStep = {});
  // Finishes a replacement that was cut short after its mark, and undoes one cut short
  // before it (or in its cleaning up), saying which in `done`. False with the error set when
  // it cannot, the staging then left for another try.
  [[nodiscard]] bool settleStaged(Settled& done, const std::function<void()>& beforeStep = {});

 private:
  std::vector<std::unique_ptr<storage::StationLock>> locks_;
  std::string dir_;                 // the directory of the claimed files
  std::vector<std::string> names_;  // their names, in the order taken
};

}  // namespace rt
