// hwdata backup: a copy of a directory's data set as it stood at one instant, taken while
// stations go on working on it.
#pragma once
#include <string>

namespace hwdata {

// Copies the twelve data files of `dir` into the new directory `dest` (made here, refused
// when it exists), all as of one instant, with SUNDRY.INI and LOG.HLP where `dir` has them,
// so that `dest` opens as a data directory as it is. Stations sharing the files go on
// working: the copy takes only their read locks (rt::copyAtOneInstant). Returns the exit
// code: 0 done, 1 refused or failed (`dest` then left as it was, or taken away when this
// made it), 2 `dir` does not exist.
int runBackup(const std::string& dir, const std::string& dest);

}  // namespace hwdata
