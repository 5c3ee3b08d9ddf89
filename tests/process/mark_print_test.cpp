// Marking entries as printed: the warning screen's keys and action codes, the run over the
// log (only "N" becomes "Y"), its progress line and its notice, and a run killed at any
// instant leaving each entry either as it was or marked.
#include "process/mark_print.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/files.h"
#include "runtime/base/errors.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"
#include "runtime/term/terminal_script.h"
#include "shell/globals.h"
#include "tests/support/crash_points.h"
#include "tests/support/log_entries.h"
#include "tests/support/screen_test.h"
#include "tests/support/station.h"
#include "tests/support/vfs_shim.h"

namespace {

using support::Station;

class MarkPrintTest : public support::ScreenTest {
 protected:
  MarkPrintTest() : ScreenTest("sundry-mark-") {}
  void SetUp() override {
    ScreenTest::SetUp();
    g::SingleMulti_ = "M";
    support::createShared(data::LOG_FILE);
  }

  // Entries with these statuses, record numbers 1, 2, ... in order.
  void addStatuses(const std::vector<std::string>& statuses) {
    for (const std::string& s : statuses) {
      const int32_t n = support::addLogEntry({.job = "job" + s});
      data::LOG_FILE.get(n);
      data::LOG.STATUS.set(s);
      data::LOG_FILE.put();
      ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    }
  }

  // The statuses on file, read by another station, in record-number order.
  std::vector<std::string> statuses() {
    Station<data::LogRecord> other(data::LOG_FILE);
    std::vector<std::string> out;
    other.file().setPhysical();
    for (other.file().next(); rt::errorCode() == 0; other.file().next()) {
      out.push_back(std::string(other.record.STATUS.raw()));
    }
    return out;
  }

  // Every row 25 a frame showed, in order, without repeats and without the blank row.
  std::vector<std::string> bottomLines() const {
    std::vector<std::string> out;
    for (const rt::Screen& s : term_->frames) {
      std::string line = text(s, 25);
      if (line == std::string(80, ' ')) continue;
      if (out.empty() || out.back() != line) out.push_back(line);
    }
    return out;
  }

  const std::vector<std::string> mixed_ = {"N", "Y", " ", "N", "X", "N"};
  const std::vector<std::string> marked_ = {"Y", "Y", " ", "Y", "X", "Y"};
};

std::string centred(const std::string& s) {
  const size_t left = (80 - s.size()) / 2;
  return std::string(left, ' ') + s + std::string(80 - left - s.size(), ' ');
}

TEST_F(MarkPrintTest, TheWarningScreenStandsCellForCell) {
  patternScreen();
  keys("Ctrl-Esc");
  MARK_PRINT();
  const rt::Screen& s = term_->screenAtKey(1);
  // Window row r, column c is screen row r + 2, column c + 7.
  struct Row {
    int row, col;
    std::string text;
    uint8_t attr;
  } rows[] = {
      {3, 29, " MARK ENTRIES AS PRINTED ", 0x0E},
      {6, 15, "This procedure will mark log entries as printed.", 0x1F},
      {8, 15, "Any entry marked as printed will not be printed when the", 0x1F},
      {9, 15, "print invoices oprion is selected. Continue only if you", 0x1F},
      {10, 15, "have already printed invocies.", 0x1F},
      {12, 37, " ", 0x04},
      {12, 38, "CAUTION", 0x84},
      {12, 45, " ", 0x04},
      {14, 27, "Enter To Continue - F9 Aborts", 0x70},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(text(s, r.row, r.col, static_cast<int>(r.text.size())), r.text);
    for (int i = 0; i < static_cast<int>(r.text.size()); ++i) {
      EXPECT_EQ(s.at(r.row, r.col + i).attr, r.attr) << "column " << r.col + i;
    }
  }
  EXPECT_EQ(text(s, 3, 8, 1), "┌");
  EXPECT_EQ(text(s, 16, 74, 1), "┘");
  EXPECT_EQ(text(s, 12, 8, 1), "├");
  EXPECT_EQ(text(s, 12, 74, 1), "┤");
  EXPECT_EQ(s.at(17, 10).attr, 0x08) << "the shadow below";
  EXPECT_EQ(s.at(4, 75).attr, 0x08) << "the shadow on the right";
  EXPECT_FALSE(s.cursorVisible());
}

TEST_F(MarkPrintTest, TheKeysOfTheWarningScreen) {
  struct Row {
    const char* id;
    const char* script;
    bool marks;
    int beeps;
  } rows[] = {
      {"Enter marks", "Enter", true, 0},
      {"Ctrl-Enter marks", "Ctrl-Enter", true, 0},
      {"a letter beeps, then Enter marks", "\"a\" Enter", true, 1},
      {"Tab beeps on the prompt", "Tab Enter", true, 1},
      {"Up stays on the prompt", "Up Enter", true, 0},
      {"F9 leaves", "F9", false, 0},
      {"Ctrl-Esc leaves", "Ctrl-Esc", false, 0},
      {"Esc leaves", "Esc", false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    std::filesystem::remove(dir_ / "LOG.DAT");
    support::resetRunState();
    g::SingleMulti_ = "M";
    support::createShared(data::LOG_FILE);
    addStatuses(mixed_);
    g::ActionCode = g::action::None;
    keys(r.script);
    MARK_PRINT();
    EXPECT_EQ(statuses(), r.marks ? marked_ : mixed_);
    EXPECT_EQ(term_->beeps(), r.beeps);
    EXPECT_EQ(g::ActionCode, r.marks ? g::action::Change : g::action::None);
    EXPECT_EQ(text(rt::screen(), 25), std::string(80, ' '));
    data::LOG_FILE.close();
  }
}

TEST_F(MarkPrintTest, OnlyEntriesToBePrintedAreMarkedAndTheLineCountsThem) {
  addStatuses(mixed_);
  keys("Enter");
  MARK_PRINT();
  EXPECT_EQ(statuses(), marked_);
  const std::vector<std::string> lines = bottomLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), centred("MARKING RECORD 3"));
  EXPECT_EQ(text(rt::screen(), 25), std::string(80, ' '));
  EXPECT_EQ(rt::screen().at(25, 1).attr, 0x07);
}

