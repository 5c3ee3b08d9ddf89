#include "tests/shell/shell_fixture.h"

#include <cstdlib>

#include "data/files.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/ui/help.h"
#include "runtime/ui/keyboard.h"
#include "runtime/base/values.h"
#include "shell/extra_keys.h"
#include "shell/globals.h"
#include "shell/open_files.h"

namespace shelltest {

void ShellTest::SetUp() {
  scratch_.emplace("sundry-shell-");
  ASSERT_TRUE(scratch_->ok());
  dir_ = scratch_->path();
  rt::resetKeyboard();
  shell::forgetExtraKeys();
  rt::clearError();
  rt::setHelpFile("");
  g::SingleMulti_ = "S";
  g::DateSwitch = 0;
  g::TimeSwitch = 0;
  g::ActionCode = g::action::None;
  rt::screen().fill(1, 1, rt::Screen::Rows, rt::Screen::Cols, ' ', 0x07);
  keys("");
}

void ShellTest::TearDown() {
  // The data files of the run are global: close them before the directory goes.
  shell::closeDataFiles();
  data::TF_FILE.close();
  rt::setTerminal(nullptr);
  rt::resetKeyboard();
  shell::forgetExtraKeys();
  rt::setFixedClock(0, 0);
  scratch_.reset();
}

void ShellTest::keys(std::string_view script) {
  rt::setTerminal(nullptr);
  term_ = std::make_unique<RecordingTerminal>(script);
  rt::setTerminal(term_.get());
}

std::string ShellTest::text(const rt::Screen& s, int row, int col, int width) {
  std::string bytes;
  for (int c = col; c < col + width && c <= rt::Screen::Cols; ++c) bytes.push_back(static_cast<char>(s.at(row, c).ch));
  return rt::cp437ToUtf8(bytes);
}

std::vector<std::string> ShellTest::row25Texts() const {
  std::vector<std::string> out;
  for (const rt::Screen& f : term_->frames) {
    std::string t = rt::clip(text(f, 25));
    if (out.empty() || out.back() != t) out.push_back(t);
  }
  return out;
}

void ShellTest::patternScreen() {
  for (int r = 1; r <= rt::Screen::Rows; ++r)
    for (int c = 1; c <= rt::Screen::Cols; ++c)
      rt::screen().at(r, c) = rt::Cell{static_cast<uint8_t>('a' + (r + c) % 26), 0x1E};
}

}  // namespace shelltest
