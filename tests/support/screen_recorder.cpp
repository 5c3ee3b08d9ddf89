/*
 * Passes frames and keys through to the script terminal, recording each frame or screen before the
 * test's own hooks run.
 */
#include "tests/support/screen_recorder.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/base/errors.h"
#include "runtime/base/saved_error.h"

namespace support {

void ScreenRecorder::present(const rt::Screen& s) {
  frames.push_back(s);
  script_.present(s);
  if (onPresent) onPresent(s);
}

int ScreenRecorder::readKey(int timeoutMs) {
  const int code = script_.readKey(timeoutMs);
  if (code == 0) return code;
  screens_.push_back(script_.lastScreen());
  // By index: an action may give further actions, which may move the vector.
  for (size_t i = 0; i < actions_.size(); ++i) {
    if (actions_[i].first != screens_.size() || !actions_[i].second) continue;
    // Moved out and cleared before the call, so the action runs once and is not destroyed under
    // itself if it adds another and the vector reallocates.
    auto run = std::move(actions_[i].second);
    actions_[i].second = nullptr;
    // Lives to the end of this pass, so the error state comes back after each action, before the
    // next one runs.
    const rt::SavedError kept;
    run();
  }
  return code;
}

void ScreenRecorder::beforeKey(size_t n, std::function<void()> action) { actions_.emplace_back(n, std::move(action)); }

size_t ScreenRecorder::keyCount(std::string_view script) {
  std::vector<int> parsed;
  std::string error;
  EXPECT_TRUE(rt::ScriptTerminal::parse(script, parsed, error)) << error;
  size_t keys = 0;
  for (int k : parsed)
    if (k != rt::ScriptTerminal::PauseToken) ++keys;
  return keys;
}

}  // namespace support
