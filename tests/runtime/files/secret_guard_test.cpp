// Secrets in memory: while the owner password or its key is held, by the data files or by the
// data tool's prompt, the process writes no core dump, and the tool's buffer is locked in
// memory; both come back as they were when the last secret is wiped.
#include "runtime/files/secret_guard.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "runtime/files/internal/owner_crypto.h"
#include "tools/password.h"

namespace {

bool dumpable() { return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1; }

// The address sanitizer makes mlock a call that does nothing: there the lock is not seen.
#ifdef __SANITIZE_ADDRESS__
constexpr bool LocksSeen = false;
#else
constexpr bool LocksSeen = true;
#endif

// The memory the process has locked, in kB (VmLck of /proc/self/status).
long lockedKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmLck:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A descriptor that reads `text`, as a script's --password-fd gives it.
int pipeWith(const std::string& text) {
  int fd[2];
  if (pipe(fd) != 0) return -1;
  if (write(fd[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) return -1;
  close(fd[1]);
  return fd[0];
}

TEST(SecretGuard, CoreDumpsAreOffWhileAnOwnerSecretHoldsItsPassword) {
  ASSERT_TRUE(dumpable());
  {
    rt::OwnerSecret first, second;
    ASSERT_TRUE(first.setPassword("123456789"));
    EXPECT_FALSE(dumpable());
    uint8_t salt[rt::OwnerSecret::kSaltSize] = {};
    ASSERT_TRUE(first.deriveKey(salt));
    ASSERT_TRUE(second.setPassword("987654321"));
    first.clear();
    EXPECT_FALSE(dumpable()) << "the second still holds one";
    ASSERT_TRUE(first.setPassword("123456789"));
    second.clear();
    EXPECT_FALSE(dumpable()) << "the first holds one again";
  }
  EXPECT_TRUE(dumpable()) << "dropped with the last secret";
}

TEST(SecretGuard, TheDataToolsPasswordIsLockedAndNoCoreIsWrittenWhileItIsHeld) {
  ASSERT_TRUE(dumpable());
  struct Row {
    const char* id;
    const char* given;
    bool read;
  };
  const Row rows[] = {{"a password", "123456789\n", true}, {"an empty line", "\n", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    const long before = lockedKb();
    {
      hwdata::Password password;
      EXPECT_TRUE(!LocksSeen || lockedKb() > before) << "the buffer is locked from the start";
      const int fd = pipeWith(r.given);
      ASSERT_GE(fd, 0);
      std::string error;
      EXPECT_EQ(password.readFromFd(fd, error), r.read) << error;
      close(fd);
      EXPECT_EQ(dumpable(), !r.read) << "dumps are off while it holds a password, and only then";
      password.wipe();
      EXPECT_TRUE(dumpable());
    }
    EXPECT_EQ(lockedKb(), before) << "unlocked when it goes";
  }
}

}  // namespace
