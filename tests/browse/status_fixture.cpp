/*
 * Sets up the status file in shared mode and offers the steps the status screen tests are built
 * from. Codes go in through the global record buffer and come back through a separate connection,
 * so a check sees what is on file. A run collects one screen and selected row per pass, and the
 * static helpers then read those screens by position and attribute.
 */
#include "tests/browse/status_fixture.h"

#include "browse/browse_engine.h"
#include "runtime/base/errors.h"
#include "runtime/base/values.h"
#include "runtime/term/keys.h"
#include "shell/extra_keys.h"
#include "shell/globals.h"

namespace statustest {

void StatusTest::SetUp() {
  ScreenTest::SetUp();
  // A fatal failure in the base set-up only returns from that function, so it is checked here
  // before a file is created.
  if (HasFatalFailure()) return;
  EXTRAKEYS_(static_cast<int16_t>(rt::key::F10), static_cast<int16_t>(rt::key::F2));
  g::SingleMulti_ = "M";
  support::createShared(data::STA_FILE);
}

std::vector<int32_t> StatusTest::addCodes(std::initializer_list<const char*> codes) {
  std::vector<int32_t> numbers;
  for (const char* code : codes) {
    data::STA_FILE.clear();
    data::STA.STATUS.set(code);
    data::STA_FILE.add();
    EXPECT_EQ(rt::errorCode(), 0) << code << ": " << rt::errorText();
    numbers.push_back(data::STA_FILE.pointer());
  }
  data::STA_FILE.clear();
  data::STA_FILE.get(int32_t{0});
  return numbers;
}

std::vector<std::string> StatusTest::codesOnFile() {
  Station<data::StatusRecord> reader(data::STA_FILE);
  std::vector<std::string> out;
  reader.file().setKey(data::STA_K1);
  // Any error ends the loop, so a failed read looks the same as the end of the file.
  for (reader.file().next(); rt::errorCode() == 0; reader.file().next()) out.push_back(reader.record.STATUS.str());
  return out;
}

void StatusTest::runObserved(void (*procedure)()) {
  passes_.clear();
  // The observer captures this fixture, so it is removed as soon as the procedure returns.
  browse::setPassObserver([this](const browse::Run& run) { passes_.push_back({rt::screen(), run.selectedRow()}); });
  procedure();
  browse::setPassObserver(nullptr);
}

int StatusTest::barRow(const rt::Screen& s) {
  for (int r = 1; r <= 7; ++r) {
    // Table row 1 is tested at screen row 11, column 46.
    if (s.at(tableRow(3 + r), tableCol(6)).attr == 0x70) return r;
  }
  return 0;
}

std::string StatusTest::formMessage(const rt::Screen& s) {
  const std::string line = rt::clip(text(s, formRow(2), formCol(4), 30));
  const size_t start = line.find_first_not_of(' ');
  // A blank line gives npos, which substr would reject by throwing.
  return start == std::string::npos ? "" : line.substr(start);
}

}  // namespace statustest
