// The memo text box: word-wrapped typing, moving between lines, scrolling past its rows,
// and a full variable refusing further characters instead of dropping them.
#include <string>

#include "tests/runtime/ui/accept_fixture.h"

namespace accept_test {
namespace {

struct BoxCase {
  const char* id;
  const char* start;
  const char* script;
  const char* stored;
  int beeps;
};

// A box of 3 rows by 10 columns over a 40-character variable.
TEST_F(AcceptTest, TextBoxEditingKeys) {
  const BoxCase rows[] = {
      {"typing-appends-after-existing-text", "memo", "End \" text\" Enter", "memo text", 0},
      {"typing-inserts-at-the-start", "memo", "\"a \" Enter", "a memo", 0},
      {"backspace", "memo", "End Backspace Enter", "mem", 0},
      {"del", "memo", "Del Enter", "emo", 0},
      {"overwrite-after-ins", "memo", "Ins \"M\" Enter", "Memo", 0},
      // "aaaa bbbb " / "cccc": Up from the end of line 2 lands on the same column of line 1.
      {"up-keeps-the-column", "aaaa bbbb cccc", "Down End Up \"X\" Enter", "aaaaX bbbb cccc", 0},
      {"down-on-a-shorter-line-goes-to-its-end", "aaaa bbbb cccc", "End Down \"X\" Enter", "aaaa bbbb ccccX", 0},
      {"down-then-home", "aaaa bbbb cccc", "Down Home \"X\" Enter", "aaaa bbbb Xcccc", 0},
      {"end-of-first-line", "aaaa bbbb cccc", "End \"X\" Enter", "aaaa bbbbX cccc", 0},
      {"right-past-the-end-stays", "ab", "Right Right Right \"c\" Enter", "abc", 0},
      {"left-at-start-stays", "ab", "Left \"c\" Enter", "cab", 0},
      {"tab-completes", "ab", "\"x\" Tab", "xab", 0},
      {"full-variable-beeps", "0123456789012345678901234567890123456789", "End \"xy\" Enter",
       "0123456789012345678901234567890123456789", 2},
      {"overwrite-in-a-full-variable-is-fine", "0123456789012345678901234567890123456789", "Ins \"ab\" Enter",
       "ab23456789012345678901234567890123456789", 0},
  };
  for (const BoxCase& row : rows) {
    SCOPED_TRACE(row.id);
    SetUp();
    rt::Window win(8, 20, 1, 1, WindowColour);
    rt::String<40> memo{};
    memo.set(row.start);
    rt::Fields f(win);
    const int box = f.addTextBox(2, 3, 3, 10, rt::VarRef::of(memo));
    f.display();
    const int beepsBefore = term_.beeps();
    keys(row.script);
    f.accept();
    EXPECT_EQ(f.field(), box);
    EXPECT_EQ(memo.str(), row.stored);
    EXPECT_EQ(term_.beeps() - beepsBefore, row.beeps);
    EXPECT_EQ(term_.pending(), 0u);
  }
}

TEST_F(AcceptTest, TextBoxWrapsWordsAndScrollsToTheCursor) {
  rt::Window win(8, 20, 1, 1, WindowColour);
  // The text typed below is 36 characters long: more than the 30 places of the box, so it has to
  // scroll, but within the variable's 60.
  rt::String<60> memo{};
  memo.set("");
  rt::Fields f(win);
  f.addTextBox(2, 3, 3, 10, rt::VarRef::of(memo));
  f.display();
  keys("\"Call back on the first of next month\" Enter");
  f.accept();
  EXPECT_TRUE(f.altered());
  EXPECT_EQ(memo.str(), "Call back on the first of next month");
  // "Call back " "on the " "first of " "next month" "": the last three rows are in view.
  const rt::Screen& seen = term_.lastScreen();  // before Enter: the cursor after "month"
  // Reads the screen kept by the terminal, where textAt() reads the live one; the columns are the
  // box's ten, 3 to 12.
  auto rowText = [&](int row) {
    std::string s;
    for (int c = 3; c < 13; ++c) s.push_back(static_cast<char>(seen.at(row, c).ch));
    return s;
  };
  EXPECT_EQ(rowText(2), "first of  ");
  EXPECT_EQ(rowText(3), "next month");
  EXPECT_EQ(rowText(4), "          ");
  EXPECT_TRUE(seen.cursorVisible());
  EXPECT_EQ(seen.cursorRow(), 4);
  EXPECT_EQ(seen.cursorCol(), 3);
  f.display();
  EXPECT_EQ(textAt(2, 3, 10), "Call back ") << "display shows the text from its start";
  EXPECT_EQ(textAt(3, 3, 10), "on the    ");
  // Row 5 is the first below the box, which takes rows 2 to 4.
  EXPECT_EQ(textAt(5, 3, 10), "          ") << "nothing drawn below the box";
}

TEST_F(AcceptTest, TextBoxEscBacksUpAndKeepsTheTypedTextUntilCompleted) {
  rt::Window win(8, 20, 1, 1, WindowColour);
  rt::String<4> code{};
  code.set("AB");
  rt::String<40> memo{};
  memo.set("note");
  rt::Fields f(win);
  f.addEntry(1, 3, rt::Picture::text(4), rt::VarRef::of(code));
  f.addTextBox(2, 3, 3, 10, rt::VarRef::of(memo));
  f.display();
  f.select(2);
  // The first accept uses "new ", Esc and one Enter: Esc goes back to field 1 without storing the
  // box, and Enter completes field 1. The second accept enters the box, which still holds the
  // typing, and the last Enter stores it.
  keys("\"new \" Esc Enter Enter");
  f.accept();
  EXPECT_EQ(f.field(), 1);
  EXPECT_TRUE(f.altered()) << "the typing in the box is reported";
  EXPECT_EQ(memo.str(), "note");
  f.accept();
  EXPECT_EQ(f.field(), 2);
  EXPECT_EQ(memo.str(), "new note");
}

}  // namespace
}  // namespace accept_test
