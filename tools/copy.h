// hwdata copy: the whole data set of one data directory into another, wherever each keeps its
// data set (the data files of the directory or a schema of a database, data_place.h): files
// to a server, a server to files, files to files.
#pragma once
#include <string>

namespace hwdata {

// Copies every record of the twelve data files of `src` into `dest`, each under its own
// record number, through the data files as the stations use them, all or nothing. Refused
// while a station has one of `src`'s files open (the copy needs them alone, so that it is of
// one instant), when `dest` is the same data set, and when `dest` already holds data: a data
// file (or anything at all, for a copy into files), or a table of its schema with rows. Into
// files the set is built in a directory of its own beside `dest` and renamed into place; into
// a database, in a schema of its own that is renamed into place in one transaction. A copy
// that fails, or is killed at any instant, leaves `dest` as it was. An owned file with
// records needs its password (from `passwordFd` when >= 0, else asked on the terminal).
// Returns the exit code: 0 done, 1 refused or failed, 2 `src` does not exist.
int runCopy(const std::string& src, const std::string& dest, int passwordFd);

}  // namespace hwdata
