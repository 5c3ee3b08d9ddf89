// ARCHIVE: which entries move, with which values, what the bottom row counts, the notice of a
// project without entries and its keys, and a failed add.
#include "process/archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <utility>

#include "data/files.h"
#include "runtime/base/cp437.h"
#include "runtime/base/errors.h"
#include "runtime/base/values.h"
#include "runtime/term/screen.h"
#include "shell/error_report.h"
#include "shell/globals.h"
#include "shell/progress.h"
#include "tests/process/project_run_fixture.h"
#include "tests/support/vfs_shim.h"

namespace processtest {
namespace {

// Runs ARCHIVE on log and archive files that the fixture fills, then reads both files back and
// compares them with what was put in. The call takes its project from g::SelectedProject and its
// keys from the scripted terminal, so both are set before it. What the operator saw is judged from
// the terminal's recorded frames, beeps and key count, and reported failures from the error log
// file. The failure tests provoke their errors by closing a file or through a VfsShim placed under
// the open files.
class ArchiveTest : public ProjectRunTest {
 protected:
  // Archives the project AB while the shim refuses the writes `refuse` names, then lets the
  // disk recover and opens both files again.
  void archiveWithWritesRefused(support::VfsShim& shim, std::function<int(const support::VfsShim::File&)> refuse) {
    // The refusal starts only here, so entries the caller added beforehand are already on file and
    // the run alone meets it.
    shim.onWrite = std::move(refuse);
    // An error report waits for a key. The callers expect one report, so the further Enters are
    // spares for a run that reports more than it should.
    keys("Enter Enter Enter");
    g::SelectedProject.set("AB");
    ARCHIVE();
    // Lifted before the closes, so that writes made while closing and reopening are no longer
    // refused. The reopened files then show what was really kept, not what the failed run held in
    // memory.
    shim.onWrite = nullptr;
    data::LOG_FILE.close();
    data::ARC_FILE.close();
    data::LOG_FILE.share();
    data::ARC_FILE.share();
  }
};

// Three entries carry AB itself; the others differ by a longer code, a shorter one, letter case or
// a wholly different code, so a match by prefix or without regard to case would move too many. The
// job text is the key of the maps read back, so each entry needs its own.
TEST_F(ArchiveTest, MovesTheWholeCodeOnlyWithEveryFieldButThePostedFlag) {
  const std::vector<Entry> entries = {
      {.project = "AB",
       .job = "ab first",
       .client = "ACME",
       .date = 80100,
       .hours = 725,
       .status = "N",
       .rate = 9999,
       .total = 72493,
       .posted = "Y"},
      {.project = "ABC", .job = "longer code"},
      {.project = "AB",
       .job = "ab second",
       .client = "ZETA",
       .date = 79000,
       .hours = 99999,
       .status = "Y",
       .rate = 1,
       .total = 99999,
       .posted = "N"},
      {.project = "ab", .job = "other letter case"},
      {.project = "A", .job = "shorter code"},
      {.project = "ZZ", .job = "another project"},
      {.project = "AB", .job = "ab third", .status = ""},
  };
  addEntries(entries);
  keys("");
  g::SelectedProject.set("AB");
  g::ActionCode = g::action::Change;
  ARCHIVE();

  // Both files are read once after the run; an entry must be missing from one map and present with
  // its values in the other, which catches a copy left behind as well as a lost entry.
  const auto log = logEntries();
  const auto arc = archiveEntries();
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.job);
    if (e.project == "AB") {
      EXPECT_EQ(log.count(e.job), 0u);
      ASSERT_EQ(arc.count(e.job), 1u);
      EXPECT_EQ(arc.at(e.job), archived(e));
    } else {
      EXPECT_EQ(arc.count(e.job), 0u);
      ASSERT_EQ(log.count(e.job), 1u);
      EXPECT_EQ(log.at(e.job), inLog(e));
    }
  }
  // The sizes, 3 moved and 4 kept out of 7, also catch an entry that turned up under a job nobody
  // added.
  EXPECT_EQ(arc.size(), 3u);
  EXPECT_EQ(log.size(), 4u);
  // The 16 characters of "ADDING RECORD #1" centred in 80 columns leave (80 - 16) / 2 = 32 blanks
  // before them.
  EXPECT_EQ(bottomRows(), (std::vector<std::string>{std::string(32, ' ') + "ADDING RECORD #1",
                                                    std::string(32, ' ') + "ADDING RECORD #2",
                                                    std::string(32, ' ') + "ADDING RECORD #3"}));
  EXPECT_EQ(text(term_->last(), 25), std::string(80, ' ')) << "the bottom row is blanked at the end";
  EXPECT_EQ(g::ActionCode, g::action::Change) << "a run that moved entries leaves the action code";
  EXPECT_EQ(term_->keysRead(), 0u) << "nothing waits for a key";
  EXPECT_FALSE(std::filesystem::exists(shell::ErrorLogName));
}

