// The log-entry form on LOG.DAT: leaving, editing keys, the prompts, actions 1 to 4 and
// their results, and the window as drawn.
#include "forms/ed_view.h"

#include <gtest/gtest.h>

#include "runtime/base/errors.h"
#include "runtime/base/values.h"
#include "runtime/term/screen.h"
#include "runtime/ui/fields.h"
#include "runtime/ui/picture.h"
#include "shell/globals.h"
#include "tests/forms/form_fixture.h"

namespace formtest {
namespace {

// The window opens at screen row 6, column 9: window row r is screen row 5 + r.
constexpr int Top = 6, Left = 9;
// Window coordinates count from 1, so the first row and column give Top and Left themselves:
// screenRow(1) is 6, and screenCol(64), the right edge of the frame, is 72.
constexpr int screenRow(int r) { return Top - 1 + r; }
constexpr int screenCol(int c) { return Left - 1 + c; }

// Runs the form from scripted keys on a log file with two entries. The tests read the outcome from
// the action code, the recorded screens, the beep count and the stored records.
class EdViewTest : public FormTest {
 protected:
  // Also called by fresh(), so both entry numbers are taken anew each time. The last argument of
  // addEntry is the hours in hundredths: 100 is 1.00.
  void SetUp() override {
    FormTest::SetUp();
    first_ = addEntry("PRJ1", "CLI1", "ORIGINAL WORK", 100);
    second_ = addEntry("PRJ2", "CLI2", "OTHER WORK", 200);
  }

  // The message line of a screen, without its centring blanks.
  static std::string message(const rt::Screen& s) {
    const std::string line = rt::clip(text(s, screenRow(2), screenCol(18), 30));
    const size_t start = line.find_first_not_of(' ');
    return start == std::string::npos ? "" : line.substr(start);
  }
  static bool asksLoseChanges(const rt::Screen& s) { return text(s, 14, 31, 16) == " Lose Changes ? "; }
  // Counts the recorded screens that show the question, not the times it was raised: a key ignored
  // while it stands adds another screen.
  int loseChangesScreens() const {
    int n = 0;
    for (const rt::Screen& s : term_->screens()) n += asksLoseChanges(s) ? 1 : 0;
    return n;
  }
  // Each row of a table starts on fresh files, so one row's save cannot change the next.
  void fresh(bool firstRow) {
    // The framework has already run SetUp for the first row. Later rows tear the old files down
    // before they create new ones, which also renews first_ and second_.
    if (firstRow) return;
    TearDown();
    SetUp();
  }
  // Runs the form on entry `n` with `action`, as the browse table calls it.
  void runOn(int32_t n, int16_t action, std::string_view script) {
    // The record must be in the buffers and the script loaded before ED_VIEW starts. ActionCode
    // goes in as the wanted action and comes back as 0 once the operator has saved or confirmed;
    // after leaving or a failed write it still holds the action.
    readEntry(n);
    keys(script);
    g::ActionCode = action;
    ED_VIEW();
  }
  // Looks the entry up by number among all entries. A missing one fails the test but returns an
  // empty record, so the caller's remaining checks still run.
  data::LogRecord stored(int32_t n) {
    for (const auto& [number, record] : entries()) {
      if (number == n) return record;
    }
    ADD_FAILURE() << "no entry " << n;
    return {};
  }