TEST_F(MarkPrintTest, ActionCodeThreeReturnsOnceWithoutMarkingThenTheNextConfirmationMarks) {
  addStatuses(mixed_);
  g::ActionCode = g::action::Delete;
  keys("Enter");
  MARK_PRINT();
  EXPECT_EQ(statuses(), mixed_);
  EXPECT_EQ(g::ActionCode, g::action::None);
  keys("Enter");
  MARK_PRINT();
  EXPECT_EQ(statuses(), marked_);
  EXPECT_EQ(g::ActionCode, g::action::Change);
}

TEST_F(MarkPrintTest, ActionCodeFourGoesToTheSecondPauseAndStays) {
  addStatuses(mixed_);
  g::ActionCode = g::action::Show;
  keys("\"x\" F9 Enter");  // on the second pause a letter and F9 only beep
  MARK_PRINT();
  EXPECT_EQ(term_->beeps(), 2);
  EXPECT_EQ(statuses(), marked_);
  EXPECT_EQ(g::ActionCode, g::action::Show);
  // The prompt was never shown in its highlight: the cursor went past it.
  EXPECT_NE(term_->screenAtKey(1).at(14, 27).attr, 0x70);
}

TEST_F(MarkPrintTest, BackingUpFromTheSecondPauseNeverMarks) {
  // Up and Shift-Tab back up a field; from the second pause that is the hidden last field,
  // which must not be taken for a confirmation.
  for (const char* script : {"Up Ctrl-Esc", "Shift-Tab Ctrl-Esc", "Up Up F9 Ctrl-Esc"}) {
    SCOPED_TRACE(script);
    std::filesystem::remove(dir_ / "LOG.DAT");
    support::resetRunState();
    g::SingleMulti_ = "M";
    support::createShared(data::LOG_FILE);
    addStatuses(mixed_);
    g::ActionCode = g::action::Show;
    keys(script);
    MARK_PRINT();
    EXPECT_EQ(statuses(), mixed_);
    EXPECT_EQ(g::ActionCode, g::action::Show);
    EXPECT_EQ(term_->script().pending(), 0u) << "every key reached the screen";
    data::LOG_FILE.close();
  }
}

