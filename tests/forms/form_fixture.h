// Test fixture of the forms: a fresh temporary data directory as the current directory with
// LOG.DAT (and, on request, other files) created through the data layer and shared, so a
// second station can open them; a script terminal that keeps the screen at every key read
// and can run another station's work just before a given key; F10 and F2 as extra keys.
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

#include "data/files.h"
#include "runtime/files/datafile.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal_script.h"

namespace formtest {

// The script terminal, keeping the screen as it stood when each key was read, and running
// an action (another station's work) just before the key that follows a script prefix.
class FormTerminal final : public rt::Terminal {
 public:
  explicit FormTerminal(std::string_view script) : script_(script) {}

  void present(const rt::Screen& s) override { script_.present(s); }
  int readKey(int timeoutMs) override;
  void beep() override { script_.beep(); }
  void suspend() override { script_.suspend(); }
  void resume() override { script_.resume(); }

  // Runs `action` when key number `n` (1-based) is about to be handed over.
  void beforeKey(size_t n, std::function<void()> action) {
    actions_.emplace_back(n, std::move(action));
  }

  rt::ScriptTerminal& script() { return script_; }
  int beeps() const { return script_.beeps(); }
  // The screens shown while key 1, 2, ... was awaited.
  const std::vector<rt::Screen>& screens() const { return screens_; }
  // The screen shown while key n (1-based) was awaited.
  const rt::Screen& screenAtKey(size_t n) const { return screens_.at(n - 1); }

 private:
  rt::ScriptTerminal script_;
  std::vector<rt::Screen> screens_;
  std::vector<std::pair<size_t, std::function<void()>>> actions_;
};

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh terminal with `script` as the keys to come.
  void keys(std::string_view script);
  // A fresh terminal with `before` then `after` as keys; `action` runs just before the first
  // key of `after` is handed over (another station's work between the form's read and its save).
  void keysWithStation(std::string_view before, std::function<void()> action,
                       std::string_view after);
  // Another action just before key n of the script given last.
  void alsoBeforeKey(size_t n, std::function<void()> action) {
    term_->beforeKey(n, std::move(action));
  }
  static size_t keyCount(std::string_view script);

  // Adds a log entry through the form's own file and returns its record number.
  int32_t addEntry(std::string_view project, std::string_view client, std::string_view job,
                   int64_t hours = 100, int32_t date = 80000);
  // Reads entry `n` into data::LOG, as the browse table does before it calls the form.
  void readEntry(int32_t n);
  // Every entry of LOG.DAT read through a connection of its own, in record-number order.
  std::vector<std::pair<int32_t, data::LogRecord>> entries();

  // Text of a screen row (UTF-8) from 1-based `col`, `width` characters.
  static std::string text(const rt::Screen& s, int row, int col = 1, int width = 80);
  static void patternScreen();
  bool errorLogExists() const;

  std::optional<ScratchDir> scratch_;
  std::filesystem::path dir_;
  std::unique_ptr<FormTerminal> term_;
};

// A second station: its own connection and record (and memo) buffer on a file of the run.
template <typename Record>
class Station {
 public:
  explicit Station(const rt::DataFile& file)
      : memo(file.layout().memoSize, ' '),
        file_(file.layout(), &record, memo.empty() ? nullptr : memo.data()) {
    file_.share();
  }
  ~Station() { file_.close(); }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;
  rt::DataFile& file() { return file_; }

  Record record{};
  std::vector<char> memo;

 private:
  rt::DataFile file_;
};

}  // namespace formtest
