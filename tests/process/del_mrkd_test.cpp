// DEL_MRKD: which entries go, the counter after the colon, its window, counts past 32767.
#include "process/del_mrkd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "data/files.h"
#include "runtime/base/cp437.h"
#include "runtime/base/errors.h"
#include "runtime/base/values.h"
#include "runtime/term/screen.h"
#include "shell/error_report.h"
#include "shell/globals.h"
#include "shell/progress.h"
#include "tests/process/project_run_fixture.h"
#include "tests/support/station.h"

namespace processtest {
namespace {

// Runs DEL_MRKD on a log filled by the fixture and checks which entries are left, what the window
// counted and what was reported. The project comes from g::SelectedProject and the keys from the
// terminal script, so both are set before the call. The window is gone when the call returns, so
// the counter is recovered from the recorded frames: blank readings are dropped and repeats
// collapsed, which turns the readings blank, 1, 1, 2 into 1, 2. Other tests disturb the run with a
// closed log, a second station or a failing commit.
class DelMrkdTest : public ProjectRunTest {
 protected:
  // The counter as each frame showed it (screen row 13 from column 53), changes only.
  std::vector<std::string> counters() const {
    std::vector<std::string> out;
    for (const rt::Screen& s : term_->frames) {
      const std::string c = rt::clip(text(s, 13, 53, 11));
      if (!c.empty() && (out.empty() || out.back() != c)) out.push_back(c);
    }
    return out;
  }
};

TEST_F(DelMrkdTest, DeletesTheWholeCodeOnlyAndCountsAfterTheColon) {
  struct Row {
    const char* id;
    const char* code;
    std::vector<std::string> left;  // jobs still in the log
    std::vector<std::string> counted;
  } rows[] = {
      {"a code with longer and shorter ones about", "AB", {"ABC 1", "A 1", "ab 1", "ZZ 1", "ZZ 2"}, {"1", "2", "3"}},
      {"a code without entries", "AC", {"AB 1", "AB 2", "AB 3", "ABC 1", "A 1", "ab 1", "ZZ 1", "ZZ 2"}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // Each row starts from a newly created log, because the run of the row before has deleted
    // entries from it.
    data::LOG_FILE.close();
    std::filesystem::remove("LOG.DAT");
    support::createShared(data::LOG_FILE);
    addEntries({{.project = "AB", .job = "AB 1"},
                {.project = "ABC", .job = "ABC 1"},
                {.project = "A", .job = "A 1"},
                {.project = "AB", .job = "AB 2"},
                {.project = "ab", .job = "ab 1"},
                {.project = "ZZ", .job = "ZZ 1"},
                {.project = "AB", .job = "AB 3"},
                {.project = "ZZ", .job = "ZZ 2"}});
    // An entry of the same project in the archive: a delete that reached the wrong file would take
    // it.
    data::ARC_FILE.clear();
    data::ARC.PROJECT.set(r.code);
    data::ARC.JOB.set("archived");
    data::ARC_FILE.add();
    keys("");
    g::SelectedProject.set(r.code);
    g::ActionCode = g::action::Change;
    const rt::Screen before = rt::screen();
    DEL_MRKD();
    std::vector<std::string> left;
    for (const auto& [job, f] : logEntries()) left.push_back(job);
    // The jobs read back come in key order, so the expected list is sorted likewise; capitals sort
    // before small letters, which puts "ab 1" after "ZZ 2".
    std::vector<std::string> expected = r.left;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    // A project without entries expects an empty list: no number may appear, not even 0.
    EXPECT_EQ(counters(), r.counted);
    EXPECT_EQ(archiveEntries().count("archived"), 1u) << "the archive is not touched";
    EXPECT_EQ(term_->keysRead(), 0u) << "nothing waits for a key";
    EXPECT_EQ(g::ActionCode, g::action::Change);
    EXPECT_EQ(rt::screen().dump(), before.dump()) << "the window closes";
    EXPECT_FALSE(std::filesystem::exists(shell::ErrorLogName));
    // Takes the seeded entry out again so that it does not pile up over the rows.
    data::ARC_FILE.get(int32_t{1});
    data::ARC_FILE.remove();
  }
}

TEST_F(DelMrkdTest, WindowCellForCell) {
  addProject("AB", 2);
  patternScreen();
  keys("");
  g::SelectedProject.set("AB");
  DEL_MRKD();
  ASSERT_FALSE(term_->frames.empty());
  // The last frame recorded still shows the window with its final count, while rt::screen()
  // already shows the screen after it closed.
  const rt::Screen& s = term_->frames.back();
  // 5 x 48 at screen row 11, column 17: window row r, column c is screen row 10 + r, 16 + c.
  auto at = [&](int r, int c) { return s.at(10 + r, 16 + c); };
  // By that offset the corners (1, 1) and (5, 48) are screen cells (11, 17) and (15, 64).
  EXPECT_EQ(at(1, 1), (rt::Cell{rt::glyph::TL1, 0x70}));
  EXPECT_EQ(at(1, 48), (rt::Cell{rt::glyph::TR1, 0x70}));
  EXPECT_EQ(at(5, 1), (rt::Cell{rt::glyph::BL1, 0x70}));
  EXPECT_EQ(at(5, 48), (rt::Cell{rt::glyph::BR1, 0x70}));
  for (int r = 2; r <= 4; ++r) EXPECT_EQ(at(r, 48), (rt::Cell{rt::glyph::V1, 0x70})) << r;
  // From column 18 come 8 blanks and 27 characters up to and including the colon, so the count
  // starts in column 18 + 35 = 53, where counters() reads it.
  EXPECT_EQ(text(s, 13, 18, 46), "        DELETING SELECTED RECORDS :2          ");
  for (int c = 2; c <= 47; ++c) EXPECT_EQ(at(3, c).attr, 0x1F) << c;
  // Column 65 is the first to the right of the window and row 16 the first below it. Both must
  // look as they do with the window closed.
  EXPECT_EQ(s.at(12, 65).attr, rt::screen().at(12, 65).attr) << "no shadow beside it";
  EXPECT_EQ(s.at(16, 20).attr, rt::screen().at(16, 20).attr) << "no shadow below it";
  EXPECT_FALSE(s.cursorVisible());
}

TEST_F(DelMrkdTest, TheCountPast32767IsTheTrueCount) {
  addProject("BIG", 40000);
  addProject("KEEP", 2);
  // Keeps the counts between the first and the last off the screen, so the expected list does not
  // depend on how fast the run is.
  shell::ProgressCounter::setInterval(std::chrono::hours(1));
  keys("");
  g::SelectedProject.set("BIG");
  DEL_MRKD();
  EXPECT_EQ(counters(), (std::vector<std::string>{"1", "40000"}));
  EXPECT_EQ(logEntries().size(), 2u);
}

TEST_F(DelMrkdTest, ALogThatCannotBePositionedIsReportedWithItsPlace) {
  addProject("AB", 3);
  data::LOG_FILE.close();
  keys("Enter");
  g::SelectedProject.set("AB");
  const rt::Screen before = rt::screen();
  DEL_MRKD();
  // Reopened before the checks, since logEntries() has to read the log that the test closed.
  data::LOG_FILE.share();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  std::ifstream in(shell::ErrorLogName, std::ios::binary);
  const std::string logged((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(logged.size(), shell::ErrorLogEntrySize) << "one report";
  EXPECT_EQ(rt::clip(logged.substr(55, 15)), "SUBS23/33");
  EXPECT_EQ(term_->keysRead(), 1u) << "the report waited for its key";
  EXPECT_EQ(logEntries().size(), 3u);
  EXPECT_EQ(rt::screen().dump(), before.dump()) << "the window closes";
}

// Another station deletes an entry after the run read it and before the run deleted it: gone
// as asked, not reported, not counted, and the run goes on to the rest.
TEST_F(DelMrkdTest, AnEntryDeletedBetweenItsReadAndItsDeleteIsNotCounted) {
  addProject("AB", 3);
  addProject("ZZ", 1);
  // A second station on the same log; its delete is tied to the run's 2nd read, so it falls
  // between that read and the run's own delete.
  support::Station<data::LogRecord> other(data::LOG_FILE);
  const auto seen = support::deleteAtRead(data::LOG_FILE, other.file(), 2);
  keys("");
  g::SelectedProject.set("AB");
  DEL_MRKD();
  // Three reads show that the run did not stop at the vanished entry. It deleted the 1st and the
  // 3rd itself, hence the count of 2 below.
  EXPECT_EQ(seen->reads, 3);
  const auto log = logEntries();
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(log.count("ZZ 1"), 1u);
  ASSERT_FALSE(counters().empty());
  EXPECT_EQ(counters().back(), "2") << "only what the run deleted";
  EXPECT_FALSE(std::filesystem::exists(shell::ErrorLogName));
  EXPECT_EQ(term_->keysRead(), 0u);
}

TEST_F(DelMrkdTest, AFailedCommitIsReportedAndOnlyWhatWentIsCounted) {
  addProject("AB", 6);
  support::VfsShim shim;
  failTheSecondCommit(shim);
  keys("Enter Enter Enter");
  g::SelectedProject.set("AB");
  DEL_MRKD();
  // Closed and reopened so that the entries are read from what the files kept after the failed
  // commit.
  data::LOG_FILE.close();
  data::ARC_FILE.close();
  data::LOG_FILE.share();
  data::ARC_FILE.share();

  // One delete is one write: the first commit took two entries, the second two more, undone.
  const auto log = logEntries();
  // 6 entries less the 2 of the first commit leave 4; the second commit's pair is back in the log.
  EXPECT_EQ(log.size(), 4u);
  EXPECT_EQ(log.count("AB 1") + log.count("AB 2"), 0u);
  EXPECT_TRUE(std::filesystem::exists(shell::ErrorLogName)) << "the failure was reported";
  ASSERT_FALSE(counters().empty());
  // A count that ignored the undoing would end at 4 or more.
  EXPECT_EQ(counters().back(), "2") << "the count is what was deleted";
}

}  // namespace
}  // namespace processtest
