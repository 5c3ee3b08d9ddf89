// The project pick lists ARCHIVE_PRJ and DELETE_PRJ: their screens cell for cell, the code
// locator, what Enter, Del and Ins do in each, the empty project file, a project another
// station deleted, and the real runs behind them.
#include "browse/project_lists.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "browse/browse_engine.h"
#include "data/files.h"
#include "runtime/base/cp437.h"
#include "runtime/base/errors.h"
#include "runtime/base/values.h"
#include "runtime/term/screen.h"
#include "runtime/ui/help.h"
#include "shell/globals.h"
#include "tests/process/project_run_fixture.h"
#include "tests/support/station.h"

namespace processtest {
namespace {

// Runs the two project lists with scripted keys, mostly with recordRun standing in for the archive
// or delete run. Enter or Del in a list leads to recordRun, which notes the action code, the
// chosen project and the record buffer in calls, and the test compares these after the list has
// returned. The tests of the empty file and of the real runs call ARCHIVE_PRJ and DELETE_PRJ
// themselves and check the log and archive entries instead. Since calls outlives a test, SetUp
// empties it, and loops that expect a certain number of runs empty it again for each case.
struct RunCall {
  int16_t action = 0;
  std::string selected;  // g::SelectedProject when the run was called
  std::string buffer;    // PRJ:CODE in the record buffer
};
// Kept at namespace scope because recordRun takes no arguments and has no other way to reach the
// test.
std::vector<RunCall> calls;
// Copies the values at the moment of the call, so whatever the list does to the globals or the
// buffer afterwards can't alter what is compared.
void recordRun() { calls.push_back({g::ActionCode, g::SelectedProject.str(), data::PRJ.CODE.str()}); }

// Which list a row of a table of cases runs.
enum class List { Archive, Delete };
// Builds the list's table with recordRun as its run, so choosing a project changes no log or
// archive entry.
browse::Table tableOf(List l) {
  return l == List::Archive ? browse::archiveProjectTable(recordRun) : browse::deleteProjectTable(recordRun);
}
const char* nameOf(List l) { return l == List::Archive ? "ARCHIVE_PRJ" : "DELETE_PRJ"; }

class ProjectListsTest : public ProjectRunTest {
 protected:
  // The base fixture has to be set up first; the project file is then created on top of it.
  void SetUp() override {
    ProjectRunTest::SetUp();
    support::createShared(data::PRJ_FILE);
    calls.clear();
  }
  // Description and client are derived from the code: "AB01" gives "Project AB01" and "CLAB", and
  // the one-letter "B" gives "CLB". The buffer is cleared before each record so that nothing
  // carries over from the one before. A failed ASSERT leaves only this helper, not the test that
  // called it.
  void addProjects(const std::vector<std::string>& codes) {
    for (const std::string& code : codes) {
      data::PRJ_FILE.clear();
      data::PRJ.CODE.set(code);
      data::PRJ.DESCRIPTION.set("Project " + code);
      data::PRJ.CLIENT.set("CL" + code.substr(0, 2));
      data::PRJ_FILE.add();
      ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    }
  }
  void run(List l) {
    const browse::Table t = tableOf(l);
    browse::runTable(t);
  }
};

TEST_F(ProjectListsTest, ScreensCellForCell) {
  // Holds just what differs between the two windows; everything else in the loop is checked alike
  // for both.
  struct Row {
    List list;
    int left;  // screen column of window column 1 (both start on screen row 1)
    const char* label;
    const char* hint;
    int hintPaintFrom;
    int shadowFromCol;
  } rows[] = {
      {List::Archive, 17, "Locate project Code :", "SELECT PROJECT THEN ENTER TO ARCHIVE", 6, 3},
      {List::Delete, 16, "Locate Project Code :", "SELECT PROJECT THEN ENTER TO DELETE", 5, 4},
  };
  addProjects({"AA01", "AB01", "B"});
  for (const Row& r : rows) {
    SCOPED_TRACE(nameOf(r.list));
    patternScreen();
    const rt::Screen before = rt::screen();
    // Down moves the bar to the second project, and the screen examined is the one on which the
    // first Esc is read. The two Esc then close the list.
    keys("Down Esc Esc");
    run(r.list);
    const rt::Screen& s = term_->screenAtKey(2);  // the bar on the second project
    // Only columns need shifting: window column 48 is screen column 64 for the archive list and 63
    // for the delete list.
    auto at = [&](int row, int c) { return s.at(row, r.left - 1 + c); };
    auto under = [&](int row, int c) { return before.at(row, r.left - 1 + c); };
    auto textAt = [&](int row, int c, int w) { return text(s, row, r.left - 1 + c, w); };
    const rt::Cell blank{' ', 0x1F};
    // Frame 23 x 48, black on light grey, the separator on row 3 joined to it.
    EXPECT_EQ(at(1, 1), (rt::Cell{rt::glyph::TL1, 0x70}));
    EXPECT_EQ(at(1, 48), (rt::Cell{rt::glyph::TR1, 0x70}));
    EXPECT_EQ(at(23, 1), (rt::Cell{rt::glyph::BL1, 0x70}));
    EXPECT_EQ(at(23, 48), (rt::Cell{rt::glyph::BR1, 0x70}));
    EXPECT_EQ(at(3, 1), (rt::Cell{rt::glyph::LT1, 0x70}));
    EXPECT_EQ(at(3, 48), (rt::Cell{rt::glyph::RT1, 0x70}));
    for (int c = 2; c <= 47; ++c) EXPECT_EQ(at(3, c), (rt::Cell{rt::glyph::H1, 0x70})) << c;
    // Sample rows for the sides: next to the locator, at the top, middle and bottom of the page.
    for (int row : {2, 4, 12, 22}) {
      EXPECT_EQ(at(row, 1), (rt::Cell{rt::glyph::V1, 0x70})) << row;
      EXPECT_EQ(at(row, 48), (rt::Cell{rt::glyph::V1, 0x70})) << row;
    }
    // Title in its gap, yellow on black from column 16 to 33; box tops either side.
    for (int c = 2; c <= 15; ++c) EXPECT_EQ(at(1, c), (rt::Cell{rt::glyph::H1, 0x70})) << c;
    for (int c = 34; c <= 47; ++c) EXPECT_EQ(at(1, c), (rt::Cell{rt::glyph::H1, 0x70})) << c;
    EXPECT_EQ(textAt(1, 16, 18), " PROJECTS ON FILE ");
    for (int c = 16; c <= 33; ++c) EXPECT_EQ(at(1, c).attr, 0x0E) << c;
    // Locator label and field.
    EXPECT_EQ(textAt(2, 11, 21), r.label);
    EXPECT_EQ(at(2, 10), blank);
    EXPECT_EQ(at(2, 32), blank);
    // Rows: code at 3, description at 10, client at 41; the bar on row 5 (44 wide from 3).
    auto pageRow = [](std::string code, std::string description, std::string client) {
      // The widths 7, 31 and 6 put the columns at 3, 10 and 41 and add up to the 44 of the bar, so
      // comparing the whole row also proves that the gaps are blank.
      return rt::leftAlign(code, 7) + rt::leftAlign(description, 31) + rt::leftAlign(client, 6);
    };
    EXPECT_EQ(textAt(4, 3, 44), pageRow("AA01", "Project AA01", "CLAA"));
    EXPECT_EQ(textAt(5, 3, 44), pageRow("AB01", "Project AB01", "CLAB"));
    EXPECT_EQ(textAt(6, 3, 44), pageRow("B", "Project B", "CLB"));
    for (int c = 3; c <= 46; ++c) {
      // The row above the bar is checked over the same columns, so a bar painted one row too high
      // would show.
      EXPECT_EQ(at(4, c).attr, 0x1F) << c;
      EXPECT_EQ(at(5, c).attr, 0x70) << "bar " << c;
    }
    EXPECT_EQ(at(5, 2), blank);
    EXPECT_EQ(at(5, 47), blank);
    // No scroll marks (blank, light cyan on blue): every project is on the page.
    for (int row : {4, 22}) {
      EXPECT_EQ(at(row, 2), (rt::Cell{' ', 0x1B})) << row;
      EXPECT_EQ(at(row, 47), (rt::Cell{' ', 0x1B})) << row;
    }
    // Hint in the bottom line.
    for (int c = 2; c <= 5; ++c) EXPECT_EQ(at(23, c).ch, rt::glyph::H1) << c;
    for (int c = 44; c <= 47; ++c) EXPECT_EQ(at(23, c), (rt::Cell{rt::glyph::H1, 0x70})) << c;
    EXPECT_EQ(textAt(23, 7, static_cast<int>(std::string(r.hint).size())), r.hint);
    for (int c = 1; c <= 48; ++c) {
      // The paint is wider than the text: the archive hint fills columns 7 to 42 but is painted
      // from 6 to 43, and the delete hint fills 7 to 41 but is painted from 5 to 43.
      const bool painted = c >= r.hintPaintFrom && c <= 43;
      EXPECT_EQ(at(23, c).attr, painted ? 0x0E : 0x70) << c;
    }
    // Shadow: columns 49-50 from row 4, row 24 from the given column; the rest shows through.
    for (int row = 4; row <= 24; ++row) {
      EXPECT_EQ(at(row, 49), (rt::Cell{under(row, 49).ch, 0x08})) << row;
      EXPECT_EQ(at(row, 50), (rt::Cell{under(row, 50).ch, 0x08})) << row;
    }
    for (int c = r.shadowFromCol; c <= 48; ++c) EXPECT_EQ(at(24, c), (rt::Cell{under(24, c).ch, 0x08})) << c;
    for (int c = 1; c < r.shadowFromCol; ++c) EXPECT_EQ(at(24, c), under(24, c)) << c;
    for (int row = 1; row <= 3; ++row) {
      EXPECT_EQ(at(row, 49), under(row, 49)) << row;
      EXPECT_EQ(at(row, 50), under(row, 50)) << row;
    }
    EXPECT_EQ(rt::screen().dump(), before.dump()) << "the list closes";
  }
}

TEST_F(ProjectListsTest, TheLocatorFindsCodesWithoutRegardToCase) {
  addProjects({"AA01", "AB01", "AB02", "AC01", "BA01"});
  // "ab" must stop at AB01, the first of the two codes that begin with it. If letter case counted,
  // it would sort after all five codes. No Esc is needed, because the list closes after the run.
  keys("\"ab\" Enter");
  run(List::Delete);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].selected, "AB01");
}

