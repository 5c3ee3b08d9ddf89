// Fields without typing: numbering, the exchange between variables and screen (display,
// update), list rows, choices, and the text box's line layout.
#include "runtime/ui/fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/ui/fields_state.h"
#include "tests/runtime/ui/accept_fixture.h"

namespace accept_test {
namespace {

TEST(WrapTextTest, BreaksAfterTheLastBlankThatFits) {
  struct Row {
    const char* id;
    const char* text;
    int width;
    std::vector<std::string> lines;
  };
  // A blank right after a full line stays on that line: "aa bb " is 6 long at width 5. In
  // blanks-run the width is 3, so "a" and two blanks fill the line, a third blank ends it and the
  // fourth starts the next. A last line that is exactly full is followed by an empty one, where
  // the cursor can stand.
  const Row rows[] = {
      {"empty", "", 5, {""}},
      {"short", "abc", 5, {"abc"}},
      {"two-words", "abc def", 5, {"abc ", "def"}},
      {"blank-at-the-edge", "abcd efgh", 5, {"abcd ", "efgh"}},
      {"long-word-cut", "abcdefgh", 5, {"abcde", "fgh"}},
      {"full-last-line-gets-a-place-after-it", "abcde", 5, {"abcde", ""}},
      {"blank-just-after-a-full-line", "aa bb cc dd ee", 5, {"aa bb ", "cc dd ", "ee"}},
      {"blanks-run", "a    b", 3, {"a   ", " b"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const std::string text = row.text;
    const std::vector<rt::WrapLine> lines = rt::wrapText(text, row.width);
    std::vector<std::string> got;
    // Where the next line has to start. Each line is checked against it and then moves it on by
    // its length, so a gap, an overlap or a lost character shows up.
    int next = 0;
    for (const rt::WrapLine& l : lines) {
      EXPECT_EQ(l.start, next) << "lines follow each other without gaps";
      EXPECT_LE(l.length, row.width + 1) << "at most the width and the blank that ends it";
      got.push_back(text.substr(static_cast<size_t>(l.start), static_cast<size_t>(l.length)));
      next = l.start + l.length;
    }
    EXPECT_EQ(next, static_cast<int>(text.size())) << "every character is on a line";
    EXPECT_EQ(got, row.lines);
  }
}

TEST(WrapTextTest, EveryCursorPositionHasALine) {
  const std::string text = "abcde fghij";  // "abcde " "fghij" ""
  const std::vector<rt::WrapLine> lines = rt::wrapText(text, 5);
  // The lines start at 0, 6 and 11 with lengths 6, 5 and 0. Position 11 is the end of the text and
  // belongs to the empty third line, not to the end of the second.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(rt::wrapLineOf(lines, 0), 0);
  EXPECT_EQ(rt::wrapLineOf(lines, 5), 0);  // the blank that ends line 1
  EXPECT_EQ(rt::wrapLineOf(lines, 6), 1);
  EXPECT_EQ(rt::wrapLineOf(lines, 11), 2);  // after the full last line
}

TEST_F(AcceptTest, FieldNumbersCountInputFieldsOnly) {
  rt::Window win(10, 40, 1, 1, WindowColour);
  rt::String<4> a{};
  a.set("x");
  rt::Fields f(win);
  EXPECT_EQ(f.addHidden(1, 1), 1);
  // Display fields take no number, so the entry after this one is 2 and the five fields added
  // count as 3.
  f.addDisplay(2, 1, rt::Picture::text(4), rt::VarRef::of(a));
  EXPECT_EQ(f.addEntry(3, 1, rt::Picture::text(4), rt::VarRef::of(a)), 2);
  f.addDisplay(4, 1, rt::Picture::text(4), rt::VarRef::of(a));
  EXPECT_EQ(f.addList(5, 2, 3, 10), 3);
  EXPECT_EQ(f.count(), 3);
  EXPECT_EQ(f.fieldRow(3), 5);
  EXPECT_EQ(f.fieldCol(3), 2);
  EXPECT_EQ(f.fieldHeight(3), 3);
  EXPECT_EQ(f.currentField(), 1);
  EXPECT_EQ(f.field(), 0) << "nothing completed yet";
}

TEST_F(AcceptTest, DisplayShowsVariablesThroughPicturesAndDisplayFields) {
  rt::Window win(10, 40, 1, 1, WindowColour);
  rt::String<6> name{};
  name.set("Smith");
  rt::Long day{};
  int32_t d = 0;
  ASSERT_TRUE(rt::parseDate("03/07/91", d));
  day.set(d);
  rt::Fields f(win);
  f.addEntry(2, 3, rt::Picture::text(6), rt::VarRef::of(name));
  f.addDisplay(3, 3, rt::Picture::date(), rt::VarRef::of(day), 0x1E);
  EXPECT_EQ(textAt(2, 3, 6), "      ") << "entry fields show their variables on display";
  f.display();
  EXPECT_EQ(textAt(2, 3, 6), "Smith ");
  EXPECT_EQ(textAt(3, 3, 8), "03/07/91");
  EXPECT_EQ(attrAt(3, 3), 0x1E);
  EXPECT_EQ(attrAt(2, 3), WindowColour);
  name.set("Jones");
  // Field 1 is current from the start, so this shows the new name without a full display().
  f.displayCurrent();
  EXPECT_EQ(textAt(2, 3, 6), "Jones ");
}

TEST_F(AcceptTest, UpdateStoresTypedTextAndRestoresARefusedOne) {
  rt::alertKey(key::F3);
  rt::Window win(10, 40, 1, 1, WindowColour);
  rt::Long day{};
  int32_t d = 0;
  ASSERT_TRUE(rt::parseDate("03/07/91", d));
  day.set(d);
  rt::String<4> code{};
  code.set("ab");
  rt::Fields f(win);
  f.addEntry(2, 3, rt::Picture::date(), rt::VarRef::of(day));
  f.addEntry(3, 3, rt::Picture::text(4), rt::VarRef::of(code));
  f.display();
  // F3 is alerted, so the accept ends without completing the field, and the unreadable date is
  // left standing there for refuses() and update() to deal with.
  keys("\"13/45/91\" F3");
  f.accept();
  EXPECT_EQ(textAt(2, 3, 8), "13/45/91");
  EXPECT_TRUE(f.refuses(1)) << "the typed date cannot be read";
  EXPECT_FALSE(f.refuses(2)) << "text is taken as typed";
  EXPECT_EQ(day.get(), d) << "asking stores nothing";
  f.update();
  EXPECT_FALSE(f.refuses(1)) << "once shown again, the stored value reads back";
  EXPECT_EQ(day.get(), d) << "the variable keeps its value";
  EXPECT_EQ(textAt(2, 3, 8), "03/07/91") << "and the field shows it again";
  EXPECT_EQ(code.str(), "ab");
}

TEST_F(AcceptTest, ListRowsClampTheBar) {
  rt::Window win(10, 40, 1, 1, WindowColour);
  rt::Fields f(win);
  const int list = f.addList(2, 2, 5, 10);
  f.setListRow(list, 5);
  EXPECT_EQ(f.listRow(list), 5);
  f.setListRows(list, 2);
  EXPECT_EQ(f.listRow(list), 2) << "the bar moves up when the rows shrink below it";
  f.setListRow(list, 4);
  EXPECT_EQ(f.listRow(list), 2);
  f.setListRows(list, 0);
  EXPECT_EQ(f.listRow(list), 1) << "at least one row";
  // Asking for 9 rows in an area of 5 does not widen the range: the bar still stops at 5, the
  // height given to addList().
  f.setListRows(list, 9);
  f.setListRow(list, 9);
  EXPECT_EQ(f.listRow(list), 5) << "never beyond the table area";
}

TEST_F(AcceptTest, ChoiceFollowsItsVariableAndStoresTheChosenText) {
  rt::Window win(10, 50, 1, 1, WindowColour);
  rt::String<7> dest{};
  dest.set("Disk");
  rt::Fields f(win);
  rt::FieldSpec def;
  def.kind = rt::FieldKind::Choice;
  def.var = rt::VarRef::of(dest);
  def.items = {{"Printer", 3, 26}, {"Screen", 3, 34}, {"Disk", 3, 41}};
  const int n = f.add(def);
  EXPECT_EQ(f.choice(n), 3) << "taken from the variable when added";
  EXPECT_EQ(attrAt(3, 41), rt::HighlightColour);
  EXPECT_EQ(attrAt(3, 26), WindowColour);
  // Home goes to Printer (1) and Right to Screen (2), so the result does not depend on the
  // highlight having started at Disk. Enter stores the item's text in the variable.
  keys("Home Right Enter");
  f.accept();
  EXPECT_EQ(f.choice(n), 2);
  EXPECT_EQ(dest.str(), "Screen");
  // Unlike moving a menu's highlight, a new choice changes its variable and counts as altered.
  EXPECT_TRUE(f.altered());
  // The trailing blank makes the text six characters long like "Screen", so it covers the old last
  // letter.
  f.setItemText(n, 2, "Video ");
  EXPECT_EQ(textAt(3, 34, 6), "Video ");
  dest.set("Printer");
  f.display();
  EXPECT_EQ(f.choice(n), 1);
}

}  // namespace
}  // namespace accept_test
