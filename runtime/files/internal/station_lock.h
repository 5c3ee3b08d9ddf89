// The station lock of a data file: a companion file "<data file>-lock" beside it, held with
// flock() for as long as a DataFile has the data file open: shared by every station that shares
// the file, exclusively by one that opens it exclusively. The kernel drops it with the process,
// so a crash leaves nothing locked. It is a lock on another file than the database, so SQLite's
// own POSIX locks on the database are never touched (closing any descriptor of the database
// would drop them). Neither kind of take waits.
//
// The lock file holds one thing: the time (steady_clock, in nanoseconds) at which a station
// last waited for another's write lock on the data file, eight bytes at its start. Every
// station of the file has it open, on the one host that shares a SQLite file, so a long run
// can see whether anyone waited for it before it pauses for them.
#pragma once
#include <chrono>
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

  // Stamps "a station waits" now. Nothing when the lock is not held or cannot be written.
  void stampWaiting() const;
  // Whether a station stamped a wait at or after `since`; true when no lock file tells (none
  // held, or it cannot be read): the caller then assumes someone waits.
  [[nodiscard]] bool waitedSince(std::chrono::steady_clock::time_point since) const;

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace rt::storage