// 40000 is beyond the largest signed 16-bit value; a counter of that width would wrap to 40000 -
// 65536 = -25536.
TEST_F(ArchiveTest, TheCountPast32767IsTheTrueCount) {
  addProject("BIG", 40000);
  addProject("SMALL", 3);
  // With an hour between updates no count falls due during the run, which leaves two known texts
  // to compare instead of a number that depends on the machine's speed.
  shell::ProgressCounter::setInterval(std::chrono::hours(1));  // first and last count only
  keys("");
  g::SelectedProject.set("BIG");
  ARCHIVE();
  // The substr drops the blanks after the centred text: 32 + 16 = 48 characters for #1, and 30 +
  // 20 = 50 for #40000.
  EXPECT_EQ(bottomRows(), (std::vector<std::string>{rt::centre("ADDING RECORD #1", 80).substr(0, 48),
                                                    rt::centre("ADDING RECORD #40000", 80).substr(0, 50)}));
  EXPECT_EQ(archiveEntries().size(), 40000u);
  EXPECT_EQ(logEntries().size(), 3u);
}

// Enter and Ctrl-Enter set the action code to None, while Esc and Ctrl-Esc leave it as it was on
// entry. Each letter typed beeps once and leaves the notice open, hence 2 beeps for "AB" and 1 for
// "X".
TEST_F(ArchiveTest, ANoticeWhenTheProjectHasNoEntries) {
  struct Row {
    const char* id;
    const char* keys;
    int16_t action;  // the action code afterwards (entered with 2)
    int beeps;
  } rows[] = {
      {"enter continues", "Enter", g::action::None, 0},
      {"ctrl-enter continues", "Ctrl-Enter", g::action::None, 0},
      {"a letter beeps and waits", "\"AB\" Enter", g::action::None, 2},
      {"esc leaves at once", "Esc", g::action::Change, 0},
      {"ctrl-esc leaves at once", "\"X\" Ctrl-Esc", g::action::Change, 1},
  };
  // Neighbours of AB on both sides in the log: finding one of them while looking for AB must still
  // count as finding nothing.
  addEntries({{.project = "ABC", .job = "longer code"}, {.project = "A", .job = "shorter code"}});
  // The rows can share one set of entries because a run that finds nothing changes neither file,
  // which the size checks confirm after each row.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    keys(r.keys);
    g::SelectedProject.set("AB");
    g::ActionCode = g::action::Change;
    ARCHIVE();
    EXPECT_EQ(g::ActionCode, r.action);
    EXPECT_EQ(term_->beeps(), r.beeps);
    EXPECT_EQ(term_->keysRead(), keyCount(r.keys)) << "the notice took every key";
    EXPECT_EQ(term_->script().extraKeys(), 0);
    EXPECT_EQ(logEntries().size(), 2u);
    EXPECT_TRUE(archiveEntries().empty());
    EXPECT_EQ(rt::clip(text(rt::screen(), 25)), "");
  }
}

