// A power cut for the crash tests (VfsShim::cutPowerAtSync, CrashRun::cut). A kill leaves
// every write the process handed to the operating system; a power cut leaves only what was
// synced. The model of what the disk keeps, for every file SQLite opens or deletes through the
// shim while the run lasts:
// - a file's data is what it held at its last completed sync (a sync of any handle on it);
//   every write and truncation after that is lost;
// - a file's creation, and its deletion, last only once its directory has been synced after
//   it: until then the name is as the last sync of the directory left it (a deleted journal
//   comes back with the data it had at its last sync; a file made since is gone);
// - the directory is synced where SQLite's Unix file system syncs it: a delete SQLite asks
//   to sync (the super-journal's), and the first sync of a journal opened to be created
//   (unless that SQLite was built without directory syncs);
// - the files there before the run, and files the run reaches other than through SQLite,
//   are as the operating system has them (the run's start is durable).
// The sync points are every sync of a file and every delete that syncs its directory; the
// power goes just before the n-th, when the shim puts the files as the model says and
// kills the process (SIGKILL), so that nothing it does later reaches the disk.
#pragma once
#include <filesystem>
#include <string>

namespace support {

// What `PRAGMA integrity_check` says of a data file, opened read-only past the data layer:
// "ok" for a sound file.
std::string integrityCheck(const std::filesystem::path& file);

}  // namespace support
