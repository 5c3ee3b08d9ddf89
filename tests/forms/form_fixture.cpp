/*
 * Starts each form test on a shared LOG.DAT in multi-user mode, and lets the tests add and load
 * entries through the form's own connection but list them through a second one.
 */
#include "tests/forms/form_fixture.h"

#include <filesystem>

#include "runtime/base/errors.h"
#include "runtime/term/keys.h"
#include "shell/extra_keys.h"
#include "shell/globals.h"
#include "tests/support/log_entries.h"

namespace formtest {

void FormTest::SetUp() {
  ScreenTest::SetUp();
  // A fatal failure in the base SetUp ends only that function, so it is tested before LOG.DAT is
  // created.
  if (HasFatalFailure()) return;
  EXTRAKEYS_(static_cast<int16_t>(rt::key::F10), static_cast<int16_t>(rt::key::F2));
  g::SingleMulti_ = "M";
  support::createShared(data::LOG_FILE);
}

int32_t FormTest::addEntry(std::string_view project, std::string_view client, std::string_view job, int64_t hours,
                           int32_t date) {
  return support::addLogEntry({.project = project, .client = client, .job = job, .hours = hours, .date = date});
}

void FormTest::readEntry(int32_t n) {
  data::LOG_FILE.get(n);
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
}

std::vector<std::pair<int32_t, data::LogRecord>> FormTest::entries() {
  Station<data::LogRecord> reader(data::LOG_FILE);
  std::vector<std::pair<int32_t, data::LogRecord>> out;
  reader.file().setPhysical();
  for (;;) {
    reader.file().next();
    // Reading past the last record sets the error code, so an empty file gives an empty list.
    if (rt::errorCode() != 0) break;
    out.emplace_back(reader.file().pointer(), reader.record);
  }
  return out;
}

bool FormTest::errorLogExists() const { return std::filesystem::exists(dir_ / "ERROR.LOG"); }

}  // namespace formtest