  int32_t first_ = 0, second_ = 0;
};

std::string str(const rt::String<6>& s) { return s.str(); }

TEST_F(EdViewTest, DrawsItsWindowAndRestoresTheScreen) {
  // Puts a pattern beneath the window, so that a cell the form fails to restore, or a shadow that
  // changes characters, shows up. The copy is taken before the form draws.
  patternScreen();
  const rt::Screen before = rt::screen();
  runOn(first_, g::action::Change, "Ctrl-Esc");
  const rt::Screen& s = term_->screenAtKey(1);

  EXPECT_EQ(s.at(screenRow(1), screenCol(1)).ch, rt::glyph::TL1);
  EXPECT_EQ(s.at(screenRow(1), screenCol(1)).attr, 0x70);
  EXPECT_EQ(s.at(screenRow(15), screenCol(64)).ch, rt::glyph::BR1);
  EXPECT_EQ(s.at(screenRow(3), screenCol(1)).ch, rt::glyph::LT1) << "separator joins the frame";
  EXPECT_EQ(s.at(screenRow(3), screenCol(64)).ch, rt::glyph::RT1);
  EXPECT_EQ(text(s, screenRow(1), screenCol(23), 21), " EDIT LOG ENTRY DATA ");
  for (int c = 23; c <= 43; ++c) EXPECT_EQ(s.at(screenRow(1), screenCol(c)).attr, 0x0E) << c;
  EXPECT_EQ(s.at(screenRow(1), screenCol(44)).ch, rt::glyph::H1);

  EXPECT_EQ(text(s, screenRow(2), screenCol(18), 30), rt::centre("Record will be Changed", 30));
  EXPECT_EQ(s.at(screenRow(2), screenCol(18)).attr, 0x1F);
  EXPECT_EQ(text(s, screenRow(5), screenCol(4), 14), "Project:PRJ1  ");
  EXPECT_EQ(text(s, screenRow(9), screenCol(4), 21), "Job    :ORIGINAL WORK");
  EXPECT_EQ(text(s, screenRow(10), screenCol(15), 16), "('N' To Reprint)");
  EXPECT_EQ(text(s, screenRow(12), screenCol(4), 8), "Total  :");
  EXPECT_EQ(text(s, screenRow(14), screenCol(27), 13), "Enter To Save");

  // Shadow two columns wide from row 4 and one row deep from column 5; the corners it
  // leaves free show the screen beneath unchanged.
  using Cells = std::vector<std::pair<int, int>>;
  for (const auto& [r, c] : Cells{{4, 65}, {16, 66}, {16, 5}, {10, 66}}) {
    SCOPED_TRACE(testing::Message() << "shadow at " << r << "," << c);
    EXPECT_EQ(s.at(screenRow(r), screenCol(c)).attr, 0x08);
    EXPECT_EQ(s.at(screenRow(r), screenCol(c)).ch, before.at(screenRow(r), screenCol(c)).ch);
  }
  for (const auto& [r, c] : Cells{{1, 65}, {3, 66}, {16, 1}, {16, 4}}) {
    SCOPED_TRACE(testing::Message() << "free corner at " << r << "," << c);
    EXPECT_EQ(s.at(screenRow(r), screenCol(c)), before.at(screenRow(r), screenCol(c)));
  }

  // The live screen after the form has returned must equal the copy in every cell. The assertion
  // stops at the first difference instead of reporting up to a whole screen of them.
  for (int r = 1; r <= rt::Screen::Rows; ++r) {
    for (int c = 1; c <= rt::Screen::Cols; ++c) { ASSERT_EQ(rt::screen().at(r, c), before.at(r, c)) << r << "," << c; }
  }
}

TEST_F(EdViewTest, LeavingWithNothingTypedReturnsAtOnce) {
  struct Row {
    const char* id;
    int16_t action;
    const char* script;
  };
  // The fourth script walks the fields: Enter to the second, Tab to the third, Up to the second,
  // Esc to the first, and the last Esc leaves.
  const Row rows[] = {
      {"Ctrl-Esc on a change", g::action::Change, "Ctrl-Esc"},
      {"F2 on a change", g::action::Change, "F2"},
      {"Esc out of the first data field", g::action::Change, "Esc"},
      {"moving about without typing", g::action::Change, "Enter Tab Up Esc Esc"},
      {"Ctrl-Esc on an add", g::action::Add, "Ctrl-Esc"},
      {"Esc on an add", g::action::Add, "Esc"},
  };
  const auto before = entries();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // True only for the first row, found by comparing addresses. This needs r to be a reference
    // into the array; the address of a copy would never match.
    fresh(&r == rows);
    runOn(first_, r.action, r.script);
    EXPECT_EQ(g::ActionCode, r.action);
    EXPECT_EQ(loseChangesScreens(), 0);
    // No key left over and none asked for beyond the script: the two checks together pin the exit
    // to exactly the last key.
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0) << "the form left on the script's last key";
    EXPECT_EQ(term_->beeps(), 0);
    EXPECT_TRUE(g::FormMessage.blank());
    EXPECT_EQ(entries().size(), before.size());
    EXPECT_EQ(str(stored(first_).PROJECT), "PRJ1");
  }
}

