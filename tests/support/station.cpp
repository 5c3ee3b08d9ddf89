/*
 * Creates, closes and reopens a file in shared mode; the first check stops a failed create before
 * the reopening.
 */
#include "tests/support/station.h"

#include <gtest/gtest.h>

#include "runtime/base/errors.h"

namespace support {

void createShared(rt::DataFile& file) {
  file.create();
  ASSERT_EQ(rt::errorCode(), 0) << file.layout().fileName << ": " << rt::errorText();
  file.close();
  file.share();
  ASSERT_EQ(rt::errorCode(), 0) << file.layout().fileName << ": " << rt::errorText();
}

}  // namespace support