TEST_F(ProjectListsTest, EnterAndDelHandTheProjectToTheRunThenTheListReturns) {
  struct Row {
    const char* id;
    List list;
    const char* keys;
    size_t runs;
    int16_t action;
    const char* message;  // the form message afterwards
    int beeps;
  } rows[] = {
      {"archive enter", List::Archive, "Down Enter Esc", 1, g::action::Change, "", 0},
      {"archive ctrl-enter", List::Archive, "Down Ctrl-Enter Esc", 1, g::action::Change, "", 0},
      {"archive del refused", List::Archive, "Down Del Esc Esc", 0, 0, "You may not delete records!", 1},
      {"archive ins refused", List::Archive, "Down Ins Esc Esc", 0, 0, "You may not add records!", 1},
      {"delete enter", List::Delete, "Down Enter Esc", 1, g::action::Change, "", 0},
      {"delete del does what enter does", List::Delete, "Down Del Esc", 1, g::action::Delete, "", 0},
      {"delete ins refused", List::Delete, "Down Ins Esc Esc", 0, 0, "You may not add records!", 1},
      {"archive copy key refused", List::Archive, "Down Ctrl-C Esc Esc", 0, 0, "You may not add records!", 1},
      {"delete repeat key refused", List::Delete, "Down Ctrl-M Esc Esc", 0, 0, "You may not add records!", 1},
      {"delete ctrl-enter", List::Delete, "Down Ctrl-Enter Esc", 1, g::action::Change, "", 0},
  };
  addProjects({"AA01", "AB01", "B"});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    calls.clear();
    g::FormMessage.set("");
    // A value that no project has, so the blanking on entry can be seen in the rows where nothing
    // is run.
    g::SelectedProject.set("OLD");
    keys(r.keys);
    run(r.list);
    // ASSERT, because calls[0] is read below and must exist.
    ASSERT_EQ(calls.size(), r.runs);
    if (r.runs == 1) {
      EXPECT_EQ(calls[0].action, r.action);
      EXPECT_EQ(calls[0].selected, "AB01");
      EXPECT_EQ(calls[0].buffer, "AB01");
      EXPECT_EQ(g::SelectedProject.str(), "AB01") << "kept after the list returns";
      // "Down Enter Esc" has three keys and only two may be read; the unread Esc proves that the
      // list closed by itself once the run was over.
      EXPECT_EQ(term_->keysRead(), keyCount(r.keys) - 1) << "the list returned after the run";
    } else {
      EXPECT_EQ(g::SelectedProject.str(), "") << "blanked on entry";
      EXPECT_EQ(term_->script().extraKeys(), 0);
    }
    // The message is stored with centring blanks; aligning it left and clipping it leaves the bare
    // text to compare.
    EXPECT_EQ(rt::clip(rt::leftAlign(g::FormMessage.view(), 30)), r.message);
    EXPECT_EQ(term_->beeps(), r.beeps);
  }
}