TEST_F(EdViewTest, LeavingAfterTypingAsksLoseChanges) {
  struct Row {
    const char* id;
    const char* script;
    int16_t action;       // after the form
    const char* project;  // stored afterwards
    int asked;            // screens with the question
  };
  // In the row with the ignored Esc the question is on screen at three keys, Esc, Esc and
  // Ctrl-Esc, hence 3. In the row that goes on editing, x only closes the question, as the project
  // is stored as ZZ; then eight Enters pass the fields and the ninth confirms the save prompt.
  const Row rows[] = {
      {"Ctrl-Esc, then Ctrl-Esc loses them", "\"ZZ\" Ctrl-Esc Ctrl-Esc", 2, "PRJ1", 1},
      {"F2, then F2 loses them", "\"ZZ\" F2 F2", 2, "PRJ1", 1},
      {"Esc out of the first field asks too", "\"ZZ\" Esc Ctrl-Esc", 2, "PRJ1", 1},
      {"Esc in the question is ignored", "\"ZZ\" Ctrl-Esc Esc Esc Ctrl-Esc", 2, "PRJ1", 3},
      {"Ctrl-Enter saves and leaves", "\"ZZ\" Ctrl-Esc Ctrl-Enter", 0, "ZZ", 1},
      {"F10 saves and leaves", "\"ZZ\" F2 F10", 0, "ZZ", 1},
      {"another key goes on editing", "\"ZZ\" Ctrl-Esc \"x\" Enter Enter Enter Enter Enter Enter Enter Enter Enter", 0,
       "ZZ", 1},
      {"going on, then leaving asks again", "\"ZZ\" Ctrl-Esc \"x\" Ctrl-Esc Ctrl-Esc", 2, "PRJ1", 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    fresh(&r == rows);
    runOn(first_, g::action::Change, r.script);
    EXPECT_EQ(g::ActionCode, r.action);
    EXPECT_EQ(loseChangesScreens(), r.asked);
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0);
    EXPECT_EQ(str(stored(first_).PROJECT), r.project);
    EXPECT_TRUE(g::FormMessage.blank());
    if (r.action == 0) { EXPECT_EQ(data::LOG_FILE.pointer(), first_); }
  }
}

