// How accept moves between fields: completion order, hidden fields on arrival, Esc backing
// up, alerted keys, select and select-all passes, and a menu loop shaped like the program's
// menus (two hidden fields, then the menu) driven end to end.
#include <memory>
#include <utility>
#include <vector>

#include "tests/runtime/ui/accept_fixture.h"

namespace accept_test {
namespace {

// --- A menu loop like the program's menus ----------------------------------------------------

struct MenuRun {
  std::vector<int> ran;     // the items run, in order
  std::vector<Step> steps;  // what each accept ended with
  int endedBy = 0;          // the key that left the loop
};

// Two hidden fields then a menu of five items; the loop is the one the menus run.
MenuRun runMenu() {
  rt::Window win(12, 40, 1, 1, WindowColour);
  rt::Fields f(win);
  f.addHidden(1, 31);
  f.addHidden(1, 31);
  f.addMenu({{"Alpha", 3, 5}, {"Bravo", 4, 5}, {"Charlie", 5, 5}, {"Delta", 6, 5}, {"Echo", 7, 5}});
  MenuRun run;
  // The scripts here need only a few accepts each, so a loop that never leaves fails after 100
  // passes instead of hanging.
  for (int guard = 0; guard < 100; ++guard) {
    // Each pass sets its alerts afresh. clearAlerts() also drops the Ctrl-Esc alert made in
    // SetUp(), so it has to be set again here, or a script that runs out would no longer end the
    // accept.
    rt::clearAlerts();
    rt::alertKey(key::CtrlEnter);
    rt::alertKey(key::CtrlEsc);
    rt::alertKey(key::Tab);
    rt::alertKey(key::ShiftTab);
    f.accept();
    f.updateCurrent();
    const int code = rt::keyCode();
    // Recorded before the code below can clear the key code or select another field, so a step
    // holds just what the accept ended with.
    run.steps.push_back({f.field(), code});
    if (code == key::CtrlEsc) {
      run.endedBy = code;
      return run;
    }
    // Shift-Tab is alerted, so it ends the accept with the menu still current. selectPrevious()
    // makes field 2 next but leaves field() at 3, so the switch below still runs the item. When
    // field 2 then completes with the same Shift-Tab, this branch is taken again, but case 2 has
    // the last word and selects field 3.
    if (code == key::ShiftTab && f.currentField() != 1) {
      f.selectPrevious();
    } else if (code == key::CtrlEnter) {
      f.update();
      f.select(f.currentField());
      f.selectAll();
      // Skips the switch: the item is not run for Ctrl-Enter itself but at the next accept, when
      // the select-all pass completes the menu with key code 0 and field() is 3 again. Going on to
      // the switch here would run it twice, so "Down Down Ctrl-Enter" would give {3, 3} instead of
      // {3}.
      continue;
    }
    switch (f.field()) {
      case 1:
        if (code == key::Esc) {
          run.endedBy = code;
          return run;
        }
        // A hidden field completes with the key code it finds, so clearing it here makes field 2
        // see 0 and go on to the menu.
        rt::setKeyCode(0);
        break;
      // Esc on the menu arrives here because the accept backs up to field 2, which completes at
      // once. Field 1 is selected so that it sees the same Esc and leaves; without that the menu
      // would be current again.
      case 2: f.select(code == key::Esc ? 1 : 3); break;
      case 3: run.ran.push_back(f.choice(3)); break;
    }
  }
  ADD_FAILURE() << "the menu loop never ended";
  return run;
}

// The highlight starts on item 1, so "Down Down Enter" runs 3 and Up wraps to 5. The menu is the
// last field and stays current after completing, with its highlight kept: in choice-remembered the
// second Enter runs 2 again and the next Down reaches 3. Tab and Shift-Tab run the item through
// their alerts.
TEST_F(AcceptTest, MenuLoopRunsItemsAndLeaves) {
  struct Row {
    const char* id;
    const char* script;
    std::vector<int> ran;
    int endedBy;
  };
  const Row rows[] = {
      {"esc-at-once", "Esc", {}, key::Esc},
      {"enter-runs-first", "Enter Esc", {1}, key::Esc},
      {"arrows-move", "Down Down Enter Esc", {3}, key::Esc},
      {"up-wraps-to-last", "Up Enter Esc", {5}, key::Esc},
      {"choice-remembered", "Down Enter Enter Down Enter Esc", {2, 2, 3}, key::Esc},
      {"tab-runs", "Down Tab Esc", {2}, key::Esc},
      {"ctrl-enter-runs", "Down Down Ctrl-Enter Esc", {3}, key::Esc},
      {"shift-tab-runs", "End Shift-Tab Esc", {5}, key::Esc},
      {"ctrl-esc-leaves", "Down Ctrl-Esc", {}, key::CtrlEsc},
      {"letter-then-enter", "\"d\" Enter Esc", {4}, key::Esc},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SetUp();
    keys(row.script);
    const MenuRun run = runMenu();
    EXPECT_EQ(run.ran, row.ran);
    EXPECT_EQ(run.endedBy, row.endedBy);
    EXPECT_EQ(term_.pending(), 0u) << "every key of the script is used";
  }
}

// Five accepts for three keys: the hidden fields read none, Down and Enter go to the first menu
// accept, and Esc to the second, which backs up into field 2 and so reports 2, not 3.
TEST_F(AcceptTest, MenuLoopEscBacksUpThroughBothHiddenFieldsWithTheKeyCodeSeen) {
  keys("Down Enter Esc");
  const MenuRun run = runMenu();
  const std::vector<Step> want = {
      {1, 0},           // field 1 completes on arrival (key code 0 at start)
      {2, 0},           // then field 2, with the key code cleared by field 1
      {3, key::Enter},  // the menu completes with Enter
      {2, key::Esc},    // Esc on the menu: field 2 completes at once with Esc
      {1, key::Esc},    // field 2 selected field 1, which sees the same Esc
  };
  EXPECT_EQ(run.steps, want);
  EXPECT_EQ(run.ran, std::vector<int>{2});
}

TEST_F(AcceptTest, ShiftTabOnTheMenuLeavesFieldTwoCurrentWithTheKeyCode) {
  keys("Shift-Tab Esc");
  const MenuRun run = runMenu();
  ASSERT_GE(run.steps.size(), 5u);
  EXPECT_EQ(run.steps[2], (Step{3, key::ShiftTab}));  // alerted: the menu's own number
  EXPECT_EQ(run.steps[3], (Step{2, key::ShiftTab}));  // field 2 next, seeing Shift-Tab
  EXPECT_EQ(run.ran, std::vector<int>{1});
}

// --- Arrival, Esc and alerted keys ------------------------------------------------------------

TEST_F(AcceptTest, HiddenFieldCompletesOnArrivalWithTheCurrentKeyCode) {
  rt::Window win(5, 40, 1, 1, WindowColour);
  rt::String<4> var{};
  var.set("");
  rt::Fields f(win);
  f.addHidden(1, 1);
  f.addEntry(2, 1, rt::Picture::text(4), rt::VarRef::of(var));
  rt::setKeyCode(key::F3);
  f.accept();
  EXPECT_EQ(f.field(), 1);
  EXPECT_EQ(rt::keyCode(), key::F3);
  EXPECT_EQ(f.currentField(), 2);
  EXPECT_FALSE(f.altered());
  EXPECT_EQ(term_.presents(), 0) << "no key was awaited";
}

TEST_F(AcceptTest, EscBacksUpOneFieldInEveryKindButPause) {
  struct Row {
    const char* id;
    rt::FieldKind kind;
    int field;  // the field the accept reports
    int current;
  };
  const Row rows[] = {
      {"entry", rt::FieldKind::Entry, 1, 2},     {"menu", rt::FieldKind::Menu, 1, 2},
      {"choice", rt::FieldKind::Choice, 1, 2},   {"list", rt::FieldKind::List, 1, 2},
      {"textbox", rt::FieldKind::TextBox, 1, 2}, {"pause-completes", rt::FieldKind::Pause, 2, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SetUp();
    rt::Window win(10, 40, 1, 1, WindowColour);
    rt::String<8> var{};
    var.set("");
    rt::Fields f(win);
    f.addHidden(1, 1);
    rt::FieldSpec def;
    def.kind = row.kind;
    def.row = 3;
    def.col = 2;
    def.width = 8;
    def.height = 2;
    def.picture = rt::Picture::text(8);
    def.var = rt::VarRef::of(var);
    def.text = "Prompt";
    def.items = {{"One", 3, 2}, {"Two", 4, 2}};
    f.add(def);
    f.addHidden(9, 1);
    f.select(2);
    keys("Esc");
    f.accept();
    EXPECT_EQ(f.field(), row.field);
    EXPECT_EQ(rt::keyCode(), key::Esc);
    EXPECT_EQ(f.currentField(), row.current);
  }
}

// The first Esc goes from field 2 to field 1, the other two leave the operator there, and Enter
// completes field 1, making field 2 current. Field 1 is an entry field here: a hidden one would
// complete with the first Esc and leave keys unread.
TEST_F(AcceptTest, EscNeverBacksUpBelowFieldOne) {
  rt::Window win(5, 40, 1, 1, WindowColour);
  rt::String<4> a{}, b{};
  a.set("a");
  b.set("b");
  rt::Fields f(win);
  f.addEntry(1, 1, rt::Picture::text(4), rt::VarRef::of(a));
  f.addEntry(2, 1, rt::Picture::text(4), rt::VarRef::of(b));
  f.display();
  f.select(2);
  keys("Esc Esc Esc Enter");
  f.accept();
  EXPECT_EQ(f.field(), 1);
  EXPECT_EQ(rt::keyCode(), key::Enter);
  EXPECT_EQ(f.currentField(), 2);
}

TEST_F(AcceptTest, UpAndShiftTabMoveBackWhenNotAlerted) {
  struct Row {
    const char* id;
    const char* script;
    bool alertUp;
    int field, code, current;
  };
  const Row rows[] = {
      // Back to the entry field, which then completes with Enter.
      {"up", "Up Enter", false, 2, key::Enter, 3},
      {"shift-tab", "Shift-Tab Enter", false, 2, key::Enter, 3},
      // Back twice reaches the hidden field, which completes with that key.
      {"up-to-hidden", "Up Up", false, 1, key::Up, 2},
      // Down completes like Enter.
      {"down-completes", "Down", false, 3, key::Down, 3},
      // Alerted, Up ends the accept where it is.
      {"up-alerted", "Up", true, 3, key::Up, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SetUp();
    if (row.alertUp) rt::alertKey(key::Up);
    rt::Window win(5, 40, 1, 1, WindowColour);
    rt::String<4> a{}, b{};
    a.set("a");
    b.set("b");
    rt::Fields f(win);
    f.addHidden(1, 1);
    f.addEntry(2, 1, rt::Picture::text(4), rt::VarRef::of(a));
    f.addEntry(3, 1, rt::Picture::text(4), rt::VarRef::of(b));
    f.display();
    f.select(3);
    keys(row.script);
    f.accept();
    EXPECT_EQ(f.field(), row.field);
    EXPECT_EQ(rt::keyCode(), row.code);
    EXPECT_EQ(f.currentField(), row.current);
  }
}

TEST_F(AcceptTest, AlertedKeyEndsTheAcceptWithoutCompletingInEveryKind) {
  const rt::FieldKind kinds[] = {rt::FieldKind::Entry,  rt::FieldKind::Pause, rt::FieldKind::Menu,
                                 rt::FieldKind::Choice, rt::FieldKind::List,  rt::FieldKind::TextBox};
  for (rt::FieldKind kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    SetUp();
    rt::alertKey(key::F3);
    rt::Window win(10, 40, 1, 1, WindowColour);
    rt::String<8> var{};
    var.set("old");
    rt::Fields f(win);
    f.addHidden(1, 1);
    rt::FieldSpec def;
    def.kind = kind;
    def.row = 3;
    def.col = 2;
    def.width = 8;
    def.height = 2;
    def.picture = rt::Picture::text(8);
    def.var = rt::VarRef::of(var);
    def.items = {{"One", 3, 2}, {"Two", 4, 2}};
    f.add(def);
    f.addHidden(9, 1);
    f.display();
    f.select(2);
    keys("F3");
    f.accept();
    EXPECT_EQ(f.field(), 2);
    EXPECT_EQ(rt::keyCode(), key::F3);
    EXPECT_EQ(f.currentField(), 2);
    EXPECT_EQ(var.str(), "old") << "nothing was stored";
  }
}

TEST_F(AcceptTest, AlertedKeyLeavesTypedTextOnScreenUntilUpdate) {
  rt::alertKey(key::F3);
  rt::Window win(5, 40, 1, 1, WindowColour);
  rt::String<6> var{};
  var.set("old");
  rt::Fields f(win);
  f.addEntry(2, 3, rt::Picture::text(6), rt::VarRef::of(var));
  f.display();
  keys("\"new\" F3");
  f.accept();
  EXPECT_EQ(f.field(), 1);
  EXPECT_TRUE(f.altered());
  EXPECT_EQ(var.str(), "old");
  EXPECT_EQ(textAt(2, 3, 6), "new   ");
  // The alerted key ended the accept with the typing in the field alone; updateCurrent() is what
  // carries it into the variable. A caller that reads the variable after an alerted key has to
  // update first.
  f.updateCurrent();
  EXPECT_EQ(var.str(), "new");
}

TEST_F(AcceptTest, AlteredTellsWhetherTheOperatorChangedText) {
  struct Row {
    const char* id;
    const char* script;
    int accepts;  // the row checks the last of these
    int field;
    bool altered;
  };
  // The flag goes by the text, not by the keys: typing b over the b of "abc" leaves it false. It
  // covers one whole accept and the fields that accept passes through: "zz" typed in field 3 still
  // counts when Esc and Enter end the accept in field 2. The next accept starts from false.
  const Row rows[] = {
      {"enter-only", "Enter", 1, 2, false},
      {"typed", "\"x\" Enter", 1, 2, true},
      {"moved-only", "Right Left End Home Ins Ins Enter", 1, 2, false},
      {"backspace-at-start", "Backspace Enter", 1, 2, false},
      {"overwrite-same-character", "Right \"b\" Enter", 1, 2, false},
      {"next-accept-starts-unaltered", "\"x\" Enter Enter", 2, 3, false},
      // Typing in field 3, then Esc back to field 2 and Enter: the typing is reported.
      {"typed-then-backed-out", "Enter \"zz\" Esc Enter", 2, 2, true},
      {"esc-to-hidden-after-typing", "\"x\" Esc", 1, 1, true},
      {"esc-to-hidden-untouched", "Esc", 1, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SetUp();
    rt::Window win(5, 40, 1, 1, WindowColour);
    rt::String<4> a{}, b{};
    a.set("abc");
    b.set("def");
    rt::Fields f(win);
    f.addHidden(1, 1);
    f.addEntry(2, 1, rt::Picture::text(4), rt::VarRef::of(a));
    f.addEntry(3, 1, rt::Picture::text(4), rt::VarRef::of(b));
    f.display();
    f.select(2);
    keys(row.script);
    for (int i = 0; i < row.accepts; ++i) f.accept();
    EXPECT_EQ(f.field(), row.field);
    EXPECT_EQ(f.altered(), row.altered);
    EXPECT_EQ(term_.pending(), 0u);
  }
}

// --- select and select-all ---------------------------------------------------------------------

// A form's layout: hidden first field, two entries, a prompt, a hidden last field.
class FormLikeTest : public AcceptTest {
 protected:
  // The base SetUp() comes first because it gives the clean screen that the window and fields then
  // draw on. The variables are set before display(), which shows them in the entry fields.
  void SetUp() override {
    AcceptTest::SetUp();
    a_.set("abc");
    n_.set(0);
    win_ = std::make_unique<rt::Window>(10, 40, 1, 1, WindowColour);
    f_ = std::make_unique<rt::Fields>(*win_);
    f_->addHidden(1, 1);
    f_->addEntry(2, 1, rt::Picture::text(4), rt::VarRef::of(a_));
    f_->addEntry(3, 1, rt::Picture::date(), rt::VarRef::of(n_));
    f_->addPause(5, 1, "Enter To Save");
    f_->addHidden(5, 20);
    f_->display();
  }
  void TearDown() override {
    f_.reset();
    win_.reset();
    AcceptTest::TearDown();
  }
  rt::String<4> a_{};
  rt::Long n_{};
  std::unique_ptr<rt::Window> win_;
  std::unique_ptr<rt::Fields> f_;
};

TEST_F(FormLikeTest, SelectAllCompletesEachFieldOnceWithKeyCodeZero) {
  rt::alertKey(key::CtrlEnter);
  keys("\"xy\" Ctrl-Enter");
  f_->select(2);
  f_->accept();
  ASSERT_EQ(rt::keyCode(), key::CtrlEnter);
  f_->update();
  // The pass takes in the field it starts from. Ctrl-Enter left field 2 current without completing
  // it, so the pass from 2 to target 5 takes four accepts. The update() before it stored the typed
  // text, which the alerted key did not.
  f_->select(f_->currentField());
  f_->selectAll();
  EXPECT_EQ(f_->selectTarget(), 5);
  std::vector<int> completed;
  for (int i = 0; i < 4; ++i) {
    f_->accept();
    completed.push_back(f_->field());
    EXPECT_EQ(rt::keyCode(), 0);
    EXPECT_FALSE(f_->altered());
  }
  EXPECT_EQ(completed, (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(f_->selectTarget(), 0) << "the pass is over";
  // Typing straight after arriving in the field replaces the old text: "xy" over "abc" gives "xy",
  // not "xyc".
  EXPECT_EQ(a_.str(), "xy");
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(term_.beeps(), 0);
}

TEST_F(FormLikeTest, SelectAllFromTheFirstFieldIncludesTheHiddenOnes) {
  f_->select(1);
  f_->selectAll();
  std::vector<int> completed;
  for (int i = 0; i < 5; ++i) {
    f_->accept();
    completed.push_back(f_->field());
  }
  EXPECT_EQ(completed, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(term_.presents(), 0) << "no key was awaited";
}

TEST_F(FormLikeTest, SelectAllStopsWithABeepAtATextThePictureRefuses) {
  rt::alertKey(key::CtrlEnter);
  // The bad date and Ctrl-Enter go to the first accept, the accept of field 2 reads no key, and
  // Home, the good date and Enter are left for the stopped pass. Home comes first so that the
  // eight new characters overwrite the eight old ones.
  keys("\"13/45/92\" Ctrl-Enter Home \"01/15/92\" Enter");
  f_->select(3);
  f_->accept();  // the date typed, then Ctrl-Enter: no update, so the bad text stays
  f_->select(2);
  f_->selectAll();
  f_->accept();
  EXPECT_EQ(f_->field(), 2);
  f_->accept();  // the pass stops in the date field and waits for the correction
  EXPECT_EQ(term_.beeps(), 1);
  EXPECT_EQ(f_->field(), 3);
  EXPECT_EQ(rt::keyCode(), key::Enter);
  EXPECT_EQ(f_->selectTarget(), 0);
  int32_t day = 0;
  ASSERT_TRUE(rt::parseDate("01/15/92", day));
  EXPECT_EQ(n_.get(), day);
  EXPECT_EQ(f_->currentField(), 4);
  keys("\"x\"");
  f_->accept();  // the pass is over: the prompt waits for its key
  EXPECT_EQ(f_->field(), 4);
  EXPECT_EQ(rt::keyCode(), 'x');
}

TEST_F(FormLikeTest, SelectCancelsAPassAndIsTheTargetUntilReached) {
  f_->select(2);
  f_->selectAll();
  f_->accept();
  EXPECT_EQ(f_->field(), 2);
  // The pass was on its way to field 5. This replaces its target, so field 2 waits for Enter and
  // reports it, where the pass would have given key code 0.
  f_->select(2);
  EXPECT_EQ(f_->selectTarget(), 2);
  keys("Enter");
  f_->accept();  // waits for a key now
  EXPECT_EQ(f_->field(), 2);
  EXPECT_EQ(rt::keyCode(), key::Enter);
  EXPECT_EQ(f_->selectTarget(), 0);
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(FormLikeTest, SelectingTheHiddenLastFieldCompletesItAtTheNextAccept) {
  f_->select(5);
  rt::setKeyCode(key::Enter);
  f_->accept();
  EXPECT_EQ(f_->field(), 5);
  EXPECT_EQ(rt::keyCode(), key::Enter);
  EXPECT_EQ(f_->currentField(), 5) << "the last field stays current";
}

TEST_F(FormLikeTest, PauseFieldCompletesOnAnyKeyEscIncluded) {
  for (const char* script : {"Enter", "Esc", "\"q\"", "PgUp", "F9"}) {
    SCOPED_TRACE(script);
    // Each accept leaves field 5 current, so the prompt is selected again for the next script.
    // None of these keys is alerted, and Esc completes the prompt where it would back up from an
    // entry.
    f_->select(4);
    keys(script);
    f_->accept();
    EXPECT_EQ(f_->field(), 4);
    EXPECT_EQ(f_->currentField(), 5);
  }
}

TEST_F(FormLikeTest, CursorShowsOnEntryFieldsAndHidesOnPrompts) {
  keys("Enter");
  f_->select(2);
  f_->accept();
  // lastScreen() is the screen as it stood when the key was awaited, so it shows the cursor in the
  // field and not what came after Enter.
  EXPECT_TRUE(term_.lastScreen().cursorVisible());
  EXPECT_EQ(term_.lastScreen().cursorRow(), 2);
  EXPECT_EQ(term_.lastScreen().cursorCol(), 1);
  keys("Enter");
  f_->select(4);
  f_->accept();
  EXPECT_FALSE(term_.lastScreen().cursorVisible());
}

}  // namespace
}  // namespace accept_test
