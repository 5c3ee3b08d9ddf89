// Typing in an entry field: replace on the first key, moving, deleting, insert and
// overwrite, characters the picture refuses, and conversion through the picture when the
// field completes.
#include "tests/runtime/ui/accept_fixture.h"

namespace accept_test {
namespace {

// One editing run on a six-character field: the value it starts with, the keys, and what must be
// stored.
struct TextCase {
  const char* id;
  const char* start;   // the variable before
  const char* script;  // ends with the key that completes the field
  const char* stored;  // the variable after
  int beeps;
};

// The first key decides the mode. A character typed straight away replaces the old value, while a
// move or Del keeps it for editing. Left at the start moves nothing but still counts, so "abcd"
// becomes "xbcd", not "x". Ins alone is no move and toggles on each press. In full-field-beeps, e
// and f fill positions 5 and 6, and g is dropped with one beep.
TEST_F(AcceptTest, EntryEditingKeys) {
  const TextCase rows[] = {
      {"first-key-replaces", "abcd", "\"x\" Enter", "x", 0},
      {"enter-keeps", "abcd", "Enter", "abcd", 0},
      {"move-then-overwrite", "abcd", "Right \"x\" Enter", "axcd", 0},
      {"left-at-start-still-counts-as-a-move", "abcd", "Left \"x\" Enter", "xbcd", 0},
      {"end-then-append", "abcd", "End \"ef\" Enter", "abcdef", 0},
      {"full-field-beeps", "abcd", "End \"efg\" Enter", "abcdef", 1},
      {"backspace", "abcd", "End Backspace Enter", "abc", 0},
      {"backspace-in-the-middle", "abcd", "Right Right Backspace Enter", "acd", 0},
      {"del", "abcd", "Home Del Enter", "bcd", 0},
      {"del-then-type", "abcd", "Del \"z\" Enter", "zcd", 0},
      {"insert", "abcd", "Ins Right \"x\" Enter", "axbcd", 0},
      {"insert-first-key-still-replaces", "abcd", "Ins \"x\" Enter", "x", 0},
      {"insert-into-full-field-beeps", "abcdef", "Ins Right \"x\" Enter", "abcdef", 1},
      {"insert-then-overwrite-again", "abcd", "Ins Ins Right \"x\" Enter", "axcd", 0},
      {"typing-continues-after-replace", "abcd", "\"xyz\" Home \"Q\" Enter", "Qyz", 0},
      {"tab-completes", "abcd", "\"x\" Tab", "x", 0},
      {"down-completes", "abcd", "\"x\" Down", "x", 0},
      {"blank-replaces-all", "abcd", "Space Enter", "", 0},
  };
  for (const TextCase& row : rows) {
    SCOPED_TRACE(row.id);
    // gtest runs SetUp() once per test, not per row, so each row calls it again to start afresh.
    SetUp();
    rt::Window win(5, 40, 1, 1, WindowColour);
    rt::String<6> var{};
    var.set(row.start);
    rt::Fields f(win);
    f.addEntry(2, 3, rt::Picture::text(6), rt::VarRef::of(var));
    f.addHidden(3, 1);
    f.display();
    // Beeps are compared as a difference, so only those made while the keys are handled count for
    // the row.
    const int beepsBefore = term_.beeps();
    keys(row.script);
    f.accept();
    EXPECT_EQ(f.field(), 1);
    EXPECT_EQ(var.str(), row.stored);
    EXPECT_EQ(term_.beeps() - beepsBefore, row.beeps);
    // The screen must show the stored value as the picture formats it, not just the characters
    // left from typing.
    EXPECT_EQ(textAt(2, 3, 6), rt::Picture::text(6).format(rt::VarRef::of(var)));
    EXPECT_EQ(term_.pending(), 0u);
  }
}

// The window starts at screen row 2, column 3, so field position (2, 3) lands on screen (3, 5).
// Two Rights then take the cursor from column 5 to 7.
TEST_F(AcceptTest, EntryShowsHighlightAndCursorWhileEdited) {
  rt::Window win(5, 40, 2, 3, WindowColour);  // window-relative positions
  rt::String<6> a{}, b{};
  a.set("abc");
  b.set("def");
  rt::Fields f(win);
  f.addEntry(2, 3, rt::Picture::text(6), rt::VarRef::of(a));
  f.addEntry(3, 3, rt::Picture::text(6), rt::VarRef::of(b));
  f.display();
  keys("Right Right Enter");
  f.accept();
  const rt::Screen& seen = term_.lastScreen();  // as presented before Enter was read
  EXPECT_EQ(seen.at(3, 5).attr, rt::HighlightColour);
  EXPECT_EQ(seen.at(4, 5).attr, WindowColour);
  EXPECT_TRUE(seen.cursorVisible());
  EXPECT_EQ(seen.cursorRow(), 3);
  EXPECT_EQ(seen.cursorCol(), 7);
  EXPECT_EQ(attrAt(3, 5), WindowColour) << "a completed field goes back to its colour";
}

// The refused character neither enters the field nor moves the cursor: 1 replaces the 0, a beeps,
// and 2 lands next to the 1, giving 12.
TEST_F(AcceptTest, CharactersThePictureRefusesBeep) {
  rt::Window win(5, 40, 1, 1, WindowColour);
  rt::Long n{};
  n.set(0);
  rt::Fields f(win);
  f.addEntry(2, 3, rt::Picture::number(5, 0), rt::VarRef::of(n));
  f.display();
  keys("\"1a2\" Enter");
  f.accept();
  EXPECT_EQ(term_.beeps(), 1);
  EXPECT_EQ(n.get(), 12);
}

// The date is checked when Enter completes the field, not as it is typed. In the refused row the
// first Enter beeps and accept() keeps reading. Home and eight new characters then overtype the
// old eight exactly, so nothing of the bad date remains.
TEST_F(AcceptTest, DateEntryConvertsOnCompletion) {
  struct Row {
    const char* id;
    const char* script;
    const char* date;  // what the variable holds afterwards
    int beeps;
  };
  const Row rows[] = {
      {"typed-date", "\"01/15/92\" Enter", "01/15/92", 0},
      {"unchanged", "Enter", "03/07/91", 0},
      // A date that does not exist is refused; the cursor stays and the operator fixes it.
      {"refused-then-fixed", "\"13/45/92\" Enter Home \"01/15/92\" Enter", "01/15/92", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SetUp();
    rt::Window win(5, 40, 1, 1, WindowColour);
    rt::Long day{};
    int32_t start = 0, want = 0;
    ASSERT_TRUE(rt::parseDate("03/07/91", start));
    ASSERT_TRUE(rt::parseDate(row.date, want));
    day.set(start);
    rt::Fields f(win);
    f.addEntry(2, 3, rt::Picture::date(), rt::VarRef::of(day));
    f.addHidden(3, 1);
    f.display();
    const int beepsBefore = term_.beeps();
    keys(row.script);
    f.accept();
    EXPECT_EQ(f.field(), 1);
    EXPECT_EQ(day.get(), want);
    // This compares with the literal text, so it does not depend on parseDate() as the expected
    // value above does.
    EXPECT_EQ(textAt(2, 3, 8), row.date);
    EXPECT_EQ(term_.beeps() - beepsBefore, row.beeps);
    EXPECT_EQ(term_.pending(), 0u);
  }
}

// Zero stands for no date, and completing the field must leave it at zero rather than refuse it as
// an invalid date.
TEST_F(AcceptTest, BlankDateFieldCompletesAsNoDate) {
  rt::Window win(5, 40, 1, 1, WindowColour);
  rt::Long day{};
  day.set(0);
  rt::Fields f(win);
  f.addEntry(2, 3, rt::Picture::date(), rt::VarRef::of(day));
  f.display();
  keys("Enter");
  f.accept();
  EXPECT_EQ(term_.beeps(), 0) << "an empty date must not trap the cursor";
  EXPECT_EQ(day.get(), 0);
}

// Decimal<5, 2> holds hundredths, so the starting 325 is 3.25 and a typed 7.5 is stored as 750. A
// field cleared with Space converts to 0 without a beep.
TEST_F(AcceptTest, NumberEntryConvertsOnCompletion) {
  struct Row {
    const char* id;
    const char* script;
    int64_t scaled;
    int beeps;
  };
  const Row rows[] = {
      {"decimal-typed", "\"7.5\" Enter", 750, 0},
      {"whole-number", "\"12\" Enter", 1200, 0},
      {"unchanged", "Enter", 325, 0},
      {"cleared", "Space Enter", 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SetUp();
    rt::Window win(5, 40, 1, 1, WindowColour);
    rt::Decimal<5, 2> hours{};
    hours.set(325);
    const rt::Picture picture = rt::Picture::number(5, 2);
    rt::Fields f(win);
    f.addEntry(2, 3, picture, rt::VarRef::of(hours));
    f.display();
    const int beepsBefore = term_.beeps();
    keys(row.script);
    f.accept();
    EXPECT_EQ(hours.get(), row.scaled);
    EXPECT_EQ(textAt(2, 3, 5), picture.format(rt::VarRef::of(hours)));
    EXPECT_EQ(term_.beeps() - beepsBefore, row.beeps);
  }
}

// The picture has room for the six characters of 123.45, so typing them raises no beep. The
// refusal comes on Enter, when the value does not fit the variable.
TEST_F(AcceptTest, NumberTooBigForItsVariableIsRefused) {
  rt::Window win(5, 40, 1, 1, WindowColour);
  rt::Decimal<3, 2> rate{};  // at most 9.99
  rate.set(100);
  rt::Fields f(win);
  f.addEntry(2, 3, rt::Picture::number(6, 2), rt::VarRef::of(rate));
  f.display();
  // The three blanks after 2.5 overwrite the rest of the refused number. Without them the field
  // would read 2.5.45.
  keys("\"123.45\" Enter Home \"2.5   \" Enter");
  f.accept();
  EXPECT_EQ(term_.beeps(), 1);
  EXPECT_EQ(rate.get(), 250);
}

}  // namespace
}  // namespace accept_test