TEST_F(EdViewTest, EditingKeysAndTheSavePrompt) {
  struct Row {
    const char* id;
    const char* script;
    const char* project;
    int64_t hours;
    int beeps;
  };
  // Hours are stored in hundredths, so 12.50 becomes 1250, and 100 means they were left alone.
  // Three Enters lead from the project to the hours and eight to the save prompt. In the last row
  // the minus is refused with one beep and the remaining 2.50 gives 250.
  const Row rows[] = {
      {"Ctrl-Enter from a data field", "Enter Enter Enter \"12.50\" Ctrl-Enter", "PRJ1", 1250, 0},
      {"F10 from a data field", "Enter Enter Enter \"12.50\" F10", "PRJ1", 1250, 0},
      {"Enter through to the save prompt", "Enter Enter Enter \"12.50\" Enter Enter Enter Enter Enter Enter", "PRJ1",
       1250, 0},
      {"Ctrl-Enter on the save prompt", "Enter Enter Enter Enter Enter Enter Enter Enter Ctrl-Enter", "PRJ1", 100, 0},
      {"F10 on the save prompt", "Enter Enter Enter Enter Enter Enter Enter Enter F10", "PRJ1", 100, 0},
      {"a letter on the save prompt beeps", "Enter Enter Enter Enter Enter Enter Enter Enter \"x\" Enter", "PRJ1", 100,
       1},
      {"Tab moves to the next field", "Tab Tab Tab \"12.50\" F10", "PRJ1", 1250, 0},
      {"Up on the first data field", "Up \"XY\" F10", "XY", 100, 0},
      {"Shift-Tab on the first data field", "Shift-Tab \"XY\" F10", "XY", 100, 0},
      {"Up from the second data field", "Tab Up \"XY\" F10", "XY", 100, 0},
      {"Shift-Tab from the second data field", "Enter Shift-Tab \"XY\" F10", "XY", 100, 0},
      {"Esc backs up one field", "Enter Enter Esc Esc \"XY\" F10", "XY", 100, 0},
      {"a minus sign in the hours beeps and is not typed", "Enter Enter Enter \"-2.50\" F10", "PRJ1", 250, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    fresh(&r == rows);
    runOn(first_, g::action::Change, r.script);
    EXPECT_EQ(g::ActionCode, 0);
    EXPECT_EQ(term_->beeps(), r.beeps);
    EXPECT_EQ(loseChangesScreens(), 0);
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0);
    EXPECT_EQ(data::LOG_FILE.pointer(), first_);
    EXPECT_TRUE(g::FormMessage.blank());
    const data::LogRecord saved = stored(first_);
    EXPECT_EQ(str(saved.PROJECT), r.project);
    EXPECT_EQ(saved.HOURS.get(), r.hours);
    // The untouched job text and the unchanged entry count show that the form rewrote this entry,
    // without disturbing that field or adding a new entry.
    EXPECT_EQ(saved.JOB.str(), "ORIGINAL WORK");
    EXPECT_EQ(entries().size(), 2u);
  }
}

TEST_F(EdViewTest, ARefusedTextStopsTheSaveOrTheTabInItsField) {
  // Each row types a text the date or the hours picture cannot read, then asks to save or
  // moves on with Tab: the form beeps and keeps the cursor in that field, with the text still
  // there to be typed over, so the correction is what gets written (never the old value,
  // put back without a word).
  struct Row {
    const char* id;
    const char* script;
    const char* date;  // stored afterwards
    int64_t hours;
  };
  // Each script has one refused text and so one beep; 13/45/26 has neither a valid month nor a
  // valid day. In the last row the save is asked for from the Lose Changes question, and the
  // refusal leads back to the date field.
  const Row rows[] = {
      {"Ctrl-Enter on a bad date", "Enter Enter \"13/45/26\" Ctrl-Enter \"01/02/25\" Ctrl-Enter", "01/02/25", 100},
      {"F10 on a bad date", "Enter Enter \"13/45/26\" F10 \"01/02/25\" F10", "01/02/25", 100},
      {"Tab on a bad date", "Enter Enter \"13/45/26\" Tab \"01/02/25\" F10", "01/02/25", 100},
      {"F10 on hours too wide", "Enter Enter Enter \"999.9\" F10 \" 4.50\" F10", nullptr, 450},
      {"saving from Lose Changes", "Enter Enter \"13/45/26\" Ctrl-Esc Ctrl-Enter \"01/02/25\" F10", "01/02/25", 100},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    fresh(&r == rows);
    const int32_t before = stored(first_).DATE.get();
    runOn(first_, g::action::Change, r.script);
    EXPECT_EQ(g::ActionCode, 0);
    EXPECT_EQ(term_->beeps(), 1);
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0) << "the form left on the script's last key";
    const data::LogRecord saved = stored(first_);
    int32_t day = before;
    if (r.date != nullptr) { ASSERT_TRUE(rt::parseDate(r.date, day)); }
    EXPECT_EQ(saved.DATE.get(), day);
    EXPECT_EQ(saved.HOURS.get(), r.hours);
  }
}

