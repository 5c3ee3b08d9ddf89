/*
 * Turns a directory into a verdict on whether its files can be shared. The directory's statfs
 * magic is fetched, matched against a fixed table, and the resulting kind supplies the name that
 * goes into the refusal text. A probe, when one is set, answers in place of statfs. A failed query
 * and an unlisted magic both end as the default kind, Sound with an empty name.
 */
#include "runtime/files/file_system.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <cstdint>
#include <utility>

namespace rt {
namespace {

// The SMB/CIFS magics and kAFS's are missing from older kernel headers.
#ifndef SMB2_SUPER_MAGIC
#define SMB2_SUPER_MAGIC 0xFE534D42
#endif
#ifndef CIFS_SUPER_MAGIC
#define CIFS_SUPER_MAGIC 0xFF534D42
#endif
#ifndef AFS_FS_MAGIC
#define AFS_FS_MAGIC 0x6B414653
#endif

// Built on first use, so it is ready even for a call made during static initialisation elsewhere.
FileSystemProbe& probe() {
  static FileSystemProbe p;
  return p;
}

}  // namespace

// Expects the magic zero-extended, as the statfs path delivers it: with a 64-bit long, a
// sign-extended 0xFF534D42 would match no case and count as Sound.
FileSystemKind fileSystemKind(long magic) {
  switch (magic) {
    case NFS_SUPER_MAGIC: return {Locking::Unsound, "NFS"};
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC: return {Locking::Unsound, "SMB/CIFS"};
    case FUSE_SUPER_MAGIC: return {Locking::Unsound, "FUSE"};
    case CODA_SUPER_MAGIC: return {Locking::Unsound, "Coda"};
    case AFS_SUPER_MAGIC:
    case AFS_FS_MAGIC: return {Locking::Unsound, "AFS"};
    case NCP_SUPER_MAGIC: return {Locking::Unsound, "NetWare"};
    case CEPH_SUPER_MAGIC: return {Locking::Unsound, "Ceph"};
    case V9FS_MAGIC: return {Locking::Unsound, "9P"};  // the shares of virtual machines
    default: return {};
  }
}

std::optional<long> fileSystemMagic(const std::string& directory) {
  if (probe()) return probe()(directory);
  struct statfs info {};
  // statfs fails on an empty path, so "" has to become ".".
  if (::statfs(directory.empty() ? "." : directory.c_str(), &info) != 0) return std::nullopt;
  // f_type is a signed word: where it is 32 bits wide the magics above 0x7FFFFFFF come back
  // negative, so only its low 32 bits are kept.
  return static_cast<long>(static_cast<uint32_t>(info.f_type));
}

FileSystemKind directoryFileSystem(const std::string& directory) {
  const std::optional<long> magic = fileSystemMagic(directory);
  return magic ? fileSystemKind(*magic) : FileSystemKind{};
}

void setFileSystemProbe(FileSystemProbe p) { probe() = std::move(p); }

std::string sharedModeRefusal(const FileSystemKind& kind, bool brief) {
  if (brief) return "Data directory on " + kind.name + ": its locks are not safe for shared mode";
  return "the data directory is on " + kind.name +
         ", whose file locks cannot be trusted: stations sharing its files could lose "
         "each other's updates without a word. Keep the data directory on a local disk of one "
         "machine and let the stations work on it in terminal sessions (ssh), or keep the data "
         "on a database server.";
}

}  // namespace rt
