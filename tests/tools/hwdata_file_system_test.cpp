// The data tool's dump, run in the test process with the file system it sees reported by a
// probe: it opens the file shared, as the stations do, and so is refused where they are.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/files/file_system.h"
#include "tests/support/scratch_dir.h"
#include "tools/commands.h"

namespace {

TEST(HwdataFileSystem, ADumpIsRefusedOnAFileSystemWhoseLocksCannotBeTrusted) {
  support::ScratchDir dir("hwdata-fs-");
  struct Row {
    long magic;
    int status;           // the dump's exit status
    const char* message;  // on standard error
  };
  // No LOG.DAT in the directory: past the file system, the dump finds no file.
  const Row rows[] = {
      {0xEF53, 2, "does not exist"},
      {0x6969, 1, "the data directory is on NFS, whose file locks cannot be trusted"},
      {0xFF534D42, 1, "the data directory is on SMB/CIFS"},
      {0x65735546, 1, "the data directory is on FUSE"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.magic);
    std::string asked;
    rt::setFileSystemProbe([&, magic = r.magic](const std::string& d) -> std::optional<long> {
      asked = d;
      return magic;
    });
    hwdata::Options options;
    options.file = dir.path() + "/LOG.DAT";
    testing::internal::CaptureStderr();
    const int status = hwdata::runDump(options);
    const std::string err = testing::internal::GetCapturedStderr();
    rt::setFileSystemProbe(nullptr);
    EXPECT_EQ(status, r.status);
    EXPECT_NE(err.find(r.message), std::string::npos) << err;
    EXPECT_EQ(asked, dir.path()) << "the file's own directory is the one asked";
  }
}

}  // namespace
