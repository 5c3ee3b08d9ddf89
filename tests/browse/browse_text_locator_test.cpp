// A table of this test's own settings over PROJECTS.DAT by code: the text locator, switched
// off commands, a process called in place of the form, and a hot key.
#include <gtest/gtest.h>

#include "runtime/base/errors.h"
#include "shell/globals.h"
#include "tests/browse/browse_fixture.h"

namespace browsetest {
namespace {

// What recordProcess saw on its latest call. The tests read these after runTable returns, and
// since they outlive a test, the counts have to be set back to zero before each expectation.
int processCalls = 0;
int16_t processAction = 0;
std::string processCode;
void recordProcess() {
  ++processCalls;
  processAction = g::ActionCode;
  processCode = data::PRJ.CODE.str();
}

int hotKeyCalls = 0;
// Both hot keys of the last test share this handler, so the counter tells only how many calls were
// made. The reaction depends on which field is current when the key arrives.
browse::Reaction countHotKey(browse::Run& run) {
  ++hotKeyCalls;
  return run.field() == browse::Run::TableField ? browse::Reaction::NextPass : browse::Reaction::Leave;
}

// Even record numbers get the mark, so on a page that starts at record 1 the marked and unmarked
// rows alternate.
std::string mark(int32_t recordNumber) { return recordNumber % 2 == 0 ? "*" : ""; }

class ProjectTableTest : public BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    data::PRJ_FILE.create();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    // The codes are added in ascending order, so record numbers run with the key: AA01 is 1, AB01
    // is 2, CB01 is 8. The mark test relies on this. Eight records also overfill the five-row
    // page, so a search can move it.
    for (const char* code : {"AA01", "AB01", "AB02", "AC01", "BA01", "BB01", "CA01", "CB01"}) {
      data::PRJ_FILE.clear();
      data::PRJ.CODE.set(code);
      data::PRJ.DESCRIPTION.set(std::string("Project ") + code);
      data::PRJ.CLIENT.set("C1");
      data::PRJ_FILE.add();
      ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    }
    processCalls = 0;
    hotKeyCalls = 0;
    processCode.clear();
  }

  // Area positions count from the window's corner at row 2, column 10: area row 4 is screen row 5
  // and area column 3 is screen column 12.
  static browse::Table projects() {
    browse::Table t;
    t.file = &data::PRJ_FILE;
    t.key = data::PRJ_PRJ_KEY;
    t.layout.rows = 12;
    t.layout.cols = 50;
    t.layout.row = 2;
    t.layout.col = 10;
    t.pageSize = 5;
    t.areaRow = 4;
    t.areaCol = 3;
    t.areaWidth = 44;
    t.markColLeft = 2;
    t.markColRight = 47;
    t.hiddenRow = 8;
    t.hiddenCol = 48;
    t.columns = {{3, rt::Picture::text(6), rt::VarRef::of(data::PRJ.CODE), 0},
                 {10, rt::Picture::text(30), rt::VarRef::of(data::PRJ.DESCRIPTION), 0}};
    t.locator = {browse::LocatorKind::Text, 6, 2, 33, rt::VarRef::of(data::PRJ.CODE)};
    // Both are off by default for the refusal and empty-file tests; a test that needs Del has to
    // turn canDelete back on.
    t.canAdd = false;
    t.canDelete = false;
    return t;
  }

  // List row 1 is screen row 5, hence 4 + row.
  std::string rowCode(const Pass& p, int row) const { return rt::clip(text(p.screen, 4 + row, 12, 6)); }
};