TEST_F(ProjectListsTest, AnEmptyProjectFileShowsTheNoticeAndDeletesNothing) {
  // Puts two log entries on file but no project record, so a run started by mistake would have
  // something to archive or delete.
  addProject("AB", 2);
  for (List l : {List::Archive, List::Delete}) {
    SCOPED_TRACE(nameOf(l));
    keys("Enter");
    // The real procedures are called here, so the entry counts below would show any run that took
    // place.
    l == List::Archive ? ARCHIVE_PRJ() : DELETE_PRJ();
    // ASSERT, because the next line needs the screen kept when that key was read.
    ASSERT_EQ(term_->keysRead(), 1u);
    EXPECT_NE(text(term_->screenAtKey(1), 25).find("No Records Available!"), std::string::npos);
    EXPECT_EQ(term_->script().extraKeys(), 0) << "the list returned by itself";
    EXPECT_EQ(logEntries().size(), 2u);
    EXPECT_TRUE(archiveEntries().empty());
  }
}

TEST_F(ProjectListsTest, AProjectAnotherStationDeletedIsNotRun) {
  addProjects({"AA01", "AB01", "B"});
  for (auto [l, key] : {std::pair{List::Archive, "Enter"}, {List::Delete, "Enter"}, {List::Delete, "Del"}}) {
    SCOPED_TRACE(std::string(nameOf(l)) + " " + key);
    calls.clear();
    // Down is key 1 and the key under test is key 2. Key 3, Enter, dismisses the notice, and key
    // 4, Esc, leaves the list, so the notice is looked for at key 3 and the rebuilt page at key 4.
    keys(std::string("Down ") + key + " Enter Esc");
    // Runs after the page with AB01 has been painted and just before the key that chooses it, so
    // the list acts on a row whose record has gone.
    alsoBeforeKey(2, [] {
      // The other station has a record buffer of its own, so reading AB01 here leaves the list's
      // buffer alone.
      support::Station<data::ProjectRecord> other(data::PRJ_FILE);
      other.record.CODE.set("AB01");
      other.file().get(data::PRJ_PRJ_KEY);
      other.file().remove();
    });
    run(l);
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(text(term_->screenAtKey(3), 25).find("Record was Deleted!"), std::string::npos);
    // Screen row 5 is the second row of the page, where AB01 stood; the code starts in window
    // column 3, which is screen column 19 or 18.
    EXPECT_EQ(text(term_->screenAtKey(4), 5, l == List::Archive ? 19 : 18, 4), "B   ") << "the first page again";
    // Put back for the next round, which deletes it again.
    addProjects({"AB01"});
  }
}

