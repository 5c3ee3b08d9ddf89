// The turn of a window of fields through the script terminal: which key does what (a table
// of keys and what the turns did with them), a pass that stores every field or the current
// one, and the alerts given back when the dialog closes.
#include "runtime/ui/dialog.h"

#include <string>
#include <vector>

#include "runtime/base/values.h"
#include "tests/runtime/ui/accept_fixture.h"

namespace accept_test {
namespace {

// A form's window without its file: hidden first field, a text, a date, the save prompt, the
// hidden last field (whose completion ends the run, as a save would) and a last prompt.
enum : int { First = 1, Text = 2, Date = 3, SavePrompt = 4, Last = 5, LastPrompt = 6 };

struct Case {
  const char* name = "";
  const char* script = "";
  int start = Text;              // the field the run starts in
  std::vector<Step> steps = {};  // what the handler was given, in order
  bool left = true;              // the run ended on TurnEnd::Leave
  int beeps = 0;
  int current = 0;           // the field the operator is in at the end (0: not checked)
  std::string text = "abc";  // the text field's variable at the end
  std::vector<int> alerts = rt::turnKeys();
  bool refuseUpOnLast = false;  // fieldBefore refuses Up and Shift-Tab on the last prompt
  int tabSendsTo = 0;           // the handler of Tab in the text field selects this field
};

class DialogTest : public AcceptTest {
 protected:
  struct Outcome {
    std::vector<Step> steps;
    bool left = false;
  };

  Outcome run(const Case& c) {
    text_.set("abc");
    date_.set(0);
    rt::Window win(10, 40, 1, 1, WindowColour);
    rt::Fields f(win);
    f.addHidden(1, 1);
    f.addEntry(2, 1, rt::Picture::text(4), rt::VarRef::of(text_));
    f.addEntry(3, 1, rt::Picture::date(), rt::VarRef::of(date_));
    f.addPause(5, 1, "Enter To Save");
    f.addHidden(5, 20);
    f.addPause(6, 1, "Enter To Go");
    f.display();

    Outcome out;
    bool over = false;
    rt::DialogSettings settings;
    settings.alerts = c.alerts;
    if (c.refuseUpOnLast) settings.fieldBefore = [](int n) { return n == LastPrompt ? 0 : n - 1; };
    settings.completed = [&](rt::Dialog& d, int field, int code) {
      out.steps.push_back({field, code});
      if (field == Last || field == LastPrompt) over = true;
      if (field == Text && code == key::Tab && c.tabSendsTo != 0) d.select(c.tabSendsTo);
    };
    rt::Dialog dialog(f, settings);
    f.select(c.start);
    keys(c.script);
    for (int guard = 0; guard < 30 && !over; ++guard) {
      if (dialog.turn() == rt::TurnEnd::Leave) {
        out.left = true;
        break;
      }
    }
    current_ = f.currentField();
    return out;
  }

