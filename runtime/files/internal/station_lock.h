// The station lock of a data file: a companion file "<data file>-lock" beside it, held with
// flock() for as long as a DataFile has the data file open: shared by every station that shares
// the file, exclusively by one that opens it exclusively. The kernel drops it with the process,
// so a crash leaves nothing locked. It is a lock on another file than the database, so SQLite's
// own POSIX locks on the database are never touched (closing any descriptor of the database
// would drop them). Neither kind of take waits.
#pragma once
#include <string>

namespace rt::storage {

class StationLock {
 public:
  enum class Result { Taken, InUse, Failed };

  StationLock() = default;
  ~StationLock() { drop(); }
  StationLock(const StationLock&) = delete;
  StationLock& operator=(const StationLock&) = delete;

  // Takes the lock of the data file at `dataPath`: Taken; InUse when another station holds it
  // in a way that excludes this one; Failed with `osError` set when the lock file can be neither
  // made nor opened for a reason other than a read-only place (there no station can write the
  // file, and it is taken without a lock file: Taken, held() false). The lock file is the data
  // file's name followed by `suffix`.
  Result take(const std::string& dataPath, bool exclusive, int& osError, const char* suffix = "-lock");
  // Lets go; the last station out removes the lock file. Harmless when nothing is held.
  void drop();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace rt::storage