TEST_F(ProjectListsTest, TheListsRunTheRealRunsOnTheChosenProject) {
  // AB is also the beginning of ABC, so a run that matched only the start of a code would take the
  // entry "abc 1" as well.
  addProjects({"AB", "ABC", "ZZ"});
  addEntries({{.project = "AB", .job = "ab 1"},
              {.project = "ABC", .job = "abc 1"},
              {.project = "AB", .job = "ab 2"},
              {.project = "ZZ", .job = "zz 1"}});
  keys("\"AB\" Enter Esc");
  ARCHIVE_PRJ();
  // The three keys are A, B and Enter; the Esc stays unread.
  EXPECT_EQ(term_->keysRead(), 3u) << "back to the caller after the run";
  EXPECT_EQ(archiveEntries().size(), 2u);
  EXPECT_EQ(logEntries().size(), 2u);

  // Ctrl-PgDn goes to the last project, ZZ, and Del runs the deletion on it. Of the two entries
  // left in the log, "zz 1" goes and "abc 1" stays.
  keys("Ctrl-PgDn Del Esc");
  DELETE_PRJ();
  EXPECT_EQ(term_->keysRead(), 2u);
  const auto log = logEntries();
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(log.count("abc 1"), 1u);
  EXPECT_EQ(archiveEntries().size(), 2u) << "deleting leaves the archive";

  // The projects themselves stay.
  support::Station<data::ProjectRecord> other(data::PRJ_FILE);
  // AB, ABC and ZZ: both runs work on entries and leave the project records in place.
  EXPECT_EQ(other.file().records(), 3);
}

TEST_F(ProjectListsTest, F1ShowsEachListsHelp) {
  // copy_file throws when the target already exists, so this stands outside the loop and needs a
  // working directory without a LOG.HLP.
  std::filesystem::copy_file(std::filesystem::path(SUNDRY_SOURCE_DIR) / "help" / "LOG.HLP", "LOG.HLP");
  rt::setHelpFile("LOG.HLP");
  addProjects({"AA01"});
  for (auto [list, name] : {std::pair{List::Archive, "ARCH_PRJ"}, {List::Delete, "DELT_PRJ"}}) {
    SCOPED_TRACE(name);
    std::vector<std::string> lines;
    // The expected line is read from the help file itself, so the help text can be edited without
    // touching this test.
    ASSERT_TRUE(rt::readHelp(name, lines));
    ASSERT_FALSE(lines.empty());
    keys("F1 Space Esc Esc");
    run(list);
    bool shown = false;
    // Every frame is searched, so the check does not depend on which key the help window was
    // showing at.
    for (const rt::Screen& frame : term_->frames)
      for (int r = 1; r <= 25 && !shown; ++r) shown = frame.rowText(r).find(lines.front()) != std::string::npos;
    EXPECT_TRUE(shown) << "no frame showed: " << lines.front();
    // Reading the help and leaving the list must not start a run.
    EXPECT_TRUE(calls.empty());
  }
}

}  // namespace
}  // namespace processtest