  rt::String<4> text_{};
  rt::Long date_{};
  int current_ = 0;
};

const Case cases[] = {
    {.name = "EnterCompletesTheField", .script = "Enter Ctrl-Esc", .steps = {{Text, key::Enter}}, .current = Date},
    {.name = "TabStoresTheTextAndMovesOn",
     .script = "\"xy\" Tab Ctrl-Esc",
     .steps = {{Text, key::Tab}},
     .current = Date,
     .text = "xy"},
    {.name = "TabStaysWhereTheHandlerSentTheCursor",
     .script = "Tab Ctrl-Esc",
     .steps = {{Text, key::Tab}},
     .current = SavePrompt,
     .tabSendsTo = SavePrompt},
    {.name = "TabOnARefusedTextBeepsAndStays",
     .script = "\"13/45/92\" Tab Ctrl-Esc",
     .start = Date,
     .beeps = 1,
     .current = Date},
    {.name = "UpStoresTheTextAndGoesBack",
     .script = "\"zz\" Up Ctrl-Esc",
     .steps = {{First, 0}},
     .current = Text,
     .text = "zz"},
    {.name = "UpGoesToTheFieldBeforeWithoutAKey", .script = "Up Ctrl-Esc", .start = Date, .current = Text},
    {.name = "ShiftTabIntoTheHiddenFirstFieldCompletesItWithoutAKey",
     .script = "Shift-Tab Ctrl-Esc",
     .steps = {{First, 0}},
     .current = Text},
    {.name = "EscOutOfTheFirstFieldLeaves", .script = "Esc", .current = Text},
    {.name = "CtrlEscLeavesWithoutCompleting", .script = "\"xy\" Ctrl-Esc", .current = Text},
    {.name = "CtrlEnterPassesToTheEndWithoutKeys",
     .script = "\"xy\" Ctrl-Enter",
     .steps = {{Text, 0}, {Date, 0}, {SavePrompt, 0}, {Last, 0}},
     .left = false,
     .text = "xy"},
    {.name = "CtrlEnterOnTheLastFieldCompletesItWithCtrlEnter",
     .script = "Ctrl-Enter",
     .start = LastPrompt,
     .steps = {{LastPrompt, key::CtrlEnter}},
     .left = false,
     .current = LastPrompt},
    {.name = "UpRefusedByTheRouteBeepsAndStays",
     .script = "Up Ctrl-Esc",
     .start = LastPrompt,
     .beeps = 1,
     .current = LastPrompt,
     .refuseUpOnLast = true},
    {.name = "APromptCompletesOnTabWhenTabIsNotAlerted",
     .script = "Tab",
     .start = SavePrompt,
     .steps = {{SavePrompt, key::Tab}, {Last, key::Tab}},
     .left = false,
     .alerts = {key::CtrlEnter, key::CtrlEsc}},
    {.name = "AnEntryTakesUpItselfWhenUpIsNotAlerted",
     .script = "Up Ctrl-Esc",
     .start = Date,
     .current = Text,
     .alerts = {key::CtrlEnter, key::CtrlEsc}},
    {.name = "AScreensOwnAlertedKeyEndsTheTurnInTheField",
     .script = "\"q\" F3 Ctrl-Esc",
     .steps = {{Text, key::F3}},
     .current = Text,
     .alerts = {key::CtrlEnter, key::CtrlEsc, key::F3}},
};

TEST_F(DialogTest, KeysOfATurn) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const int beepsBefore = term_.beeps();
    const Outcome out = run(c);
    EXPECT_EQ(out.steps, c.steps);
    EXPECT_EQ(out.left, c.left);
    EXPECT_EQ(term_.beeps() - beepsBefore, c.beeps);
    if (c.current != 0) { EXPECT_EQ(current_, c.current); }
    EXPECT_EQ(text_.view(), c.text);
  }
}

// Text typed into a field and backed out of with Esc is not stored; a pass from the field
// before stores it first when the screen says so, even if the pass stops short of it.
TEST_F(DialogTest, APassStoresEveryFieldOrOnlyTheCurrentOne) {
  for (bool all : {true, false}) {
    SCOPED_TRACE(all ? "every field" : "the current one");
    SetUp();
    rt::String<4> a{}, b{};
    a.set("");
    b.set("");
    rt::Window win(10, 40, 1, 1, WindowColour);
    rt::Fields f(win);
    f.addHidden(1, 1);
    f.addEntry(2, 1, rt::Picture::text(4), rt::VarRef::of(a));
    f.addEntry(3, 1, rt::Picture::text(4), rt::VarRef::of(b));
    f.addHidden(4, 1);
    rt::DialogSettings settings;
    settings.passStoresAll = all;
    // The first field of the pass sends the cursor back, which ends the pass there.
    settings.completed = [](rt::Dialog& d, int field, int code) {
      if (field == 2 && code == key::None) d.select(2);
    };
    rt::Dialog dialog(f, settings);
    f.select(3);
    keys("\"zz\" Esc Ctrl-Enter Ctrl-Esc");
    for (int guard = 0; guard < 10 && dialog.turn() != rt::TurnEnd::Leave; ++guard) {}
    EXPECT_EQ(b.view(), all ? "zz" : "");
  }
}

TEST_F(DialogTest, ClosingGivesTheAlertsBack) {
  rt::Window win(10, 40, 1, 1, WindowColour);
  rt::Fields f(win);
  f.addPause(1, 1, "x");
  {
    rt::Dialog dialog(f, {});
    keys("Ctrl-Esc");
    EXPECT_EQ(dialog.turn(), rt::TurnEnd::Leave);
    EXPECT_TRUE(rt::isAlerted(key::Tab));
  }
  EXPECT_FALSE(rt::isAlerted(key::Tab));
  EXPECT_FALSE(rt::isAlerted(key::CtrlEsc));
}

}  // namespace
}  // namespace accept_test
