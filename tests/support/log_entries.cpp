/*
 * Builds a log record in the shared buffer from the given values and adds it to the file.
 */
#include "tests/support/log_entries.h"

#include <gtest/gtest.h>

#include "data/files.h"
#include "runtime/base/errors.h"

namespace support {

int32_t addLogEntry(const LogEntry& entry) {
  data::LOG_FILE.clear();
  data::LOG.PROJECT.set(entry.project);
  data::LOG.CLIENT.set(entry.client);
  data::LOG.JOB.set(entry.job);
  data::LOG.HOURS.set(entry.hours);
  data::LOG.DATE.set(entry.date);
  data::LOG.STATUS.set("Y");
  data::LOG.RATE.set(5000);
  // In hundredths: 100 (1.00 hour) at rate 5000 (50.00) gives 100 * 50 = 5000.
  data::LOG.TOTAL.set(entry.hours * 50);
  data::LOG_FILE.add();
  EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
  return data::LOG_FILE.pointer();
}

}  // namespace support
