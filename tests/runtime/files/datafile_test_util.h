// Helpers for the data-file tests: a fresh temporary directory per test (the shared scratch
// directory) and small record builders over the real layouts.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/layouts.h"
#include "runtime/files/datafile.h"
#include "runtime/base/errors.h"
#include "tests/support/scratch_dir.h"

namespace dftest {

// A fresh temporary directory per test (the current directory stays as it is).
using TempDir = support::ScratchDir;

inline void setLog(data::LogRecord& r, const char* project, const char* client, int32_t date, const char* job) {
  std::memset(&r, ' ', sizeof r);
  r.PROJECT.set(project);
  r.CLIENT.set(client);
  r.DATE.set(date);
  r.HOURS.set(150);
  r.JOB.set(job);
  r.STATUS.set("N");
  r.RATE.set(5000);
  r.TOTAL.set(7500);
  r.POSTED.set("N");
}

#define EXPECT_CODE(code) EXPECT_EQ(rt::errorCode(), (code)) << rt::errorText()
#define ASSERT_CODE(code) ASSERT_EQ(rt::errorCode(), (code)) << rt::errorText()

}  // namespace dftest