TEST_F(MarkPrintTest, NothingToMarkShowsTheNotice) {
  struct Row {
    const char* id;
    const char* script;
    int16_t action;  // after the run
    int beeps;
  } rows[] = {
      {"Enter ends it", "Enter Enter", g::action::None, 0},
      {"a letter beeps", "Enter \"q\" Enter", g::action::None, 1},
      {"Ctrl-Enter ends it", "Enter Ctrl-Enter", g::action::None, 0},
      {"Esc leaves at once", "Enter Esc", g::action::Change, 0},
      {"Ctrl-Esc leaves at once", "Enter Ctrl-Esc", g::action::Change, 0},
  };
  addStatuses({"Y", " "});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    g::ActionCode = g::action::None;
    patternScreen();
    const rt::Screen before = rt::screen();
    keys(r.script);
    MARK_PRINT();
    // The notice: 5 x 44 in the middle of the screen, from row 11, column 19.
    const rt::Screen& s = term_->screenAtKey(2);
    EXPECT_EQ(text(s, 12, 29, 24), "NO RECORDS FOUND TO MARK");
    EXPECT_EQ(text(s, 14, 33, 17), "ENTER TO CONTINUE");
    EXPECT_EQ(text(s, 11, 19, 1), "┌");
    EXPECT_EQ(text(s, 13, 19, 1), "├");
    EXPECT_EQ(text(s, 15, 62, 1), "┘");
    EXPECT_EQ(g::ActionCode, r.action);
    EXPECT_EQ(term_->beeps(), r.beeps);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Y", " "}));
    // Every window closed; only row 25 was blanked.
    for (int row = 1; row < 25; ++row) EXPECT_EQ(text(rt::screen(), row), text(before, row)) << row;
    EXPECT_EQ(text(rt::screen(), 25), std::string(80, ' '));
  }
}

TEST_F(MarkPrintTest, AFileThatIsNotOpenIsReportedAndNothingIsMarked) {
  addStatuses(mixed_);
  data::LOG_FILE.close();
  keys("Enter Enter");  // the second Enter closes the error warning
  MARK_PRINT();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "ERROR.LOG"));
  data::LOG_FILE.share();
  EXPECT_EQ(statuses(), mixed_);
}

TEST_F(MarkPrintTest, OneEntryToMarkIsMarkedWithoutTheNotice) {
  addStatuses({"Y", "N", " "});
  keys("");
  MARK_INV();
  EXPECT_EQ(statuses(), (std::vector<std::string>{"Y", "Y", " "}));
  EXPECT_EQ(term_->keysRead(), 0u) << "nothing waited for a key";
  for (const rt::Screen& s : term_->frames) EXPECT_EQ(s.dump().find("NO RECORDS FOUND"), std::string::npos);
  const std::vector<std::string> lines = bottomLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), centred("MARKING RECORD 1"));
}

// Another station deletes an entry after the run read it and before it rewrote it: the run
// passes over it without a report, goes on, and counts only the entries it marked.
TEST_F(MarkPrintTest, AnEntryDeletedBetweenItsReadAndItsRewriteIsPassedOver) {
  addStatuses({"N", "N", "N"});
  Station<data::LogRecord> other(data::LOG_FILE);
  const auto seen = support::deleteAtRead(data::LOG_FILE, other.file(), 2);
  keys("");
  MARK_INV();
  EXPECT_EQ(seen->reads, 3);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"Y", "Y"}));
  const std::vector<std::string> lines = bottomLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), centred("MARKING RECORD 2"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ERROR.LOG"));
  EXPECT_EQ(term_->keysRead(), 0u);
}

