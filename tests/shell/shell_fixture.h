// Test fixture of the shell procedures: a fresh temporary data directory as the current
// directory, a script terminal that also keeps every presented screen, a clean keyboard and
// the settings at their start values. Each test owns its fixture; nothing is shared.
#pragma once
#include <optional>

#include "tests/scratch_dir.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/term/screen.h"
#include "runtime/term/terminal_script.h"

namespace shelltest {

// A script terminal that keeps a copy of every screen presented, in order.
class RecordingTerminal final : public rt::Terminal {
 public:
  explicit RecordingTerminal(std::string_view script = "") : script_(script) {}
  void present(const rt::Screen& s) override {
    frames.push_back(s);
    script_.present(s);
    if (onPresent) onPresent(s);
  }
  int readKey(int timeoutMs) override { return script_.readKey(timeoutMs); }
  void beep() override { script_.beep(); }
  void suspend() override { script_.suspend(); }
  void resume() override { script_.resume(); }

  rt::ScriptTerminal& script() { return script_; }
  const rt::Screen& last() const { return script_.lastScreen(); }
  int beeps() const { return script_.beeps(); }

  std::vector<rt::Screen> frames;
  // Called after each present, to look at the files while a procedure runs.
  std::function<void(const rt::Screen&)> onPresent;

 private:
  rt::ScriptTerminal script_;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts a fresh terminal with `script` as the keys to come.
  void keys(std::string_view script);
  // Text of a screen row (UTF-8), or a part of it from 1-based `col`, `width` characters.
  static std::string text(const rt::Screen& s, int row, int col = 1, int width = 80);
  // The texts row 25 showed, in order, each once for as long as it stood there.
  std::vector<std::string> row25Texts() const;
  // Paints the whole screen with a pattern so that shadows and transparent corners show.
  static void patternScreen();

  std::optional<ScratchDir> scratch_;
  std::filesystem::path dir_;
  std::unique_ptr<RecordingTerminal> term_;
};

}  // namespace shelltest
