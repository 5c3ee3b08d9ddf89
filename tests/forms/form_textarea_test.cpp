// The form engine with a text area among its fields (a data field with boxRows): typing wraps
// at blanks inside the box, Enter ends the area and goes on to the next field, what was typed
// is stored as it stands, and typing there counts as a change when the operator leaves.
#include <gtest/gtest.h>

#include "data/files.h"
#include "forms/form_engine.h"
#include "runtime/term/screen.h"
#include "shell/globals.h"
#include "tests/forms/form_fixture.h"

namespace formtest {
namespace {

// Window at screen row 5, column 10: the project at window row 3, column 4, the job as an
// area of 3 rows by 20 columns from row 5, column 4, the save prompt at row 9.
forms::FormSettings areaForm() {
  forms::FormSettings f;
  f.window.rows = 12;
  f.window.cols = 40;
  f.window.row = 5;
  f.window.col = 10;
  f.window.items = {rt::box(1, 1, 11, 38, 0x70)};
  f.file = &data::LOG_FILE;
  f.messageLine = {2, 4};
  f.firstField = {2, 36};
  forms::FormDataField area;
  area.row = 5;
  area.col = 4;
  area.var = rt::VarRef::of(data::LOG.JOB);
  area.boxRows = 3;
  area.boxCols = 20;
  f.dataFields = {forms::entryField(3, 4, rt::Picture::text(6), rt::VarRef::of(data::LOG.PROJECT)), area};
  f.savePrompt = forms::FormPrompt{9, 4, "Enter To Save"};
  f.lastField = {9, 30};
  f.deletePrompt = {9, 30};
  return f;
}

constexpr int row(int r) { return 4 + r; }
constexpr int col(int c) { return 9 + c; }

TEST_F(FormTest, ATextAreaWrapsItsTextAndStoresItAsTyped) {
  const int32_t n = addEntry("PRJ1", "CLI1", "");
  readEntry(n);
  const forms::FormSettings settings = areaForm();
  const std::string typed = "Pulled new  cable to the front offices today";
  keys("Enter \"" + typed + "\" Enter Enter");
  g::ActionCode = g::action::Change;
  forms::runForm(settings);

  const size_t k = keyCount("Enter \"" + typed + "\"");
  // A full line followed by a blank keeps the blank past its edge; a longer one breaks at
  // its last blank.
  const rt::Screen& s = term_->screenAtKey(k + 1);
  EXPECT_EQ(text(s, row(5), col(4), 20), "Pulled new  cable to");
  EXPECT_EQ(text(s, row(6), col(4), 20), "the front offices   ");
  EXPECT_EQ(text(s, row(7), col(4), 20), "today               ");
  EXPECT_EQ(text(s, row(8), col(4), 1), " ") << "nothing outside the area";
  EXPECT_EQ(s.cursorRow(), row(7));
  EXPECT_EQ(s.cursorCol(), col(9));
  EXPECT_EQ(term_->screenAtKey(k + 2).at(row(9), col(4)).attr, 0x70)
      << "Enter ended the area: the save prompt is current";
  EXPECT_EQ(g::ActionCode, g::action::None);
  for (const auto& [number, record] : entries()) {
    if (number == n) { EXPECT_EQ(record.JOB.str(), typed); }
  }
}

TEST_F(FormTest, TypingInATextAreaCountsAsAChange) {
  const int32_t n = addEntry("PRJ1", "CLI1", "old job");
  readEntry(n);
  const forms::FormSettings settings = areaForm();
  keys("Enter End \" more\" Ctrl-Esc Ctrl-Esc");
  g::ActionCode = g::action::Change;
  forms::runForm(settings);
  EXPECT_EQ(text(term_->screenAtKey(keyCount("Enter End \" more\"") + 2), 14, 31, 16), " Lose Changes ? ");
  EXPECT_EQ(g::ActionCode, g::action::Change);
  for (const auto& [number, record] : entries()) {
    if (number == n) { EXPECT_EQ(record.JOB.str(), "old job"); }
  }
}

}  // namespace
}  // namespace formtest