// Another station deletes one entry still to be marked and changes the job of another while
// the run goes on, at each of its read locks in turn: the changed entry keeps the change and is
// marked, the deleted one stays deleted, and the count is the entries the run really marked.
TEST_F(MarkPrintTest, AnotherStationsDeleteAndChangeDuringTheRunAreKept) {
  const std::vector<std::string> all(6, "N");
  for (int lockAt = 1; lockAt <= 16; ++lockAt) {
    SCOPED_TRACE("the other station works at read lock " + std::to_string(lockAt));
    data::LOG_FILE.close();
    std::filesystem::remove(dir_ / "LOG.DAT");
    support::createShared(data::LOG_FILE);
    addStatuses(all);
    data::LOG_FILE.close();
    support::VfsShim shim;
    shim.watchNextMainDb();
    data::LOG_FILE.share();
    data::LOG_FILE.setStreamGroup(1);  // a commit before every read: the station can write
    Station<data::LogRecord> other(data::LOG_FILE);
    bool worked = false, deletedUnmarked = false;
    shim.atReadLock(lockAt, [&] {
      worked = true;
      other.file().get(int32_t{3});
      other.record.JOB.set("CHANGED");
      other.file().put();
      EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
      other.file().get(int32_t{4});
      deletedUnmarked = other.record.STATUS.view() == "N";
      other.file().remove();
      EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    });
    keys("");
    MARK_INV();
    if (!worked) break;  // past the run's last read lock
    std::vector<std::pair<int32_t, std::string>> after;
    other.file().setPhysical();
    for (other.file().next(); rt::errorCode() == 0; other.file().next()) {
      after.emplace_back(other.file().pointer(), other.record.STATUS.str() + "/" + other.record.JOB.str());
    }
    const std::vector<std::pair<int32_t, std::string>> want = {
        {1, "Y/jobN"}, {2, "Y/jobN"}, {3, "Y/CHANGED"}, {5, "Y/jobN"}, {6, "Y/jobN"}};
    EXPECT_EQ(after, want);
    const std::vector<std::string> lines = bottomLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), centred("MARKING RECORD " + std::to_string(deletedUnmarked ? 5 : 6)));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "ERROR.LOG"));
    data::LOG_FILE.setStreamGroup(rt::DataFile::DefaultStreamGroup);
    if (HasFailure()) return;
  }
}

// A run killed at any instant: every entry is either as it was or marked, none is lost or
// changed otherwise, and the run that is not killed marks them all.
TEST_F(MarkPrintTest, ARunKilledAtAnyInstantLeavesEachEntryMarkedOrAsItWas) {
  constexpr int kEntries = 120;
  std::vector<std::string> before;
  for (int i = 0; i < kEntries; ++i) before.push_back(i % 3 == 0 ? "Y" : "N");
  addStatuses(before);
  data::LOG_FILE.close();
  const std::filesystem::path tmpl = dir_ / "template";
  std::filesystem::create_directory(tmpl);
  std::filesystem::copy_file(dir_ / "LOG.DAT", tmpl / "LOG.DAT");
  std::filesystem::remove(dir_ / "LOG.DAT");

  int partial = 0;
  support::CrashRun test;
  test.templateDir = tmpl;
  test.runDir = dir_ / "run";
  test.lastPoint = 400;
  test.run = [](const std::filesystem::path& dir) {
    rt::ScriptTerminal quiet("");
    rt::setTerminal(&quiet);
    data::LOG_FILE.setDirectory(dir.string());
    data::LOG_FILE.share();
    data::LOG_FILE.setStreamGroup(7);
    MARK_INV();
    data::LOG_FILE.close();
    return rt::errorCode() == 0 ? 0 : 3;
  };
  test.check = [&](const std::filesystem::path& dir, bool completed) {
    data::LogRecord rec{};
    rt::DataFile log(data::LOG_LAYOUT, &rec);
    log.setDirectory(dir.string());
    log.share();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    std::vector<std::string> after;
    for (log.next(); rt::errorCode() == 0; log.next()) after.push_back(std::string(rec.STATUS.raw()));
    log.close();
    ASSERT_EQ(after.size(), before.size());
    int marked = 0;
    for (size_t i = 0; i < before.size(); ++i) {
      if (before[i] == "Y") {
        EXPECT_EQ(after[i], "Y") << i;
      } else {
        EXPECT_TRUE(after[i] == "N" || after[i] == "Y") << i;
        marked += after[i] == "Y";
      }
    }
    if (marked > 0 && marked < kEntries * 2 / 3) ++partial;
    if (completed) { EXPECT_EQ(marked, kEntries * 2 / 3); }
  };
  const support::CrashResult result = support::killAtEveryChange(test);
  EXPECT_TRUE(result.completed);
  EXPECT_GT(result.crashes, 10);
  EXPECT_GT(partial, 0) << "some crashes fell between group commits";
}

}  // namespace
