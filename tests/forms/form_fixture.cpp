#include "tests/forms/form_fixture.h"

#include <cstdlib>

#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/ui/help.h"
#include "runtime/ui/keyboard.h"
#include "runtime/term/keys.h"
#include "shell/extra_keys.h"
#include "shell/globals.h"

namespace formtest {

int FormTerminal::readKey(int timeoutMs) {
  const int code = script_.readKey(timeoutMs);
  if (code == 0) return code;
  screens_.push_back(script_.lastScreen());
  for (auto& [n, action] : actions_) {
    if (n == screens_.size() && action) {
      // Another station's work leaves this station's error state alone.
      auto run = std::move(action);
      action = nullptr;
      const int savedCode = rt::errorCode();
      const std::string savedText = rt::errorText();
      run();
      if (savedCode != 0) {
        rt::fail(savedCode, savedText);
      } else {
        rt::clearError();
      }
    }
  }
  return code;
}

void FormTest::SetUp() {
  scratch_.emplace("sundry-forms-");
  ASSERT_TRUE(scratch_->ok());
  dir_ = scratch_->path();
  rt::resetKeyboard();
  shell::forgetExtraKeys();
  EXTRAKEYS_(static_cast<int16_t>(rt::key::F10), static_cast<int16_t>(rt::key::F2));
  rt::clearError();
  rt::setHelpFile("");
  g::SingleMulti_ = "M";
  g::ActionCode = g::action::None;
  g::FormMessage.set("");
  rt::screen().fill(1, 1, rt::Screen::Rows, rt::Screen::Cols, ' ', 0x07);
  data::LOG_FILE.create();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  data::LOG_FILE.close();
  data::LOG_FILE.share();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  keys("");
}

void FormTest::TearDown() {
  data::LOG_FILE.close();
  rt::setTerminal(nullptr);
  rt::resetKeyboard();
  shell::forgetExtraKeys();
  g::ActionCode = g::action::None;
  g::SingleMulti_ = "S";
  scratch_.reset();
}

void FormTest::keys(std::string_view script) {
  rt::setTerminal(nullptr);
  term_ = std::make_unique<FormTerminal>(script);
  rt::setTerminal(term_.get());
}

size_t FormTest::keyCount(std::string_view script) {
  std::vector<int> parsed;
  std::string error;
  EXPECT_TRUE(rt::ScriptTerminal::parse(script, parsed, error)) << error;
  return parsed.size();
}

void FormTest::keysWithStation(std::string_view before, std::function<void()> action,
                               std::string_view after) {
  keys(std::string(before) + " " + std::string(after));
  term_->beforeKey(keyCount(before) + 1, std::move(action));
}

int32_t FormTest::addEntry(std::string_view project, std::string_view client, std::string_view job,
                           int64_t hours, int32_t date) {
  data::LOG_FILE.clear();
  data::LOG.PROJECT.set(project);
  data::LOG.CLIENT.set(client);
  data::LOG.JOB.set(job);
  data::LOG.HOURS.set(hours);
  data::LOG.DATE.set(date);
  data::LOG.STATUS.set("Y");
  data::LOG.RATE.set(5000);
  data::LOG.TOTAL.set(hours * 50);
  data::LOG_FILE.add();
  EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
  return data::LOG_FILE.pointer();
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
    if (rt::errorCode() != 0) break;
    out.emplace_back(reader.file().pointer(), reader.record);
  }
  return out;
}

std::string FormTest::text(const rt::Screen& s, int row, int col, int width) {
  std::string bytes;
  for (int c = col; c < col + width && c <= rt::Screen::Cols; ++c) {
    bytes.push_back(static_cast<char>(s.at(row, c).ch));
  }
  return rt::cp437ToUtf8(bytes);
}

void FormTest::patternScreen() {
  for (int r = 1; r <= rt::Screen::Rows; ++r) {
    for (int c = 1; c <= rt::Screen::Cols; ++c) {
      rt::screen().at(r, c) = rt::Cell{static_cast<uint8_t>('a' + (r + c) % 26), 0x1E};
    }
  }
}

bool FormTest::errorLogExists() const { return std::filesystem::exists(dir_ / "ERROR.LOG"); }

}  // namespace formtest
