/*
 * Builds and takes down the surroundings of a screen test. Setup places the data set once the
 * scratch directory exists, then installs a recorder without keys. A test replaces that recorder
 * through keys(), on which the station variant builds.
 */
#include "tests/support/screen_test.h"

#include <string>
#include <utility>

#include "runtime/base/cp437.h"
#include "runtime/files/data_set.h"
#include "runtime/term/terminal.h"

namespace support {

void ScreenTest::SetUp() {
  FreshRunTest::SetUp();
  scratch_.emplace(prefix_, ScratchDir::Cwd::Enter);
  ASSERT_TRUE(scratch_->ok());
  dir_ = scratch_->path();
  keepDataSet(dir_);
  keys("");
}

void ScreenTest::TearDown() {
  // The data files of the run are global: they close (in FreshRunTest) before the directory
  // goes, and the terminal is detached before the recorder goes.
  FreshRunTest::TearDown();
  term_.reset();
  // Undoes a database place that an override of keepDataSet() gave this directory, so that it does
  // not outlast the test.
  if (scratch_ && rt::databaseOf(dir_)) rt::keepDataSetInFiles(dir_);
  scratch_.reset();
}

void ScreenTest::keys(std::string_view script) {
  // Detached first, because the assignment below destroys the old recorder while the runtime would
  // still point to it.
  rt::setTerminal(nullptr);
  term_ = std::make_unique<ScreenRecorder>(script);
  rt::setTerminal(term_.get());
}

void ScreenTest::keysWithStation(std::string_view before, std::function<void()> action, std::string_view after) {
  keys(std::string(before) + " " + std::string(after));
  // With two keys in `before`, the action is set for key 3, the first of `after`.
  term_->beforeKey(keyCount(before) + 1, std::move(action));
}

std::string ScreenTest::text(const rt::Screen& s, int row, int col, int width) {
  std::string bytes;
  for (int c = col; c < col + width && c <= rt::Screen::Cols; ++c) bytes.push_back(static_cast<char>(s.at(row, c).ch));
  return rt::cp437ToUtf8(bytes);
}

void ScreenTest::patternScreen() {
  for (int r = 1; r <= rt::Screen::Rows; ++r)
    for (int c = 1; c <= rt::Screen::Cols; ++c)
      rt::screen().at(r, c) = rt::Cell{static_cast<uint8_t>('a' + (r + c) % 26), 0x1E};
}

}  // namespace support
