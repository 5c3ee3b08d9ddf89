// hwdata restore: a directory's data set replaced by a backup, all twelve files together.
#pragma once
#include <string>

namespace hwdata {

// Replaces the twelve data files of `dir` by those of `backup` (a directory that
// `hwdata backup` made), all or none. Refused, changing nothing, while a station has one of
// `dir`'s files open, and unless `backup` holds all twelve, each a data file of its layout.
// The new set is staged in dir/.restore-new (rt::StagedSetDirectory), marked ready, and then
// moved in, the old files first moved into a directory of their own (dir/.restore-old-TIME),
// which goes when the restore is done. A restore interrupted at any step is finished, or
// undone when its staging was not ready, by the next restore into `dir` before anything else
// or by SUNDRY's start-up (rt::SetClaim::settleStaged); until then no program opens `dir`'s
// files. Returns the exit code: 0 done, 1 refused or
// failed, 2 a directory that does not exist.
int runRestore(const std::string& backup, const std::string& dir);

}  // namespace hwdata
