/*
 * Prepares shared data files, and steps in between a run's read of an entry and its write through
 * a hook of the process layer, either to delete the entry from another station or to kill the
 * process.
 */
#include "tests/support/station.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "process/station_turns.h"
#include "runtime/base/errors.h"

namespace support {

void createShared(rt::DataFile& file) {
  file.create();
  ASSERT_EQ(rt::errorCode(), 0) << file.layout().fileName << ": " << rt::errorText();
  file.close();
  file.share();
  ASSERT_EQ(rt::errorCode(), 0) << file.layout().fileName << ": " << rt::errorText();
}

std::shared_ptr<DeletedAtRead> deleteAtRead(rt::DataFile& run, rt::DataFile& station, int nth, rt::DataFile* joint) {
  auto seen = std::make_shared<DeletedAtRead>();
  process::setBetweenReadAndWrite([&run, &station, nth, joint, seen] {
    // With nth = 2, the first read is only counted, the second deletes its entry, and later ones
    // are only counted again.
    if (++seen->reads != nth) return;
    run.flush();
    seen->gone = run.pointer();
    station.get(seen->gone);
    station.remove();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    if (joint)
      run.streamJoint(*joint);
    else
      run.stream();
  });
  return seen;
}

void killAtRead(long nth) {
  process::setBetweenReadAndWrite([nth, reached = 0L]() mutable {
    if (++reached == nth) ::kill(::getpid(), SIGKILL);
  });
}

}  // namespace support
