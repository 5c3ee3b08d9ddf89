// The fixture of tests that run a screen (a table, a form, a menu, a batch run with its
// progress line): a fresh run (fresh_run.h) in a scratch directory that is the current
// directory for the test, where the program's data files are made, and a screen recorder
// (screen_recorder.h) as the terminal, made anew by keys(). Everything it makes is gone after
// the test: the files closed, the directory removed, the terminal detached.
#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/term/screen.h"
#include "tests/support/fresh_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_recorder.h"

namespace support {

class ScreenTest : public FreshRunTest {
 protected:
  // `prefix` names the scratch directory (it shows whose a left-over directory was).
  explicit ScreenTest(std::string_view prefix = "sundry-screen-") : prefix_(prefix) {}

  // A fresh run in a new scratch directory, and a recorder with no keys.
  void SetUp() override;
  // The run's state reset (files closed), then the recorder and the directory gone.
  void TearDown() override;

  // A fresh recorder, installed as the terminal, with `script` as the keys to come.
  void keys(std::string_view script);
  // A fresh recorder with `before` then `after` as its keys; `action` runs just before the
  // first key of `after` is handed over (another station's work between a screen's read and
  // its save). The action's error state is not left behind (ScreenRecorder::beforeKey).
  void keysWithStation(std::string_view before, std::function<void()> action, std::string_view after);
  // Another action just before key n (1-based) of the script given last.
  void alsoBeforeKey(size_t n, std::function<void()> action) { term_->beforeKey(n, std::move(action)); }
  // The number of keys in a script, Pauses not counted.
  static size_t keyCount(std::string_view script) { return ScreenRecorder::keyCount(script); }

  // Text of a screen row (UTF-8) from 1-based `col`, `width` characters (cut at the edge).
  static std::string text(const rt::Screen& s, int row, int col = 1, int width = 80);
  // Paints the whole screen with a pattern, so that shadows, transparent corners and what a
  // window restores show cell for cell.
  static void patternScreen();

  // Where the run's data set is kept, named just after the scratch directory is made and
  // before any file of it: the files in it unless a fixture keeps it elsewhere (on_each_backend.h).
  virtual void keepDataSet(const std::filesystem::path& dir) { (void)dir; }

  std::optional<ScratchDir> scratch_;
  std::filesystem::path dir_;             // the scratch directory (the current one)
  std::unique_ptr<ScreenRecorder> term_;  // the terminal of the test

 private:
  std::string prefix_;
};

}  // namespace support