// The row shows how the page is built round the match. BA01 and BB01 have two records before them
// and land on row 3; AB01 has only AA01 before it and stays on row 2. Past the last code the bar
// goes to CB01, on row 5 of the full last page.
TEST_F(ProjectTableTest, TextLocatorLandsOnTheFirstCodeAtOrAfterTheText) {
  struct Case {
    const char* id;
    const char* keys;
    std::string code;  // under the bar
    int row;
  } cases[] = {
      {"two-letters", "\"AB\"", "AB01", 2},  {"lower-case-finds-upper", "\"ab0\"", "AB01", 2},
      {"between-codes", "\"B\"", "BA01", 3}, {"exact", "\"BB01\"", "BB01", 3},
      {"past-the-end", "\"ZZ\"", "CB01", 5}, {"seventh-character-ignored", "\"CA01XYZ\"", "CB01", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    keys(c.keys);
    runTable(projects());
    const Pass& p = lastPass();
    EXPECT_EQ(p.selected, c.row);
    EXPECT_EQ(rowCode(p, p.selected), c.code) << rt::dumpScreen(p.screen);
  }
}

// One Backspace takes one character off the text locator and finds the shorter text.
TEST_F(ProjectTableTest, OneBackspaceInTheTextLocatorFindsTheShorterText) {
  // The shorter text can match an earlier record than the longer one did: AB02 cut to AB0 goes
  // back to AB01, and an empty locator goes back to the first record.
  struct Case {
    const char* id;
    const char* keys;
    const char* locator;
    std::string code;  // under the bar
  } cases[] = {
      {"one-off", "\"BB\" Backspace", "B", "BA01"},
      {"one-off-of-four", "\"AB02\" Backspace", "AB0", "AB01"},
      {"back-to-empty", "\"C\" Backspace", "", "AA01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    keys(c.keys);
    runTable(projects());
    const Pass& p = lastPass();
    EXPECT_EQ(p.locator, c.locator);
    EXPECT_EQ(rowCode(p, p.selected), c.code) << rt::dumpScreen(p.screen);
  }
}

TEST_F(ProjectTableTest, LocatorTextIsClippedIntoTheKeyField) {
  keys("\"CA01XY\"");
  runTable(projects());
  EXPECT_EQ(lastPass().locator, "CA01XY");
  EXPECT_EQ(rowCode(lastPass(), lastPass().selected), "CB01") << "CA01XY sorts after CA01";
}

TEST_F(ProjectTableTest, SwitchedOffCommandsBeepAndSetTheFormMessage) {
  struct Case {
    const char* id;
    const char* key;
    const char* message;
  } cases[] = {
      {"ins", "Ins", "You may not add records!"},
      {"copy", "Ctrl-C", "You may not add records!"},
      {"repeat", "Ctrl-M", "You may not add records!"},
      {"del", "Del", "You may not delete records!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Three cases expect the same text, so a message left by the case before would otherwise pass
    // for this one.
    g::FormMessage.set("");
    keys(c.key);
    runTable(projects());
    EXPECT_EQ(rt::clip(rt::leftAlign(g::FormMessage.view(), 30)), c.message);
    EXPECT_EQ(term_->script().beeps(), 1);
    EXPECT_EQ(lastPass().rows.size(), 5u) << "the page is as it was";
  }
}

TEST_F(ProjectTableTest, EmptyFileWithAddingOffShowsTheNoticeAndReturns) {
  // SetUp has already added eight records, so the file is closed, removed and created again to get
  // an empty one.
  data::PRJ_FILE.close();
  std::filesystem::remove("PROJECTS.DAT");
  data::PRJ_FILE.create();
  keys("Enter");
  runTable(projects());
  ASSERT_FALSE(term_->screens().empty());
  EXPECT_NE(text(term_->screens()[0], 25).find("No Records Available!"), std::string::npos);
  EXPECT_EQ(term_->script().extraKeys(), 0);
}

TEST_F(ProjectTableTest, ProcessInPlaceOfTheFormRunsOnEnterThenTheTableReturns) {
  browse::Table t = projects();
  t.process = recordProcess;
  // Without this the Del case would be refused before reaching the process.
  t.canDelete = true;
  struct Case {
    const char* id;
    const char* keys;
    int16_t action;
  } cases[] = {{"enter", "Down Enter", g::action::Change}, {"del", "Down Del", g::action::Delete}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Each case expects exactly one call, so the count starts again here.
    processCalls = 0;
    keys(c.keys);
    runTable(t);
    EXPECT_EQ(processCalls, 1);
    EXPECT_EQ(processAction, c.action);
    EXPECT_EQ(processCode, "AB01");
    EXPECT_EQ(term_->script().extraKeys(), 0) << "returned at once";
  }
}

TEST_F(ProjectTableTest, HotKeysAndComputedColumn) {
  browse::Table t = projects();
  // Window column 45 is screen column 54, which the checks below write as 12 + 42.
  t.computed = {45, 1, mark, 0x1C};
  t.hotKeys = {{rt::key::ctrl('T'), countHotKey, false}, {rt::key::ctrl('D'), countHotKey, true}};
  // Typing AB puts the bar on AB01, record 2 on screen row 6, so the marked cell is under the bar
  // before the last colour check.
  keys("\"AB\" Ctrl-T Ctrl-D");
  runTable(t);
  EXPECT_EQ(hotKeyCalls, 2);
  const Pass& p = passes_.at(1);
  EXPECT_EQ(text(p.screen, 5, 12 + 42, 1), " ") << "record 1 has no mark";
  EXPECT_EQ(text(p.screen, 6, 12 + 42, 1), "*") << "record 2 has one";
  EXPECT_EQ(p.screen.at(6, 54).attr, 0x1C);
  EXPECT_EQ(passes_.back().screen.at(6, 54).attr, 0x1C) << "kept after the bar has been there";
  EXPECT_EQ(passes_.back().locator, "") << "the hot key after the locator blanked it";
}

}  // namespace
}  // namespace browsetest
