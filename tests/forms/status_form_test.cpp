// The status form "EDIT STATUS": the window as drawn, the duplicate test on the code (letter
// case counts, the record itself not counted, repeated on a select-all pass), and the same
// code added by another station between the test and the save.
#include "forms/status_form.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "runtime/base/errors.h"
#include "runtime/term/screen.h"
#include "shell/globals.h"
#include "tests/browse/status_fixture.h"
#include "tests/support/vfs_shim.h"

namespace statustest {
namespace {

TEST_F(StatusTest, FormDrawsItsWindowCellForCell) {
  const int32_t hold = addCodes({"ACTIVE", "HOLD"})[1];
  patternScreen();
  const rt::Screen before = rt::screen();
  data::STA_FILE.get(hold);
  keys("Ctrl-Esc");
  g::ActionCode = g::action::Change;
  STATUS_FORM();
  const rt::Screen& s = term_->screenAtKey(1);
  auto at = [&s](int r, int c) { return s.at(formRow(r), formCol(c)); };

  EXPECT_EQ(at(1, 1).ch, rt::glyph::TL1);
  EXPECT_EQ(at(1, 1).attr, 0x70);
  EXPECT_EQ(at(7, 36).ch, rt::glyph::BR1);
  EXPECT_EQ(at(3, 1).ch, rt::glyph::LT1);
  EXPECT_EQ(at(3, 36).ch, rt::glyph::RT1);
  EXPECT_EQ(text(s, formRow(1), formCol(13), 13), " EDIT STATUS ");
  for (int c = 13; c <= 25; ++c) EXPECT_EQ(at(1, c).attr, 0x0E) << c;
  EXPECT_EQ(at(1, 12).ch, rt::glyph::H1);
  EXPECT_EQ(at(1, 26).ch, rt::glyph::H1);
  EXPECT_EQ(text(s, formRow(2), formCol(4), 30), rt::centre("Record will be Changed", 30));
  EXPECT_EQ(at(2, 4).attr, 0x1F);
  EXPECT_EQ(text(s, formRow(5), formCol(12), 15), "Status:HOLD    ");
  EXPECT_EQ(at(5, 19).attr, 0x70) << "the field being edited";
  EXPECT_EQ(s.cursorRow(), formRow(5));
  EXPECT_EQ(s.cursorCol(), formCol(19));

  using Cells = std::vector<std::pair<int, int>>;
  for (const auto& [r, c] : Cells{{3, 37}, {8, 38}, {8, 4}, {5, 38}}) {
    SCOPED_TRACE(testing::Message() << "shadow at " << r << "," << c);
    EXPECT_EQ(at(r, c).attr, 0x08);
    EXPECT_EQ(at(r, c).ch, before.at(formRow(r), formCol(c)).ch);
  }
  for (const auto& [r, c] : Cells{{1, 37}, {2, 38}, {8, 1}, {8, 3}}) {
    SCOPED_TRACE(testing::Message() << "free corner at " << r << "," << c);
    EXPECT_EQ(at(r, c), before.at(formRow(r), formCol(c)));
  }
  for (int r = 1; r <= rt::Screen::Rows; ++r) {
    for (int c = 1; c <= rt::Screen::Cols; ++c) ASSERT_EQ(rt::screen().at(r, c), before.at(r, c)) << r << "," << c;
  }
}

TEST_F(StatusTest, FormRefusesACodeThatAnotherRecordHas) {
  struct Case {
    const char* id;
    int16_t action;
    const char* keys;
    bool refused;                   // "Creates Duplicate Entry!" with a beep, the form open
    std::vector<std::string> file;  // codes on file afterwards
  };
  const std::vector<std::string> start = {"CLOSED", "HOLD"};
  const Case cases[] = {
      {"an add of a code on file", g::action::Add, "\"HOLD\" Enter Ctrl-Esc Ctrl-Esc", true, start},
      {"an add differing in letter case", g::action::Add, "\"hold\" Enter", false, {"CLOSED", "HOLD", "hold"}},
      {"a change to another record's code", g::action::Change, "\"CLOSED\" Enter Ctrl-Esc Ctrl-Esc", true, start},
      {"a change with Ctrl-Enter runs the test too", g::action::Change, "\"CLOSED\" Ctrl-Enter Ctrl-Esc Ctrl-Esc", true,
       start},
      {"a change that keeps its own code", g::action::Change, "Enter", false, start},
      {"a change with Ctrl-Enter keeping its code", g::action::Change, "Ctrl-Enter", false, start},
      {"a change to a new code", g::action::Change, "\"ONHOLD\" Enter", false, {"CLOSED", "ONHOLD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    const int32_t hold = addCodes({"CLOSED", "HOLD"})[1];
    if (c.action == g::action::Change) {
      data::STA_FILE.get(hold);
    } else {
      data::STA_FILE.get(int32_t{0});  // as the table does for an add
    }
    keys(c.keys);
    g::ActionCode = c.action;
    STATUS_FORM();

    const rt::Screen& afterEnter = term_->screenAtKey(c.refused ? keyCount(c.keys) - 1 : 1);
    if (c.refused) {
      EXPECT_EQ(formMessage(afterEnter), "Creates Duplicate Entry!");
      EXPECT_EQ(afterEnter.cursorRow(), formRow(5)) << "the cursor stays on the code";
      EXPECT_EQ(term_->beeps(), 1);
      EXPECT_EQ(g::ActionCode, c.action) << "left without saving";
    } else {
      EXPECT_EQ(term_->beeps(), 0);
      EXPECT_EQ(g::ActionCode, g::action::None);
    }
    EXPECT_EQ(codesOnFile(), c.file);
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0);
  }
}

// Another station adds the same code after this form's duplicate test and before its add:
// the file's unique key refuses the add, the form shows the error and stays open, and the
// code is on file once.
TEST_F(StatusTest, FormShowsTheDuplicateKeyWhenAnotherStationAddedTheCodeMeanwhile) {
  addCodes({"CLOSED"});
  support::VfsShim shim;
  shim.watchNextMainDb();
  data::STA_FILE.close();
  data::STA_FILE.share();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  data::STA_FILE.get(int32_t{0});

  const std::string typed = "\"NEW\"";
  bool added = false;
  keys(typed + " Enter Ctrl-Esc Ctrl-Esc");
  alsoBeforeKey(keyCount(typed) + 1, [&] {
    // Read lock 1 is the duplicate test's; the add takes the next one.
    shim.atReadLock(2, [&added] {
      Station<data::StatusRecord> other(data::STA_FILE);
      other.record.STATUS.set("NEW");
      other.file().add();
      added = rt::errorCode() == 0;
    });
  });
  g::ActionCode = g::action::Add;
  STATUS_FORM();

  EXPECT_TRUE(added) << "the other station's add ran between the test and the save";
  const rt::Screen& refused = term_->screenAtKey(keyCount(typed) + 2);
  EXPECT_EQ(formMessage(refused), "Creates Duplicate Key") << "the file's refusal, not the field's";
  EXPECT_EQ(refused.cursorRow(), formRow(5));
  EXPECT_EQ(g::ActionCode, g::action::Add);
  EXPECT_EQ(codesOnFile(), (std::vector<std::string>{"CLOSED", "NEW"}));
  EXPECT_EQ(term_->script().pending(), 0u);
}

}  // namespace
}  // namespace statustest