TEST_F(ArchiveTest, NoticeWindowCellForCell) {
  patternScreen();
  // A copy, not a reference: the run draws on the live screen, and the end of the test needs the
  // picture from before it.
  const rt::Screen before = rt::screen();
  keys("Enter");
  g::SelectedProject.set("NONE");
  ARCHIVE();
  // The screen as it stood at the first key, while the notice was still open; by the time ARCHIVE
  // returns it is gone.
  const rt::Screen& s = term_->screenAtKey(1);
  // 5 x 44 centred: window row r, column c is screen row 10 + r, column 18 + c.
  auto at = [&](int r, int c) { return s.at(10 + r, 18 + c); };
  // By that offset the corners (1, 1) and (5, 44) are screen cells (11, 19) and (15, 62).
  EXPECT_EQ(at(1, 1), (rt::Cell{rt::glyph::TL1, 0x70}));
  EXPECT_EQ(at(1, 44), (rt::Cell{rt::glyph::TR1, 0x70}));
  EXPECT_EQ(at(5, 1), (rt::Cell{rt::glyph::BL1, 0x70}));
  EXPECT_EQ(at(5, 44), (rt::Cell{rt::glyph::BR1, 0x70}));
  EXPECT_EQ(at(3, 1), (rt::Cell{rt::glyph::LT1, 0x70})) << "the divider joins the frame";
  EXPECT_EQ(at(3, 44), (rt::Cell{rt::glyph::RT1, 0x70}));
  for (int c = 2; c <= 43; ++c) {
    EXPECT_EQ(at(1, c), (rt::Cell{rt::glyph::H1, 0x70})) << c;
    EXPECT_EQ(at(3, c), (rt::Cell{rt::glyph::H1, 0x70})) << c;
    EXPECT_EQ(at(5, c), (rt::Cell{rt::glyph::H1, 0x70})) << c;
  }
  // Screen column 20 is window column 2, and 42 is the width inside the frame (44 less its two
  // sides).
  EXPECT_EQ(text(s, 12, 20, 42), "        NO RECORDS FOUND TO ARCHIVE       ");
  EXPECT_EQ(text(s, 14, 20, 42), "             ENTER TO CONTINUE            ");
  for (int c = 2; c <= 43; ++c) {
    // The prompt's 17 characters follow 13 blanks that start in column 2, so they fill columns 15
    // to 31.
    if (c >= 15 && c < 32) continue;  // the prompt, in its highlight
    EXPECT_EQ(at(2, c).attr, 0x1F) << c;
    EXPECT_EQ(at(4, c).attr, 0x1F) << c;
  }
  EXPECT_EQ(at(4, 15).attr, 0x70) << "the prompt is the field the operator is in";
  EXPECT_FALSE(s.cursorVisible());
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(text(rt::screen(), r), text(before, r)) << "the notice closes: " << r;
  EXPECT_EQ(text(rt::screen(), 25), std::string(80, ' ')) << "leaving through the prompt blanks row 25";
}

