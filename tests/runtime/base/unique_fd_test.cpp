#include "runtime/base/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace rt {
namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A descriptor of its own for each test: one end of a pipe, the other closed at once.
int freshDescriptor() {
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  ::close(ends[1]);
  return ends[0];
}

TEST(UniqueFd, ClosesWhenItGoes) {
  const int fd = freshDescriptor();
  ASSERT_GE(fd, 0);
  { const UniqueFd owned(fd); }
  EXPECT_FALSE(isOpen(fd));
}

TEST(UniqueFd, MovedDescriptorIsClosedOnceByItsNewOwner) {
  const int fd = freshDescriptor();
  ASSERT_GE(fd, 0);
  UniqueFd target;
  {
    UniqueFd first(fd);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.valid());
    target = std::move(second);
    EXPECT_FALSE(second.valid());
  }
  // The moved-from owners went without closing it.
  EXPECT_TRUE(isOpen(fd));
  EXPECT_EQ(target.get(), fd);
  target.reset();
  EXPECT_FALSE(isOpen(fd));
}

TEST(UniqueFd, MoveAssignmentClosesTheOneHeldBefore) {
  const int old = freshDescriptor();
  const int fd = freshDescriptor();
  ASSERT_GE(old, 0);
  ASSERT_GE(fd, 0);
  UniqueFd target(old);
  target = UniqueFd(fd);
  EXPECT_FALSE(isOpen(old));
  EXPECT_TRUE(isOpen(fd));
}

TEST(UniqueFd, CloseReportsAndLeavesNothingHeld) {
  const int fd = freshDescriptor();
  ASSERT_GE(fd, 0);
  UniqueFd owned(fd);
  EXPECT_TRUE(owned.close());
  EXPECT_FALSE(owned.valid());
  EXPECT_FALSE(isOpen(fd));
  EXPECT_TRUE(owned.close());  // nothing held: nothing to close again
}

TEST(UniqueFd, ReleasedDescriptorStaysOpen) {
  const int fd = freshDescriptor();
  ASSERT_GE(fd, 0);
  {
    UniqueFd owned(fd);
    EXPECT_EQ(owned.release(), fd);
  }
  EXPECT_TRUE(isOpen(fd));
  ::close(fd);
}

}  // namespace
}  // namespace rt
