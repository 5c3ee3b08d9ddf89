/*
 * Checks how the eleven data files are opened, shared, rebuilt and reopened, by running
 * G_OPENFILES, OPEN_ and G_RUNPROC on real files in the current directory. A test scripts the
 * keys, sets g::SingleMulti_ where the mode matters, makes the call, then reads the outcome from
 * the disk, the presented screens, the beeps, the keys read or the error log. The open files, the
 * mode and the file-system probe outlive a call, so several table-driven tests reset them between
 * rows. Cases that end the program run in a child process, and the parent then looks at the
 * directory they share.
 */
#include "shell/open_files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "data/files.h"
#include "runtime/base/errors.h"
#include "runtime/files/data_set.h"
#include "runtime/files/file_system.h"
#include "runtime/files/set_claim.h"
#include "runtime/term/screen.h"
#include "shell/error_report.h"
#include "shell/globals.h"
#include "shell/run_program.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/log_entries.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/scratch_dir.h"

namespace shelltest {
namespace {

namespace fs = std::filesystem;

// In the order of data::openingOrder(): the first test uses one index for both, so a name out of
// place would be checked against another file's presence.
const char* const DisplayNames[] = {"LOG",     "PROJECTS", "PRINTER",  "OWNER",    "ARCHIVE", "STATUS",
                                    "CLIENTS", "TERMS",    "TRANSACT", "MESSAGES", "ROLL_UP"};

class OpenFilesTest : public ShellTest {
 protected:
  // Centred in 80 columns and then clipped, to compare with row 25 clipped the same way. The verb
  // brings its own trailing blank: "Opening " and LOG give "Opening File: LOG", 17 characters with
  // 31 blanks before them.
  static std::vector<std::string> progressLines(const char* verb) {
    std::vector<std::string> lines;
    for (const char* name : DisplayNames)
      lines.push_back(rt::clip(rt::centre(std::string(verb) + "File: " + name, 80)));
    return lines;
  }
  // Which of the eleven files are on disk right now.
  static std::vector<bool> filesOnDisk() {
    // One flag for each entry in opening order, so index i means the same file here and in
    // DisplayNames.
    std::vector<bool> on;
    for (const data::FileEntry& e : data::openingOrder()) on.push_back(fs::exists(e.file->layout().fileName));
    return on;
  }
  // Whether another program could read `file` now (it cannot while this one holds it
  // exclusively). A plain connection without a busy time-out answers at once.
  static bool anotherStationCanRead(const rt::DataFile& file) {
    sqlite3* db = nullptr;
    // Opening alone does not tell: SQLite takes its lock when a statement first reads the file, so
    // the query on sqlite_schema is what meets an exclusive holder. Read-only mode keeps the check
    // from creating a file that is absent.
    bool ok = sqlite3_open_v2(file.layout().fileName, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Needed after a failed open too, since SQLite usually hands back a handle even then; closing
    // null does nothing.
    sqlite3_close(db);
    return ok;
  }
  // Empty when there is no log, since the stream then has nothing to iterate over.
  static std::vector<uint8_t> errorLog() {
    std::ifstream in(shell::ErrorLogName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// Both modes must create the files one at a time, each after its own progress line was presented.
// They differ in the verb and in whether another connection may read the files afterwards.
TEST_F(OpenFilesTest, AnEmptyDirectoryGetsEveryFileInOrderAfterItsProgressLine) {
  struct Row {
    const char* id;
    const char* mode;
    const char* verb;
    bool shared;
  };
  const Row rows[] = {{"single-user", "S", "Opening ", false}, {"multi-user", "M", "Sharing ", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // The second row must start from an empty directory too, so the files left by the first are
    // closed and then removed.
    shell::closeDataFiles();
    for (const data::FileEntry& e : data::openingOrder()) fs::remove(e.file->layout().fileName);
    g::SingleMulti_ = r.mode;
    patternScreen();
    const rt::Screen before = rt::screen();
    keys("");
    // At each present: the progress line and which files exist at that moment.
    std::vector<std::pair<std::string, std::vector<bool>>> seen;
    // Runs inside G_OPENFILES at each present, when the screen can be compared with the
    // half-filled directory. Rows 1 to 24 must be blank while the files open.
    term_->onPresent = [&](const rt::Screen& s) {
      seen.emplace_back(rt::clip(text(s, 25)), filesOnDisk());
      for (int row = 1; row <= 24; ++row) ASSERT_EQ(rt::clip(s.rowText(row)), "") << "row " << row << " not blank";
    };
    G_OPENFILES();

    const auto expected = progressLines(r.verb);
    std::vector<std::string> lines;
    for (const auto& [line, files] : seen) {
      // A line may be presented more than once; the directory is checked at its first present,
      // before the file it names is created.
      if (!lines.empty() && lines.back() == line) continue;
      lines.push_back(line);
      // When line k, counted from 0, first appears, exactly the first k files must exist: at
      // "Opening File: PRINTER" k is 2, so LOG and PROJECTS are there and PRINTER and those after
      // it are not.
      const size_t k = lines.size() - 1;
      // A line too many has no place in the order; the comparison of the whole lists below fails
      // on it.
      if (k >= expected.size()) continue;
      for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i], i < k) << line << ": file " << DisplayNames[i];
    }
    EXPECT_EQ(lines, expected);
    for (const data::FileEntry& e : data::openingOrder()) {
      SCOPED_TRACE(e.displayName);
      EXPECT_TRUE(e.file->isOpen());
      EXPECT_TRUE(fs::exists(e.file->layout().fileName));
      EXPECT_EQ(anotherStationCanRead(*e.file), r.shared);
    }
    EXPECT_EQ(rt::screen().dump(), before.dump()) << "the screen comes back";
    EXPECT_FALSE(fs::exists(shell::ErrorLogName));
    EXPECT_EQ(term_->beeps(), 0);
    EXPECT_FALSE(fs::exists("TagFile_.DAT")) << "the tag file is not one of the eleven";
  }
}

// The first opening creates the files so that the second finds them in place; the buffers filled
// in between must be cleared when existing files are opened too.
TEST_F(OpenFilesTest, OpeningClearsTheRecordBuffers) {
  G_OPENFILES();
  shell::closeDataFiles();
  for (const data::FileEntry& e : data::openingOrder()) std::memset(e.record, 'Z', e.recordSize);
  G_OPENFILES();
  // A cleared buffer has blanks in its text fields: the first field of LOG is the project code.
  EXPECT_EQ(data::LOG.PROJECT.str(), "");
  for (const data::FileEntry& e : data::openingOrder()) {
    SCOPED_TRACE(e.displayName);
    const auto* bytes = static_cast<const uint8_t*>(e.record);
    // A weak check on purpose of any layout: a record has only to differ from the all-Z filling in
    // some byte.
    EXPECT_NE(std::string(reinterpret_cast<const char*>(bytes), e.recordSize), std::string(e.recordSize, 'Z'));
  }
}

// Takes a key out of PROJECTS.DAT while the files are closed and expects the next opening to
// rebuild it, with the notice between the progress lines of PROJECTS and PRINTER.
TEST_F(OpenFilesTest, ADroppedIndexIsRebuiltWithItsNotice) {
  struct Row {
    const char* id;
    const char* mode;
    const char* verb;
    bool shared;
  };
  const Row rows[] = {{"single-user", "S", "Opening ", false}, {"multi-user", "M", "Sharing ", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    g::SingleMulti_ = r.mode;
    keys("");
    G_OPENFILES();
    shell::closeDataFiles();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("PROJECTS.DAT", &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // Indexes that SQLite makes itself for a constraint have no SQL text and cannot be dropped, so
    // they are passed over.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type='index' AND sql IS NOT NULL", -1, &st,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << "PROJECTS.DAT has a key";
    // Copied because the column's text goes when the statement is finalized, and that has to
    // happen before DROP INDEX, which fails while a read is pending.
    const std::string index = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    ASSERT_EQ(sqlite3_exec(db, ("DROP INDEX \"" + index + "\"").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the opening below, which in single-user mode needs the file for itself.
    sqlite3_close(db);

    keys("");
    std::vector<std::pair<std::string, uint8_t>> seen;
    // Keeps the attribute of the row's first cell as well. The centred notice does not reach
    // column 1, so its colour shows that the window covers the line and not just the text.
    term_->onPresent = [&](const rt::Screen& s) { seen.emplace_back(rt::clip(text(s, 25)), s.at(25, 1).attr); };
    G_OPENFILES();
    const std::string notice = rt::clip(rt::centre("Rebuilding Key Files for PROJECTS", 80));
    auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& p) { return p.first == notice; });
    ASSERT_NE(it, seen.end()) << "no rebuild notice";
    EXPECT_EQ(it->second, 0x70) << "on the message window";
    auto lines = row25Texts();
    auto at = std::find(lines.begin(), lines.end(), notice);
    ASSERT_NE(at, lines.end());
    // The position is checked on both sides because the neighbours at - 1 and at + 1 are read.
    ASSERT_NE(at, lines.begin());
    EXPECT_EQ(*(at - 1), rt::clip(rt::centre(std::string(r.verb) + "File: PROJECTS", 80)));
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(*(at + 1), rt::clip(rt::centre(std::string(r.verb) + "File: PRINTER", 80)));
    EXPECT_TRUE(data::PRJ_FILE.isOpen());
    EXPECT_EQ(anotherStationCanRead(data::PRJ_FILE), r.shared) << "a rebuilt file is shared only in multi-user mode";
    EXPECT_FALSE(fs::exists(shell::ErrorLogName)) << errorLog().size();
    // Opened again, the keys are whole: no second rebuild.
    shell::closeDataFiles();
    keys("");
    G_OPENFILES();
    lines = row25Texts();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), notice), lines.end());
    shell::closeDataFiles();
  }
}

// LOG is the first file opened, so this also shows that its failure does not stop the ten after
// it. The scripted key answers the error message.
TEST_F(OpenFilesTest, AFileThatIsNoDataFileIsReportedLeftAloneAndTheRestOpen) {
  { std::ofstream("LOG.DAT", std::ios::binary) << "this is not a data file at all"; }
  keys("Space");
  G_OPENFILES();
  std::ifstream in("LOG.DAT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "this is not a data file at all");
  EXPECT_FALSE(data::LOG_FILE.isOpen());
  const auto log = errorLog();
  ASSERT_EQ(log.size(), 70u);
  // Bytes 13 and 14 form a number, low byte first. Here anything but 0 will do, while a missing
  // file must give exactly 2 in the next test.
  EXPECT_NE(log[13] | (log[14] << 8), 0);
  EXPECT_EQ(term_->beeps(), 3);
  // subspan(1) leaves out LOG, the first in the order.
  for (const data::FileEntry& e : data::openingOrder().subspan(1)) EXPECT_TRUE(e.file->isOpen()) << e.displayName;
}

TEST_F(OpenFilesTest, MissingFileWithoutCreateIsReported) {
  keys("Space");
  // Called without a name and a create flag, OPEN_ reports the missing file and does not make it;
  // the next test passes both and gets a new file.
  OPEN_(data::STA_FILE, &data::STA);
  EXPECT_FALSE(fs::exists("STATUS.DAT"));
  const auto log = errorLog();
  ASSERT_EQ(log.size(), 70u);
  EXPECT_EQ(log[13], 2);
  EXPECT_EQ(log[14], 0);
}

TEST_F(OpenFilesTest, ResultIsSetWhenGiven) {
  // -7 is neither outcome of a call here, so a result left alone can be told from one that was
  // set.
  int16_t result = -7;
  OPEN_(data::STA_FILE, &data::STA, "STATUS", uint8_t{1}, &result);
  EXPECT_EQ(result, -7) << "a created file leaves the result as it was";
  EXPECT_TRUE(data::STA_FILE.isOpen());
  // Closed so that the second call opens the file the first one created, the case in which the
  // result becomes 1.
  data::STA_FILE.close();
  OPEN_(data::STA_FILE, &data::STA, "STATUS", uint8_t{1}, &result);
  EXPECT_EQ(result, 1);
}

TEST_F(OpenFilesTest, AnInvalidModeEndsTheProgramWithCode1AndOpensNothing) {
  g::SingleMulti_ = "X";
  // EXPECT_EXIT matches its pattern against the child's standard error, where the test screen does
  // not appear, so row 25 is printed there at each present.
  term_->onPresent = [](const rt::Screen& s) { std::fprintf(stderr, "row25[%s]\n", rt::clip(s.rowText(25)).c_str()); };
  EXPECT_EXIT(G_OPENFILES(), ::testing::ExitedWithCode(1), "Invalid SingleMulti_ Value: X");
  // The child works in the same directory, so a file it had created would be seen from here.
  EXPECT_FALSE(fs::exists("LOG.DAT"));
}

TEST_F(OpenFilesTest, RunningAProgramHandsTheTerminalOverAndReopensTheFiles) {
  G_OPENFILES();
  {
    // The inner scope closes the stream before the script is run: its text is then written out,
    // and Linux refuses to execute a file that is still open for writing.
    std::ofstream p("TESTPROG.EXE");
    p << "#!/bin/sh\necho ran > marker.txt\n";
  }
  fs::permissions("TESTPROG.EXE", fs::perms::owner_all);
  patternScreen();
  const rt::Screen before = rt::screen();
  keys("");
  G_RUNPROC("TESTPROG.EXE");
  EXPECT_TRUE(fs::exists("marker.txt"));
  EXPECT_EQ(term_->script().suspends(), 1);
  EXPECT_EQ(term_->script().resumes(), 1);
  ASSERT_FALSE(term_->frames.empty());
  // The first frame is the screen left for the other program: all 25 rows blank and the cursor at
  // the start of row 25.
  const rt::Screen& handed = term_->frames.front();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rt::clip(handed.rowText(row)), "") << row;
  EXPECT_EQ(handed.cursorRow(), 25);
  EXPECT_EQ(handed.cursorCol(), 1);
  auto lines = row25Texts();
  const auto expected = progressLines("Opening ");
  // The blank screen handed over puts an empty row 25 among the texts. Without the empty ones, a
  // single full set of progress lines must remain, from the reopening.
  lines.erase(std::remove(lines.begin(), lines.end(), ""), lines.end());
  EXPECT_EQ(lines, expected);
  for (const data::FileEntry& e : data::openingOrder()) EXPECT_TRUE(e.file->isOpen()) << e.displayName;
  EXPECT_EQ(rt::screen().dump(), before.dump());
}

// Exclusive before and after, yet readable in between: that needs G_RUNPROC to close the files
// before the program starts and open them again when it has ended.
TEST_F(OpenFilesTest, TheSiblingProgramCanOpenTheFilesWhileItRuns) {
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sqlite3 tool to stand in";
  G_OPENFILES();  // single-user: exclusive
  ASSERT_FALSE(anotherStationCanRead(data::LOG_FILE));
  {
    std::ofstream p("TESTPROG.EXE");
    // Saves the tool's exit code, which is 0 if it could read LOG.DAT; an exclusive lock still
    // held would make the query fail.
    p << "#!/bin/sh\nsqlite3 LOG.DAT 'SELECT count(*) FROM sqlite_schema' >/dev/null 2>&1\necho $? > rc.txt\n";
  }
  fs::permissions("TESTPROG.EXE", fs::perms::owner_all);
  G_RUNPROC("TESTPROG.EXE");
  std::ifstream in("rc.txt");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "0\n");
  EXPECT_FALSE(anotherStationCanRead(data::LOG_FILE)) << "held exclusively again afterwards";
}

TEST_F(OpenFilesTest, AProgramThatCannotStartIsToldAndTheFilesAreReopened) {
  struct Row {
    const char* id;
    const char* name;
    bool present;
    const char* notice;
  };
  const Row rows[] = {
      {"missing", "NOSUCH.EXE", false, "NOSUCH.EXE was not found in the data directory"},
      {"not executable", "NOEXEC.EXE", true, "NOEXEC.EXE could not be started"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // A new file from ofstream has no execute permission, which makes the second row a program
    // that exists but cannot be started.
    if (r.present) std::ofstream(r.name) << "#!/bin/sh\necho ran > marker.txt\n";
    G_OPENFILES();
    patternScreen();
    const rt::Screen before = rt::screen();
    keys("Space");
    G_RUNPROC(r.name);
    auto lines = row25Texts();
    lines.erase(std::remove(lines.begin(), lines.end(), ""), lines.end());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), rt::clip(rt::centre(r.notice, 80))) << "after the files are reopened";
    // With the notice taken off the end, one full set of progress lines must remain: the files are
    // closed and opened again although nothing ran.
    lines.pop_back();
    EXPECT_EQ(lines, progressLines("Opening "));
    ASSERT_EQ(term_->keysRead(), 1u) << "the notice waits for a key";
    // The screen as it stood when the first key was read. Row 12 carries the pattern again, so the
    // blank screen of the reopening was already gone when the notice came up.
    const rt::Screen& notice = term_->screenAtKey(1);
    EXPECT_EQ(rt::clip(notice.rowText(25)), rt::clip(rt::centre(r.notice, 80)));
    EXPECT_EQ(notice.rowText(12), before.rowText(12)) << "shown over the screen that came back";
    EXPECT_EQ(term_->beeps(), 1);
    EXPECT_EQ(term_->script().extraKeys(), 0);
    EXPECT_EQ(term_->script().suspends(), 0) << "the terminal was never handed over";
    // Would exist if the NOEXEC.EXE script had run after all.
    EXPECT_FALSE(fs::exists("marker.txt"));
    EXPECT_FALSE(fs::exists(shell::ErrorLogName));
    for (const data::FileEntry& e : data::openingOrder()) EXPECT_TRUE(e.file->isOpen()) << e.displayName;
    EXPECT_EQ(rt::screen().dump(), before.dump());
  }
}

TEST_F(OpenFilesTest, AProgramThatRanIsNotTalkedAbout) {
  // However it ended: a failing exit code is the program's own affair.
  {
    std::ofstream p("FAILS.EXE");
    p << "#!/bin/sh\nexit 3\n";
  }
  fs::permissions("FAILS.EXE", fs::perms::owner_all);
  G_OPENFILES();
  keys("");
  // A program that ends with code 3 did start, so the terminal is handed over once and no notice,
  // beep or wait for a key follows.
  G_RUNPROC("FAILS.EXE");
  EXPECT_EQ(term_->keysRead(), 0u);
  EXPECT_EQ(term_->beeps(), 0);
  EXPECT_EQ(term_->script().suspends(), 1);
}

// A restore cut short (its staged set left in the data directory) is settled at start-up as the
// next restore would settle it: finished when its staging was marked ready, else undone; the
// files then open and a message says which. One entry tells the sets apart: the old log has
// none, the staged one has it.
TEST_F(OpenFilesTest, ARestoreCutShortIsSettledAtStartUpAndSaysHow) {
  struct Row {
    const char* id;
    bool ready;
    const char* message;
    int32_t entries;  // in the log afterwards
  };
  const Row rows[] = {
      {"marked ready: finished", true, "An Unfinished Restore Was Finished: The Files Are The Backup's", 1},
      {"not marked: undone", false, "An Unfinished Restore Was Undone: The Files Are As Before It", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    shell::closeDataFiles();
    for (const data::FileEntry& e : data::allFiles()) fs::remove(e.file->layout().fileName);
    G_OPENFILES();
    // The entry is added, the log is copied to LOG.NEW, and the entry is then deleted from
    // LOG.DAT. That leaves 0 entries in the old set and 1 in the set to be staged.
    support::addLogEntry({});
    shell::closeDataFiles();
    // Copied while the file is closed, so that the copy is a complete database.
    fs::copy_file("LOG.DAT", "LOG.NEW", fs::copy_options::overwrite_existing);
    data::LOG_FILE.open();
    // remove() takes the record that was last read, so entry 1 is fetched first.
    data::LOG_FILE.get(int32_t{1});
    data::LOG_FILE.remove();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    data::LOG_FILE.close();
    std::vector<std::string> paths;
    for (const data::FileEntry& e : data::allFiles()) paths.emplace_back(e.file->layout().fileName);
    {
      // The block ends the claim before G_OPENFILES is called. Start-up has to take the files
      // itself to settle the restore, and a claim still held would lead to the refusal tested
      // below.
      rt::SetClaim claim;  // as the restore that was cut short held it
      ASSERT_TRUE(claim.take(paths)) << rt::errorText();
      fs::create_directory(rt::StagedSetDirectory);
      fs::rename("LOG.NEW", fs::path(rt::StagedSetDirectory) / "LOG.DAT");
      // The mark alone decides the outcome: with it the staged log of 1 entry becomes LOG.DAT,
      // without it the old log of 0 entries stays.
      if (r.ready) { ASSERT_TRUE(claim.markStagedReady(std::string(rt::OldSetPrefix) + "cut")) << rt::errorText(); }
    }

    keys("Space");
    G_OPENFILES();
    ASSERT_EQ(term_->keysRead(), 1u) << "the message waits for a key";
    EXPECT_EQ(rt::clip(term_->screenAtKey(1).rowText(25)), rt::clip(rt::centre(r.message, 80)));
    EXPECT_FALSE(fs::exists(rt::StagedSetDirectory));
    for (const data::FileEntry& e : data::openingOrder()) EXPECT_TRUE(e.file->isOpen()) << e.displayName;
    EXPECT_EQ(data::LOG_FILE.records(), r.entries);
    // Neither way may leave anything of the restore's own behind in the data directory.
    for (const fs::directory_entry& e : fs::directory_iterator("."))
      EXPECT_FALSE(e.path().filename().string().starts_with(".restore")) << e.path();
    EXPECT_FALSE(fs::exists(shell::ErrorLogName));
  }
}

// A restore under way elsewhere holds the files: start-up settles nothing, opens nothing and
// ends saying what to run.
TEST_F(OpenFilesTest, ARestoreThatCannotBeSettledEndsTheProgramSayingWhatToRun) {
  G_OPENFILES();
  shell::closeDataFiles();
  fs::create_directory(rt::StagedSetDirectory);
  rt::SetClaim elsewhere;
  // Held by this process until the test ends, so the child that runs G_OPENFILES meets a claim on
  // LOG.DAT.
  ASSERT_TRUE(elsewhere.take({"./LOG.DAT"})) << rt::errorText();
  keys("Space");
  // The (.|\n)* lets the match run over line ends, from the reason to the command named further
  // on.
  EXPECT_EXIT(G_OPENFILES(), ::testing::ExitedWithCode(1),
              "unfinished restore that cannot be settled now \\(File In Use: LOG.DAT\\)(.|\n)*hwdata restore");
  EXPECT_TRUE(fs::exists(rt::StagedSetDirectory));
}

// The data directory's file system as statfs reports it, by its magic: shared mode is refused
// where the locks cannot be trusted, a single station is warned and goes on, a local disk
// changes nothing.
TEST_F(OpenFilesTest, TheDataDirectorysFileSystemDecidesWhetherItsFilesMayBeShared) {
  // Fine opens the files quietly, Warned opens them after one message with one beep, and Refused
  // exits with code 1 before a file is created.
  enum class Outcome { Fine, Warned, Refused };
  struct Row {
    const char* id;
    long magic;
    const char* mode;
    Outcome outcome;
    const char* name;  // as the messages call it
  };
  const Row rows[] = {
      {"ext4 shared", 0xEF53, "M", Outcome::Fine, ""},
      {"tmpfs shared", 0x01021994, "M", Outcome::Fine, ""},
      {"xfs single", 0x58465342, "S", Outcome::Fine, ""},
      {"NFS shared", 0x6969, "M", Outcome::Refused, "NFS"},
      {"NFS single", 0x6969, "S", Outcome::Warned, "NFS"},
      {"SMB shared", 0x517B, "M", Outcome::Refused, "SMB/CIFS"},
      {"CIFS shared", 0xFF534D42, "M", Outcome::Refused, "SMB/CIFS"},
      {"SMB2 single", 0xFE534D42, "S", Outcome::Warned, "SMB/CIFS"},
      {"FUSE shared", 0x65735546, "M", Outcome::Refused, "FUSE"},
      {"FUSE single", 0x65735546, "S", Outcome::Warned, "FUSE"},
      {"9p shared", 0x01021997, "M", Outcome::Refused, "9P"},
  };
  int number = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    shell::closeDataFiles();
    // A directory of its own for each: a single station is warned once for a directory.
    const fs::path own = fs::path("fs") / std::to_string(++number);
    fs::create_directories(own);
    // Makes the row's directory current and goes back at the end of the row, also on continue.
    // Otherwise the next row's relative path would be created inside this one.
    support::InDirectory inOwn(own);
    // Differs from the argument expected below, so a probe that was not called fails the
    // comparison.
    std::string asked = "-";
    // Answers in place of the system, so that each magic number can be tried on an ordinary disk.
    rt::setFileSystemProbe([&, magic = r.magic](const std::string& dir) -> std::optional<long> {
      asked = dir;
      return magic;
    });
    g::SingleMulti_ = r.mode;
    const std::string warning = std::string("Data directory on ") + r.name + ": keep it on a local disk";
    if (r.outcome == Outcome::Refused) {
      // Standard error, which outlives the screen, says why and what to do.
      keys("Space");
      // The message must name the file system and then the three ways out in this order: a local
      // disk, terminal sessions, a database server.
      EXPECT_EXIT(
          G_OPENFILES(), ::testing::ExitedWithCode(1),
          std::string("SUNDRY: the data directory is on ") + r.name +
              ", whose file locks cannot be trusted(.|\n)*local disk(.|\n)*terminal sessions(.|\n)*database server");
      EXPECT_FALSE(fs::exists("LOG.DAT")) << "nothing is opened";
      continue;
    }
    keys("Space");
    term_->frames.clear();
    // The count runs on from row to row, so the difference is what gets compared.
    const int beepsBefore = term_->beeps();
    G_OPENFILES();
    EXPECT_EQ(asked, "") << "the data directory is the current one";
    for (const data::FileEntry& e : data::openingOrder()) EXPECT_TRUE(e.file->isOpen()) << e.displayName;
    const std::vector<std::string> seen = row25Texts();
    const bool warned = std::any_of(seen.begin(), seen.end(),
                                    [&](const std::string& line) { return line.find(warning) != std::string::npos; });
    EXPECT_EQ(warned, r.outcome == Outcome::Warned);
    EXPECT_EQ(term_->beeps() - beepsBefore, r.outcome == Outcome::Warned ? 1 : 0);
    if (r.outcome == Outcome::Warned) {
      // The files are opened again after each sibling program; the warning is not.
      shell::closeDataFiles();
      term_->frames.clear();
      G_OPENFILES();
      const std::vector<std::string> again = row25Texts();
      EXPECT_TRUE(std::none_of(again.begin(), again.end(), [&](const std::string& line) {
        return line.find(warning) != std::string::npos;
      })) << "warned once for the directory";
      EXPECT_EQ(term_->beeps() - beepsBefore, 1);
    }
    // Done while the row's directory is still current, before inOwn goes out of scope.
    shell::closeDataFiles();
  }
  // The last probe refers to a variable of a finished loop pass, so it must not stay installed for
  // later tests.
  rt::setFileSystemProbe(nullptr);
}

// A data set kept in a database is shared through the server: the directory's file system
// does not matter, even for shared mode.
TEST_F(OpenFilesTest, WithADatabaseTheDirectorysFileSystemIsNotAsked) {
  support::ScratchSchema schema;
  if (!schema.ok()) GTEST_SKIP() << "no test server";
  rt::keepDataSetIn("", schema.place());
  bool asked = false;
  rt::setFileSystemProbe([&](const std::string&) -> std::optional<long> {
    asked = true;
    return 0x6969;  // NFS
  });
  // Shared mode with the probe's answer is what the "NFS shared" row above sees refused. Here the
  // opening succeeds because the question is not put.
  g::SingleMulti_ = "M";
  keys("Space");
  G_OPENFILES();
  rt::setFileSystemProbe(nullptr);
  EXPECT_FALSE(asked);
  for (const data::FileEntry& e : data::openingOrder()) EXPECT_TRUE(e.file->isOpen()) << e.displayName;
  // The files are closed while they still belong to the scratch schema. The place is then set
  // back, since it is kept outside the test under a name that later tests use too.
  shell::closeDataFiles();
  rt::keepDataSetInFiles("");
}

// A directory whose file system cannot be asked counts as local: opening its files is what
// reports the fault.
TEST_F(OpenFilesTest, ADirectoryThatCannotBeAskedCountsAsALocalDisk) {
  // Sound is the answer for an unreadable directory and for a real local one alike, so a failed
  // question does not by itself refuse shared mode.
  EXPECT_EQ(rt::directoryFileSystem("no/such/directory").locking, rt::Locking::Sound);
  EXPECT_EQ(rt::directoryFileSystem("").locking, rt::Locking::Sound) << "the scratch directory is on a local disk";
}

}  // namespace
}  // namespace shelltest