TEST_F(EdViewTest, UpFromTheSavePromptLandsOnTheTotal) {
  // Eight Enters reach the save prompt and Up steps back to the total, where 9.99 is stored as
  // 999.
  runOn(first_, g::action::Change, "Enter Enter Enter Enter Enter Enter Enter Enter Up \"9.99\" F10");
  EXPECT_EQ(stored(first_).TOTAL.get(), 999);
  // Keys 1 to 8 are the Enters and key 9 is Up, so the screen at key 10 shows where the cursor
  // waited before the first digit was typed. Window row 12 is the total's.
  const rt::Screen& onTotal = term_->screenAtKey(10);
  EXPECT_EQ(onTotal.cursorRow(), screenRow(12));
}

TEST_F(EdViewTest, ALetterOnTheSavePromptKeepsTheCursorThere) {
  runOn(first_, g::action::Change, "Enter Enter Enter Enter Enter Enter Enter Enter \"x\" \"y\" Ctrl-Esc");
  EXPECT_EQ(term_->beeps(), 2);
  EXPECT_EQ(g::ActionCode, g::action::Change);
  // Key 11 is Ctrl-Esc, after eight Enters and two letters, so this screen shows the prompt as
  // both beeps left it.
  const rt::Screen& s = term_->screenAtKey(11);
  EXPECT_EQ(s.at(screenRow(14), screenCol(27)).attr, rt::HighlightColour) << "prompt still lit";
  EXPECT_EQ(loseChangesScreens(), 0) << "nothing was typed over";
}

TEST_F(EdViewTest, ShowAndDeleteGoStraightToTheDeletePrompt) {
  struct Row {
    const char* id;
    int16_t action;
    const char* script;
    int16_t after;
    bool deleted;
    int beeps;
  };
  // Action 4 shows and action 3 deletes. A confirming key sets the action code to 0 for both, so
  // the entry count is what tells a delete from a show. AB beeps twice because each letter is
  // refused at the prompt.
  const Row rows[] = {
      {"show: Enter confirms", 4, "Enter", 0, false, 0},
      {"show: Ctrl-Enter confirms", 4, "Ctrl-Enter", 0, false, 0},
      {"show: Ctrl-Esc keeps the action", 4, "Ctrl-Esc", 4, false, 0},
      {"show: a letter beeps and stays", 4, "\"x\" Enter", 0, false, 1},
      {"show: Esc leaves as Ctrl-Esc does", 4, "Esc", 4, false, 0},
      {"show: typing reaches no field", 4, "\"AB\" Ctrl-Esc", 4, false, 2},
      {"show: Up does not confirm", 4, "Up Ctrl-Esc", 4, false, 1},
      {"delete: Enter deletes", 3, "Enter", 0, true, 0},
      {"delete: Ctrl-Enter deletes", 3, "Ctrl-Enter", 0, true, 0},
      {"delete: F10 deletes", 3, "F10", 0, true, 0},
      {"delete: a letter only beeps", 3, "\"x\" Ctrl-Esc", 3, false, 1},
      {"delete: a letter, then Enter", 3, "\"x\" Enter", 0, true, 1},
      {"delete: Esc leaves without deleting", 3, "Esc", 3, false, 0},
      {"delete: Ctrl-Esc does not delete", 3, "Ctrl-Esc", 3, false, 0},
      {"delete: Shift-Tab does not delete", 3, "Shift-Tab Ctrl-Esc", 3, false, 1},
      {"delete: Up does not delete", 3, "Up Ctrl-Esc", 3, false, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    fresh(&r == rows);
    runOn(first_, r.action, r.script);
    EXPECT_EQ(g::ActionCode, r.after);
    EXPECT_EQ(term_->beeps(), r.beeps);
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0);
    EXPECT_EQ(loseChangesScreens(), 0);
    const rt::Screen& s = term_->screenAtKey(1);
    EXPECT_EQ(message(s), r.action == 3 ? "Press Enter to Delete" : "Press <Enter> to Continue");
    EXPECT_FALSE(s.cursorVisible()) << "the cursor is on the delete prompt, not in a field";
    const auto after = entries();
    // Asserted before back() is used. The second entry is the last in the list whether or not the
    // first was deleted.
    ASSERT_EQ(after.size(), r.deleted ? 1u : 2u);
    EXPECT_EQ(after.back().first, second_) << "the other entry stays";
    if (!r.deleted) { EXPECT_EQ(str(stored(first_).PROJECT), "PRJ1"); }
  }
}

