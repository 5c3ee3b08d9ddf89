// Test fixture of the browse tables: a fresh temporary directory as the current directory
// with LOG.DAT (and PROJECTS.DAT on request) created and shared, a script terminal that keeps
// the screen at every key read and can run another station's work before a given key, a
// scripted form, and a pass observer that records the page, the bar and the counters.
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

#include "browse/browse_engine.h"
#include "data/files.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal_script.h"

namespace browsetest {

// The script terminal, keeping the screen shown while each key was read, and running an
// action just before key number n (1-based) is handed over.
class BrowseTerminal final : public rt::Terminal {
 public:
  explicit BrowseTerminal(std::string_view script) : script_(script) {}
  void present(const rt::Screen& s) override { script_.present(s); }
  int readKey(int timeoutMs) override;
  void beep() override { script_.beep(); }
  void suspend() override {}
  void resume() override {}

  void beforeKey(size_t n, std::function<void()> action) {
    at_ = n;
    action_ = std::move(action);
  }
  rt::ScriptTerminal& script() { return script_; }
  const std::vector<rt::Screen>& screens() const { return screens_; }

 private:
  rt::ScriptTerminal script_;
  std::vector<rt::Screen> screens_;
  size_t keysRead_ = 0;
  size_t at_ = 0;
  std::function<void()> action_;
};

// What the table looked like at one pass of its main loop, just before the accept.
struct Pass {
  int selected = 0;
  std::vector<int32_t> rows;  // record numbers, top row first
  browse::Counters counters;
  std::string locator;
  int32_t first = 0, last = 0;
  rt::Screen screen;
};

// One call of the scripted form: what it found, and what it does.
struct FormCall {
  int16_t action = 0;
  data::LogRecord record{};
  int32_t pointer = 0;
};

enum class FormStep { Leave, Save, Delete };

struct FormPlan {
  FormStep step = FormStep::Leave;
  std::function<void(data::LogRecord&)> edit;  // applied before a save
};

class BrowseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void keys(std::string_view script);
  void keysWithStation(std::string_view before, std::function<void()> action, std::string_view after);

  // Adds a log entry and returns its record number.
  int32_t addEntry(int32_t date, std::string_view project = "PRJ1", int64_t hours = 100,
                   std::string_view job = "work");
  // `n` entries, one a day from `firstDay`, with record numbers 1..n in date order.
  std::vector<int32_t> addDays(int n, int32_t firstDay);

  // Runs VIEW_ALL's settings with the scripted form and records every pass.
  void runViewAll();
  void runTable(const browse::Table& t);

  // The form plans, used one per call in order (Leave once they run out).
  static void planForm(std::vector<FormPlan> plans);
  static const std::vector<FormCall>& formCalls();
  static void scriptedForm();

  const Pass& lastPass() const { return passes_.back(); }
  // Counters spent between pass i and pass i+1 (0-based), i.e. by the command read at pass i.
  browse::Counters spent(size_t i) const;
  std::string text(const rt::Screen& s, int row, int col = 1, int width = 80) const;
  // The date column of every row of a pass, as shown.
  std::vector<std::string> shownDates(const Pass& p) const;
  int32_t recordOnRow(const Pass& p) const { return p.rows.at(static_cast<size_t>(p.selected - 1)); }

  std::optional<ScratchDir> scratch_;
  std::filesystem::path dir_;
  std::unique_ptr<BrowseTerminal> term_;
  std::vector<Pass> passes_;
};

// A second station on a file of the run: its own connection and record buffer.
template <typename Record>
class Station {
 public:
  explicit Station(const rt::DataFile& file) : file_(file.layout(), &record) { file_.share(); }
  ~Station() { file_.close(); }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;
  rt::DataFile& file() { return file_; }
  Record record{};

 private:
  rt::DataFile file_;
};

}  // namespace browsetest
