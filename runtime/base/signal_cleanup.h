// Files to remove when the process is ended by a signal (a closed terminal, kill, a crash),
// when no destructor runs. A fixed table owned by the process; its owners add and drop their
// paths; removeFilesAtSignal() is async-signal-safe and is called by the signal handlers of
// the terminal before the signal ends the process. No errors: a full table keeps no path.
#pragma once

namespace rt {

// Keeps `path` (absolute, or relative to a current directory that does not change) to be
// removed at an ending signal. Returns its slot, or -1 when the path is too long or the
// table is full (the file is then only removed by its owner).
[[nodiscard]] int keepForRemovalAtSignal(const char* path);
// The file of `slot` is no longer to be removed (its owner removed it or let it be); -1 is
// harmless.
void forgetRemovalAtSignal(int slot);
// Removes every kept file. Async-signal-safe: only unlink(2) over the fixed table.
void removeFilesAtSignal();

}  // namespace rt
