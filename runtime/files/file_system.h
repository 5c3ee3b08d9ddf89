// The file system a data directory lives on, as far as sharing its files goes. SQLite's
// locks are only as good as the file system's own: on NFS, SMB/CIFS and most FUSE file
// systems they can be granted to two stations at once, and then one station's update
// overwrites another's without a word. Shared mode is refused there; a single station only
// hears of it. No errors: a directory whose file system cannot be asked counts as local
// (opening its files then reports what is wrong with it).
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace rt {

// How far a file system's locks can be trusted by stations sharing its files.
enum class Locking {
  Sound,   // a local disk: shared mode is safe
  Unsound  // a network or user-space file system: shared mode can lose updates
};

struct FileSystemKind {
  Locking locking = Locking::Sound;
  std::string name;  // what the user knows it as ("NFS", "SMB/CIFS", "FUSE"); empty when sound
};

// The kind of file system whose statfs type magic is `magic`.
FileSystemKind fileSystemKind(long magic);

// The statfs type magic of the file system holding `directory` (nullopt when it cannot be
// asked). Tests put a probe of their own in its place (setFileSystemProbe).
std::optional<long> fileSystemMagic(const std::string& directory);

// The kind of the file system holding `directory` ("" is the current directory).
FileSystemKind directoryFileSystem(const std::string& directory);

// Replaces the statfs probe (nullptr restores it); for tests.
using FileSystemProbe = std::function<std::optional<long>(const std::string& directory)>;
void setFileSystemProbe(FileSystemProbe probe);

// The reason shared mode is refused on `kind`, and what to do instead, as one sentence for
// the screen's message line (`brief`) or in full for standard error.
std::string sharedModeRefusal(const FileSystemKind& kind, bool brief);

}  // namespace rt