TEST_F(EdViewTest, AddWritesANewEntryAndPointsAtIt) {
  // The add starts from a cleared record, so this test does its own preparation: runOn would read
  // an existing entry into the buffers.
  data::LOG_FILE.clear();
  g::ActionCode = g::action::Add;
  keys(
      "\"NEWP\" Enter \"CLI9\" Enter \"03/04/25\" Enter \"7.25\" Enter \"Some work\" Enter \"N\" "
      "Enter \"45.00\" Enter \"326.25\" Enter Enter");
  ED_VIEW();
  EXPECT_EQ(g::ActionCode, 0);
  EXPECT_EQ(term_->script().pending(), 0u);
  EXPECT_EQ(message(term_->screenAtKey(1)), "Record will be Added");
  const auto all = entries();
  ASSERT_EQ(all.size(), 3u);
  // The add must leave the file pointing at the new entry, which is how its number is found here.
  const int32_t added = data::LOG_FILE.pointer();
  EXPECT_NE(added, first_);
  EXPECT_NE(added, second_);
  const data::LogRecord r = stored(added);
  int32_t day = 0;
  ASSERT_TRUE(rt::parseDate("03/04/25", day));
  EXPECT_EQ(str(r.PROJECT), "NEWP");
  EXPECT_EQ(str(r.CLIENT), "CLI9");
  EXPECT_EQ(r.DATE.get(), day);
  EXPECT_EQ(r.HOURS.get(), 725);
  EXPECT_EQ(r.JOB.str(), "Some work");
  EXPECT_EQ(r.STATUS.str(), "N");
  EXPECT_EQ(r.RATE.get(), 4500);
  EXPECT_EQ(r.TOTAL.get(), 32625);
  EXPECT_TRUE(g::FormMessage.blank());
}

TEST_F(EdViewTest, AFailedWriteKeepsTheFormOpenAndTheActionCode) {
  // The file goes away under the form: the save cannot hold it. The failure is reported,
  // nothing is taken as written, and the operator can still leave (losing the changes).
  keysWithStation(
      "Enter Enter Enter \"12.50\"", [] { data::LOG_FILE.close(); }, "F10 \"x\" Ctrl-Esc Ctrl-Esc");
  // The script types 12.50 and then closes the file, so F10 cannot write the entry. Its last two
  // keys raise the Lose Changes question and answer it.
  readEntry(first_);
  g::ActionCode = g::action::Change;
  ED_VIEW();
  EXPECT_EQ(g::ActionCode, g::action::Change);
  EXPECT_TRUE(errorLogExists());
  // The log must consist of whole 70-byte records; a remainder would mean that one was cut short.
  EXPECT_EQ(std::filesystem::file_size(dir_ / "ERROR.LOG") % 70, 0u);
  EXPECT_EQ(loseChangesScreens(), 1) << "the changes were not written";
  EXPECT_EQ(term_->script().pending(), 0u);
  EXPECT_EQ(term_->script().extraKeys(), 0);
  // The script closed the file, so it is opened again before the entry can be read back. The
  // stored 100 shows that the typed 1250 never reached it.
  data::LOG_FILE.share();
  EXPECT_EQ(stored(first_).HOURS.get(), 100);
}

}  // namespace
}  // namespace formtest
