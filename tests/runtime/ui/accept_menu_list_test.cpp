// Menus (moving the highlight, letters, completing) and a table's selection bar (moving over
// the usable rows, completing at the edges and on every other key).
#include <memory>
#include <string>
#include <vector>

#include "tests/runtime/ui/accept_fixture.h"

namespace accept_test {
namespace {

// Two of the four names start with A, so a letter has a next match to go to and a first one to
// wrap back to.
std::vector<rt::MenuItem> fruit() { return {{"Apple", 2, 3}, {"Banana", 3, 3}, {"Avocado", 4, 3}, {"Cherry", 5, 3}}; }

TEST_F(AcceptTest, MenuKeysMoveTheHighlight) {
  struct Row {
    const char* id;
    const char* script;
    int choice;
    int beeps;
  };
  // The letter search starts after the highlighted item: from Apple, "a" gives Avocado (3), and a
  // second "a" passes Cherry and wraps to Apple (1). A letter that matches nothing beeps and
  // leaves the highlight alone, while PgDn and Del are passed over without a beep.
  const Row rows[] = {
      {"enter-takes-first", "Enter", 1, 0},
      {"down", "Down Down Enter", 3, 0},
      {"right-like-down", "Right Enter", 2, 0},
      {"up-wraps", "Up Enter", 4, 0},
      {"down-wraps", "End Down Enter", 1, 0},
      {"left-like-up", "End Left Enter", 3, 0},
      {"home", "Down Down Home Enter", 1, 0},
      {"letter-finds-next", "\"a\" Enter", 3, 0},
      {"letter-wraps-round", "\"a\" \"a\" Enter", 1, 0},
      {"letter-any-case", "\"C\" Enter", 4, 0},
      {"unknown-letter-beeps", "\"z\" Enter", 1, 1},
      {"tab-completes", "Down Tab", 2, 0},
      {"other-keys-ignored", "PgDn Del Down Enter", 2, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SetUp();
    rt::Window win(8, 30, 1, 1, WindowColour);
    rt::Fields f(win);
    const int menu = f.addMenu(fruit());
    // The same script terminal serves every row, so beeps are counted as a difference from here.
    const int beepsBefore = term_.beeps();
    keys(row.script);
    f.accept();
    EXPECT_EQ(f.field(), menu);
    EXPECT_EQ(f.choice(menu), row.choice);
    EXPECT_EQ(term_.beeps() - beepsBefore, row.beeps);
    EXPECT_EQ(term_.pending(), 0u);
    EXPECT_FALSE(f.altered()) << "moving a menu's highlight changes no text";
  }
}

TEST_F(AcceptTest, MenuHighlightsTheChosenItemAndHidesTheCursor) {
  rt::Window win(8, 30, 1, 1, WindowColour);
  rt::Fields f(win);
  rt::FieldSpec def;
  def.kind = rt::FieldKind::Menu;
  def.items = fruit();
  def.colour = 0x1E;
  def.highlight = 0x4F;
  const int menu = f.add(def);
  EXPECT_EQ(textAt(3, 3, 6), "Banana") << "items show as soon as the menu is added";
  keys("Down Enter");
  f.accept();
  const rt::Screen& seen = term_.lastScreen();
  EXPECT_FALSE(seen.cursorVisible());
  EXPECT_EQ(seen.at(2, 3).attr, 0x1E);
  EXPECT_EQ(seen.at(3, 3).attr, 0x4F);
  EXPECT_EQ(seen.at(3, 8).attr, 0x4F) << "the whole item text";
  // setChoice() repaints at once, with no display() or accept: item 4 (row 5) takes the highlight
  // and Banana (row 3) goes back to the plain colour.
  f.setChoice(menu, 4);
  EXPECT_EQ(attrAt(5, 3), 0x4F);
  EXPECT_EQ(attrAt(3, 3), 0x1E);
}

// The hidden field 1 gives Esc a place to back up to. The list is field 2 and is selected in
// SetUp(), since an accept starting at field 1 would complete there without reading a key.
class ListTest : public AcceptTest {
 protected:
  // A table area of 5 rows by 10 columns at window row 3, column 2, with text on every row.
  void SetUp() override {
    AcceptTest::SetUp();
    win_ = std::make_unique<rt::Window>(10, 20, 1, 1, WindowColour);
    // "row 1" and five blanks fill the area's ten columns, 2 to 11. The char() is needed because
    // '1' + r is an int, which cannot be added to a std::string.
    for (int r = 0; r < 5; ++r) win_->show(3 + r, 2, std::string("row ") + char('1' + r) + "     ");
    f_ = std::make_unique<rt::Fields>(*win_);
    f_->addHidden(1, 1);
    list_ = f_->addList(3, 2, 5, 10);
    f_->select(list_);
  }
  void TearDown() override {
    f_.reset();
    win_.reset();
    AcceptTest::TearDown();
  }
  std::unique_ptr<rt::Window> win_;
  std::unique_ptr<rt::Fields> f_;
  int list_ = 0;
};

TEST_F(ListTest, BarMovesOverUsableRowsAndCompletesAtTheEdges) {
  struct Row {
    const char* id;
    int usable;  // listRows
    int start;   // listRow before
    const char* script;
    int code;  // the key the field completed with
    int row;   // listRow after
  };
  // Inside the usable rows Down moves the bar; at the edge the same key completes the field. From
  // row 4 of 5, the first Down gives 5 and the second completes with Down, leaving 5. With 2
  // usable rows that edge is row 2, though the area has 5.
  const Row rows[] = {
      {"down-moves", 5, 1, "Down Down Enter", key::Enter, 3},
      {"up-moves", 5, 4, "Up Enter", key::Enter, 3},
      {"up-on-row-one", 5, 1, "Up", key::Up, 1},
      {"down-on-last-row", 5, 4, "Down Down", key::Down, 5},
      {"down-on-last-usable-row", 2, 1, "Down Down", key::Down, 2},
      {"character", 5, 2, "\"x\"", 'x', 2},
      {"backspace", 5, 2, "Backspace", key::Backspace, 2},
      {"page-down", 5, 2, "PgDn", key::PgDn, 2},
      {"ins", 5, 2, "Ins", key::Ins, 2},
      {"del", 5, 2, "Del", key::Del, 2},
      {"ctrl-page-up", 5, 3, "Ctrl-PgUp", key::CtrlPgUp, 3},
      {"tab", 5, 3, "Tab", key::Tab, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // The usable rows go in first, because setListRow() holds the bar within them: with 2 usable
    // rows left from an earlier case, a start of 4 would become 2.
    f_->setListRows(list_, row.usable);
    f_->setListRow(list_, row.start);
    f_->select(list_);
    keys(row.script);
    f_->accept();
    EXPECT_EQ(f_->field(), list_);
    EXPECT_EQ(rt::keyCode(), row.code);
    EXPECT_EQ(f_->listRow(list_), row.row);
    EXPECT_EQ(f_->currentField(), list_) << "the table field is the last field";
    EXPECT_EQ(term_.pending(), 0u);
  }
}

TEST_F(ListTest, BarIsPaintedOverTheRowKeepingItsText) {
  keys("Down Down Enter");
  f_->accept();
  const rt::Screen& seen = term_.lastScreen();  // before Enter was read: bar on row 3
  for (int r = 1; r <= 5; ++r) {
    SCOPED_TRACE(r);
    const uint8_t want = r == 3 ? rt::HighlightColour : WindowColour;
    EXPECT_EQ(seen.at(2 + r, 2).attr, want);
    EXPECT_EQ(seen.at(2 + r, 11).attr, want) << "the bar's full width";
    EXPECT_EQ(seen.at(2 + r, 12).attr, WindowColour) << "and no more";
    EXPECT_EQ(seen.at(2 + r, 6).ch, '0' + r) << "characters are kept";
  }
  EXPECT_FALSE(seen.cursorVisible());
  EXPECT_EQ(attrAt(5, 2), WindowColour) << "the bar leaves with the operator";
}

TEST_F(ListTest, RowsGetTheirOwnColoursBackWhenTheBarMovesOn) {
  // Paints five rows of the single column 11, the last one under the bar, so a bar that put back
  // one colour for the whole row would lose 0x1C.
  win_->paint(3, 11, 5, 1, 0x1C);  // a mark column in a colour of its own
  keys("Down Down Up Enter");
  f_->accept();
  const rt::Screen& seen = term_.lastScreen();  // bar on row 2 (window row 4)
  EXPECT_EQ(seen.at(4, 11).attr, rt::HighlightColour);
  EXPECT_EQ(seen.at(5, 11).attr, 0x1C) << "row 3, left by the bar";
  EXPECT_EQ(seen.at(3, 11).attr, 0x1C) << "row 1, left by the bar";
  for (int r = 3; r <= 7; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(attrAt(r, 11), 0x1C) << "after the accept";
    EXPECT_EQ(attrAt(r, 10), WindowColour);
  }
}

TEST_F(ListTest, EscBacksUpToTheHiddenFieldWithEsc) {
  keys("Down Esc");
  f_->accept();
  EXPECT_EQ(f_->field(), 1);
  EXPECT_EQ(rt::keyCode(), key::Esc);
  EXPECT_EQ(f_->listRow(list_), 2) << "the bar's row is kept";
  // Bar row 2 is window row 4; it has its own colour back although the list itself never
  // completed.
  EXPECT_EQ(attrAt(4, 2), WindowColour);
}

}  // namespace
}  // namespace accept_test
