// The status table "STATUS" with the real status form: the window as drawn, the locator on a
// key where letter case counts, lookup mode (Enter picks, F10 and the adding and deleting
// keys work with the table staying open) and the empty file opening the add form.
#include "browse/lu_status.h"

#include <gtest/gtest.h>

#include "forms/status_form.h"
#include "runtime/base/errors.h"
#include "runtime/term/screen.h"
#include "runtime/ui/help.h"
#include "shell/globals.h"
#include "tests/browse/status_fixture.h"

namespace statustest {
namespace {

// Drives LU_STATUS with scripted keys and checks it in three places: the screen, the shared
// globals and STATUS.DAT. The keys are queued before each call, since the procedure reads them
// until it closes. Screens come from two sources: screenAtKey(n) is the screen as the nth key is
// read, with the bar painted, while runObserved keeps each pass without the bar but with its row
// number. g::ActionCode is set before each call and, in lookup mode, tells afterwards whether a
// code was picked. Tests whose cases change the file rebuild the fixture between cases.
TEST_F(StatusTest, TableDrawsItsWindowCellForCell) {
  addCodes({"ACTIVE", "CLOSED", "HOLD", "INACTIVE", "LEAD", "ONHOLD", "PROSPECT", "SLEEPING", "VIP"});
  patternScreen();
  // The snapshot has to be taken after the pattern is drawn and before the table opens; the
  // shadow, free-corner and closing checks all compare with it.
  const rt::Screen before = rt::screen();
  keys("\"H\" Ctrl-Esc");
  runObserved(LU_STATUS);
  const rt::Screen& s = term_->screenAtKey(1);
  // Window coordinates: at(1, 1) is screen row 8, column 41.
  auto at = [&s](int r, int c) { return s.at(tableRow(r), tableCol(c)); };

  EXPECT_EQ(at(1, 1).ch, rt::glyph::TL1);
  EXPECT_EQ(at(1, 1).attr, 0x70);
  EXPECT_EQ(at(1, 20).ch, rt::glyph::TR1);
  EXPECT_EQ(at(13, 1).ch, rt::glyph::BL1);
  EXPECT_EQ(at(13, 20).ch, rt::glyph::BR1);
  EXPECT_EQ(at(3, 1).ch, rt::glyph::LT1) << "separators join the frame";
  EXPECT_EQ(at(11, 20).ch, rt::glyph::RT1);
  // The title: lines to column 6 and from 15, columns 7 to 15 yellow on black.
  EXPECT_EQ(at(1, 6).ch, rt::glyph::H1);
  EXPECT_EQ(at(1, 6).attr, 0x70);
  EXPECT_EQ(text(s, tableRow(1), tableCol(7), 8), " STATUS ");
  // The title text is 8 wide and ends in column 14, but 9 columns are painted, so column 15 is a
  // frame line in the title's colours.
  for (int c = 7; c <= 15; ++c) EXPECT_EQ(at(1, c).attr, 0x0E) << c;
  EXPECT_EQ(at(1, 15).ch, rt::glyph::H1);
  EXPECT_EQ(at(1, 16).attr, 0x70);

  EXPECT_EQ(text(s, tableRow(2), tableCol(3), 6), "Code :");
  EXPECT_EQ(at(2, 10).attr, 0x1E) << "the locator's first position";
  EXPECT_EQ(at(2, 11).attr, 0x1F);
  // Nine codes are on file and the page holds seven, so SLEEPING and VIP stay below it; they are
  // the reason for the down arrows checked further on.
  const char* shown[] = {"ACTIVE", "CLOSED", "HOLD", "INACTIVE", "LEAD", "ONHOLD", "PROSPECT"};
  for (int r = 1; r <= 7; ++r) EXPECT_EQ(tableCode(s, r), shown[r - 1]) << r;
  // The bar is 10 wide: the 8 columns of the code, 7 to 14, and one blank on either side.
  for (int c = 6; c <= 15; ++c) EXPECT_EQ(at(4, c).attr, 0x70) << "bar at " << c;
  EXPECT_EQ(at(4, 16).attr, 0x1F);
  EXPECT_EQ(at(5, 6).attr, 0x1F);
  // Marks: more codes below, none above.
  EXPECT_EQ(at(4, 2).ch, ' ');
  EXPECT_EQ(at(10, 2).ch, rt::glyph::DownArrow);
  EXPECT_EQ(at(10, 19).ch, rt::glyph::DownArrow);
  EXPECT_EQ(at(10, 19).attr, 0x1B);

  EXPECT_EQ(text(s, tableRow(12), tableCol(3), 16), "INS=Add F10=Edit");
  for (int c = 2; c <= 19; ++c) EXPECT_EQ(at(12, c).attr, 0x0C) << c;
  EXPECT_EQ(at(12, 1).attr, 0x70);

  using Cells = std::vector<std::pair<int, int>>;
  // A shadow cell keeps the character beneath and changes only its attribute, which can be seen
  // only because the screen was patterned first.
  for (const auto& [r, c] : Cells{{3, 21}, {14, 22}, {14, 4}, {9, 22}}) {
    SCOPED_TRACE(testing::Message() << "shadow at " << r << "," << c);
    EXPECT_EQ(at(r, c).attr, 0x08);
    EXPECT_EQ(at(r, c).ch, before.at(tableRow(r), tableCol(c)).ch);
  }
  // The shadow is set off from the window, so these cells near its corners must be untouched in
  // both character and attribute.
  for (const auto& [r, c] : Cells{{1, 21}, {2, 22}, {14, 1}, {14, 3}}) {
    SCOPED_TRACE(testing::Message() << "free corner at " << r << "," << c);
    EXPECT_EQ(at(r, c), before.at(tableRow(r), tableCol(c)));
  }

  // Typed text keeps the painted first position.
  const rt::Screen& typed = passes_.back().screen;
  EXPECT_EQ(typed.at(tableRow(2), tableCol(10)).ch, 'H');
  EXPECT_EQ(typed.at(tableRow(2), tableCol(10)).attr, 0x1E);
  EXPECT_EQ(selectedCode(), "HOLD");

  // ASSERT ends the test at the first differing cell; a window left open would otherwise report a
  // failure for every cell it covers.
  for (int r = 1; r <= rt::Screen::Rows; ++r) {
    for (int c = 1; c <= rt::Screen::Cols; ++c) ASSERT_EQ(rt::screen().at(r, c), before.at(r, c)) << r << "," << c;
  }
}

// The codes go in unsorted, and the key puts them in the order ACTIVE, CLOSED, HOLD, PROSPECT,
// active, zeta. The locator selects the first code not below the typed text: "ho" sorts after
// "active" and so lands on zeta, while "Z" sorts after PROSPECT and lands on active. Text beyond
// the last code stays on the last one.
TEST_F(StatusTest, LocatorFindsCodesWithLetterCaseCounting) {
  addCodes({"active", "HOLD", "ACTIVE", "zeta", "PROSPECT", "CLOSED"});
  struct Case {
    const char* id;
    const char* typed;
    const char* found;
  };
  const Case cases[] = {
      {"upper case finds upper case", "AC", "ACTIVE"},
      {"lower case does not find upper case", "ho", "zeta"},
      {"lower case finds lower case", "ab", "active"},
      {"capitals sort before small letters", "Z", "active"},
      {"a whole code", "HOLD", "HOLD"},
      {"past every code: the last", "zz", "zeta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    keys(std::string("\"") + c.typed + "\" Ctrl-Esc");
    // Set again for each case, so that no run depends on what the previous one left there.
    g::ActionCode = g::action::None;
    runObserved(LU_STATUS);
    const rt::Screen& s = passes_.back().screen;
    EXPECT_EQ(selectedCode(), c.found);
    // The field must still hold the text as typed, in its own letter case, and not the code that
    // was found.
    EXPECT_EQ(rt::clip(text(s, tableRow(2), tableCol(10), 8)), c.typed);
  }
}

TEST_F(StatusTest, LookupModePicksWithEnterAndKeepsTheTableOpenForTheOtherKeys) {
  struct Case {
    const char* id;
    const char* keys;
    int16_t action;                 // on return
    const char* picked;             // data::STA afterwards when the action code is 0
    std::vector<std::string> file;  // codes on file afterwards
  };
  const std::vector<std::string> start = {"ACTIVE", "CLOSED", "HOLD", "PROSPECT"};
  // Each script starts with the bar on HOLD. In the add and change cases the first Enter after the
  // text saves the form and the last one picks in the table. With the repeat key, R1 and R2 are
  // saved, Ctrl-Esc leaves the third form with the bar on R2, and Up then Enter picks R1.
  const Case cases[] = {
      {"Enter picks the selected code", "Down Enter", 0, "PROSPECT", start},
      {"Esc leaves without a pick", "Down Esc", 4, nullptr, start},
      {"Ctrl-Esc leaves without a pick", "Ctrl-Esc", 4, nullptr, start},
      {"F10 changes the code and the table stays on it",
       "F10 \"ONHOLD\" Enter Enter",
       0,
       "ONHOLD",
       {"ACTIVE", "CLOSED", "ONHOLD", "PROSPECT"}},
      {"Ins adds and the new code can be picked",
       "Ins \"NEW\" Enter Enter",
       0,
       "NEW",
       {"ACTIVE", "CLOSED", "HOLD", "NEW", "PROSPECT"}},
      {"Del deletes and the table stays open", "Del Enter Ctrl-Esc", 4, nullptr, {"ACTIVE", "CLOSED", "PROSPECT"}},
      {"the copy key adds from the selected code",
       "Ctrl-C End \"2\" Enter Enter",
       0,
       "HOLD2",
       {"ACTIVE", "CLOSED", "HOLD", "HOLD2", "PROSPECT"}},
      {"the repeat key adds until a form is left",
       "Ctrl-M \"R1\" Enter \"R2\" Enter Ctrl-Esc Up Enter",
       0,
       "R1",
       {"ACTIVE", "CLOSED", "HOLD", "PROSPECT", "R1", "R2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Cases add, change and delete codes, so each one after the first gets a new fixture; gtest
    // itself does the first SetUp and the last TearDown. The test compares addresses, so c must
    // stay a reference into the array.
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    addCodes({"ACTIVE", "CLOSED", "HOLD", "PROSPECT"});
    // As the client form calls it: the client's status read by its key, then action 4.
    data::STA.STATUS.set("HOLD");
    data::STA_FILE.get(data::STA_K1);
    ASSERT_EQ(rt::errorCode(), 0);
    keys(c.keys);
    g::ActionCode = g::action::Show;
    // Called without the pass observer, so passes_ stays empty here and the checks below use the
    // screens kept at each key.
    LU_STATUS();

    const rt::Screen& first = term_->screenAtKey(1);
    EXPECT_EQ(tableCode(first, barRow(first)), "HOLD") << "opens on the client's status";
    EXPECT_EQ(g::ActionCode, c.action);
    // Cases that leave without a pick have no expected code, and the record buffer is not checked
    // for them.
    if (c.picked != nullptr) { EXPECT_EQ(data::STA.STATUS.str(), c.picked); }
    EXPECT_EQ(codesOnFile(), c.file);
    // No key left over and none asked for beyond the script: together they pin down the exact key
    // that closed the table.
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0) << "the table left when the script said so";
  }
}

TEST_F(StatusTest, AnEmptyFileOpensTheAddForm) {
  struct Case {
    const char* id;
    const char* keys;
    std::vector<std::string> file;
  };
  // In the first case a single Ctrl-Esc must end both form and table. In the second the table
  // stays after the code is saved and needs a Ctrl-Esc of its own.
  const Case cases[] = {
      {"leaving the form leaves the table", "Ctrl-Esc", {}},
      {"a code added is shown", "\"FIRST\" Enter Ctrl-Esc", {"FIRST"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    keys(c.keys);
    g::ActionCode = g::action::None;
    LU_STATUS();
    // The form is already up when the first key is read, so it opened without any key being
    // pressed.
    EXPECT_TRUE(formOpen(term_->screenAtKey(1)));
    EXPECT_EQ(formMessage(term_->screenAtKey(1)), "Record will be Added");
    EXPECT_EQ(codesOnFile(), c.file);
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0);
    if (!c.file.empty()) { EXPECT_EQ(tableCode(term_->last(), 1), "FIRST"); }
  }
}

}  // namespace
}  // namespace statustest

namespace statustest {
namespace {

// F1 on each screen shows the help window that screen names.
TEST_F(StatusTest, F1ShowsTheHelpOfEachScreen) {
  // This is the help file in the source tree, so changing the first line of either topic there
  // means changing the expected text below.
  rt::setHelpFile(std::string(SUNDRY_SOURCE_DIR) + "/help/LOG.HLP");
  struct Case {
    const char* id;
    void (*procedure)();
    const char* firstLine;
  };
  const Case cases[] = {
      {"the status table", LU_STATUS, "STATUS - the client status codes."},
      {"the status form", STATUS_FORM, "EDIT STATUS - one client status code."},
  };
  addCodes({"ACTIVE"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // F1 opens the help, Esc closes it and Ctrl-Esc leaves the screen, so the help window is on
    // the screen read at key 2.
    keys("F1 Esc Ctrl-Esc");
    // The form needs an action and a cleared record to start from; the table gets the same
    // preparation so that both can share the loop.
    g::ActionCode = g::action::Add;
    data::STA_FILE.clear();
    c.procedure();
    EXPECT_NE(term_->screenAtKey(2).dump().find(c.firstLine), std::string::npos) << term_->screenAtKey(2).dump();
  }
}

}  // namespace
}  // namespace statustest
