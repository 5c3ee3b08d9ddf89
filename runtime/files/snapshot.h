// A copy of a set of data files as they all stood at one instant, taken while stations go on
// working on them in shared mode.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace rt {

// Copies each file of `sources` to the path of the same place in `copies` (which must not
// exist), every copy as of the same instant: a commit that changed several of the files
// together (a run over attached files) is in all of the copies or in none. Each source takes
// its station lock shared, as a sharing station does, and a read lock of SQLite; no write lock
// is taken, so stations go on reading, and a station's write waits only while the pages are
// copied. The read locks are taken all together or not at all: one that must wait lets go of
// those already taken before it tries again, so a run committing over several of the files is
// never kept waiting on one while it holds another. The pages are copied by SQLite's online
// backup, an owned file's as stored (still encrypted), and the copies put on the disk only once
// the read locks are gone: a writer waits for the reading of the sources, never for the disk
// to take the copies. The writers come first: a copy that has held the read locks for
// `giveWayAfterMs` while a station waits to commit to one of the files lets go of them all,
// throws away what it copied and begins again once the station has committed, so that no
// station waits longer than that (well inside its busy time-out) whatever the size of the
// files; the copy then fails when it has not once been let through within `seconds`. False
// with the error set (2 a source missing, 5 one opened exclusively by a station, 32 the read
// locks not had, or the copy given way, until `seconds` had passed, 90 a failed copy); copies
// made before the failure are removed. `copied`, when given, is called after each file's copy
// with the number of files copied so far (a command's progress), counted from 1 again when
// the copy begins again.
[[nodiscard]] bool copyAtOneInstant(const std::vector<std::string>& sources, const std::vector<std::string>& copies,
                                    int seconds = 30, const std::function<void(size_t)>& copied = {},
                                    int giveWayAfterMs = 2000);

}  // namespace rt