TEST_F(ArchiveTest, AFileThatCannotBePositionedIsReportedWithItsPlace) {
  struct Row {
    const char* id;
    rt::DataFile* closed;
    const char* place;
  } rows[] = {
      {"the log", &data::LOG_FILE, "SUBS2/35"},
      {"the archive", &data::ARC_FILE, "SUBS2/39"},
  };
  // Added once for both rows: a run that cannot position a file moves nothing, so the second row
  // finds the same 3 entries.
  addProject("AB", 3);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // The previous row's report must go first, or the file would hold two entries and the size
    // check would fail.
    std::filesystem::remove(shell::ErrorLogName);
    r.closed->close();
    keys("Enter");
    g::SelectedProject.set("AB");
    ARCHIVE();
    r.closed->share();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    std::ifstream in(shell::ErrorLogName, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. The stream is
    // binary so that the byte offsets below hold.
    const std::string logged((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(logged.size(), shell::ErrorLogEntrySize) << "one report";
    EXPECT_EQ(rt::clip(logged.substr(55, 15)), r.place);
    EXPECT_EQ(term_->keysRead(), 1u) << "the report waited for its key";
    EXPECT_EQ(logEntries().size(), 3u);
    EXPECT_TRUE(archiveEntries().empty());
    // Each recorded frame is searched, because a notice shown and closed again would leave no
    // trace on the final screen.
    for (const rt::Screen& s : term_->frames)
      EXPECT_EQ(s.dump().find("NO RECORDS FOUND"), std::string::npos) << "a failure is not \"nothing found\"";
  }
}

TEST_F(ArchiveTest, AFailedAddLeavesTheEntryInTheLogAndIsReported) {
  // The shim must be SQLite's file system before the files open.
  data::LOG_FILE.close();
  data::ARC_FILE.close();
  support::VfsShim shim;
  data::LOG_FILE.share();
  data::ARC_FILE.share();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  // The entries go in before writes start to fail; afterwards these adds would be refused as well.
  addProject("AB", 5);
  keys("Enter Enter Enter Enter");
  g::SelectedProject.set("AB");
  // SQLITE_FULL is SQLite's result for a full disk. Unlike the per-file hook, this call names no
  // file.
  shim.failWrites(true, SQLITE_FULL);
  ARCHIVE();
  shim.failWrites(false);

  EXPECT_EQ(logEntries().size(), 5u);
  EXPECT_TRUE(archiveEntries().empty());
  std::ifstream in(shell::ErrorLogName, std::ios::binary);
  const std::string logged((std::istreambuf_iterator<char>(in)), {});
  // An assertion, because substr throws when its start lies past the end of the string, as it
  // would with an empty log.
  ASSERT_GE(logged.size(), shell::ErrorLogEntrySize);
  EXPECT_EQ(rt::clip(logged.substr(55, 15)), "SUBS2/ADD");
  for (const rt::Screen& s : term_->frames)
    EXPECT_EQ(s.dump().find("NO RECORDS FOUND"), std::string::npos) << "a failure is not \"nothing found\"";
}

// The archive takes the copy, then the log refuses the delete: the entry stays in the log
// alone and the archive holds what it held, reported once where the delete failed.
TEST_F(ArchiveTest, AFailedLogDeleteLeavesTheEntryInTheLogAloneAndTheArchiveAsItWas) {
  data::LOG_FILE.close();
  data::ARC_FILE.close();
  support::VfsShim shim;
  data::LOG_FILE.share();
  data::ARC_FILE.share();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  // A seeded entry makes the later comparison meaningful: with an empty archive, a run that wiped
  // it could not be told from one that left it alone.
  data::ARC_FILE.clear();
  data::ARC.PROJECT.set("OLD");
  data::ARC.JOB.set("archived before");
  data::ARC_FILE.add();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  addProject("AB", 3);
  const auto logBefore = logEntries();
  const auto archiveBefore = archiveEntries();
  // The log's writes fail (its database and its journal); the archive's go through.
  archiveWithWritesRefused(shim, [](const support::VfsShim::File& f) {
    // SQLite may open temporary files without a name, and a string_view must not be built from a
    // null pointer. Searching for the name anywhere in the path also matches the journal, whose
    // name is the database's with a suffix.
    return f.path != nullptr && std::string_view(f.path).find("LOG.DAT") != std::string_view::npos ? SQLITE_IOERR_WRITE
                                                                                                   : SQLITE_OK;
  });

  EXPECT_EQ(logEntries(), logBefore);
  EXPECT_EQ(archiveEntries(), archiveBefore);
  std::ifstream in(shell::ErrorLogName, std::ios::binary);
  const std::string logged((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> places;
  // Steps through the log one fixed-size entry at a time and joins two of its fields, place first,
  // so that a failed count prints readable reports.
  for (size_t at = 0; at + shell::ErrorLogEntrySize <= logged.size(); at += shell::ErrorLogEntrySize)
    places.push_back(rt::clip(logged.substr(at + 55, 15)) + " " + rt::clip(logged.substr(at + 15, 40)));
  ASSERT_EQ(places.size(), 1u) << "one report: " << ::testing::PrintToString(places);
  // Twelve characters of place and the joining blank: the blank proves that the place ends there.
  EXPECT_EQ(places[0].substr(0, 13), "SUBS2/DELETE ");
  for (const rt::Screen& s : term_->frames) EXPECT_EQ(s.dump().find("NO RECORDS FOUND"), std::string::npos);
  data::LOG_FILE.close();
  data::ARC_FILE.close();
}

// From the commit on, the disk refuses every write of one file's pages: the commit's and those
// of its undoing. Once it recovers, every entry is in exactly one of the log and the archive
// (in the log: the commit was undone), the failure is reported and nothing is counted.
TEST_F(ArchiveTest, ACommitWhoseEveryWriteIsRefusedMovesNothingOnceTheDiskRecovers) {
  for (const char* refused : {"LOG.DAT", "ARCHIVE.DAT"}) {
    SCOPED_TRACE(refused);
    // Each pass needs its own error log, files and frames, since the checks expect exactly one
    // report and take the last count from the recorded frames.
    std::filesystem::remove(shell::ErrorLogName);
    recreateLogAndArchive();
    addProject("AB", 3);
    const auto before = logEntries();
    term_->frames.clear();
    support::VfsShim shim;
    // Files opened before the shim existed do not go through it, so they are closed and opened
    // again.
    data::LOG_FILE.close();
    data::ARC_FILE.close();
    data::LOG_FILE.share();
    data::ARC_FILE.share();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    // The run's pages stay in the cache until the commit: its first write of them is the commit's.
    archiveWithWritesRefused(shim, [refused](const support::VfsShim::File& f) {
      // Only the database file itself is refused; its journal can still be written, unlike in the
      // test of the failed delete.
      return f.mainDb() && f.path && std::string_view(f.path).ends_with(refused) ? SQLITE_IOERR_WRITE : SQLITE_OK;
    });

    EXPECT_EQ(logEntries(), before) << "every entry is still in the log";
    EXPECT_TRUE(archiveEntries().empty()) << "and none is in the archive as well";
    EXPECT_EQ(loggedLocations().size(), 1u) << "the failure was reported once";
    const auto shown = bottomRows();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), rt::clip(rt::centre("ADDING RECORD #0", 80))) << "nothing is counted as moved";
    data::LOG_FILE.close();  // before the shim goes
    data::ARC_FILE.close();
  }
}

// Moving an entry takes two writes, an add and a delete, so a group of two writes holds one entry.
// The first commit keeps AB 1, the second is undone, and 5 of the 6 entries stay in the log.
TEST_F(ArchiveTest, AFailedCommitIsReportedAndOnlyWhatWasKeptIsCounted) {
  addProject("AB", 6);
  support::VfsShim shim;
  failTheSecondCommit(shim);
  keys("Enter Enter Enter");
  g::SelectedProject.set("AB");
  ARCHIVE();
  data::LOG_FILE.close();
  data::ARC_FILE.close();
  data::LOG_FILE.share();
  data::ARC_FILE.share();

  const auto log = logEntries();
  const auto arc = archiveEntries();
  EXPECT_EQ(std::vector<std::string>({"AB 1"}), [&] {
    std::vector<std::string> jobs;
    for (const auto& [job, f] : arc) jobs.push_back(job);
    return jobs;
  }());
  EXPECT_EQ(log.size(), 5u);
  EXPECT_EQ(log.count("AB 1"), 0u);
  EXPECT_TRUE(std::filesystem::exists(shell::ErrorLogName)) << "the failure was reported";
  const auto shown = bottomRows();
  ASSERT_FALSE(shown.empty());
  // The last count must be 1 even if a higher one was shown before the second commit failed.
  EXPECT_EQ(shown.back(), rt::clip(rt::centre("ADDING RECORD #1", 80))) << "the count is what the archive kept";
  for (const rt::Screen& s : term_->frames) EXPECT_EQ(s.dump().find("NO RECORDS FOUND"), std::string::npos);
}

}  // namespace
}  // namespace processtest
