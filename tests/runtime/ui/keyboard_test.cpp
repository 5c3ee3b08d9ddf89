// The keyboard: type-ahead, aliases, the current key code and the idle procedure, driven by
// the script terminal.
#include "runtime/ui/keyboard.h"

#include <gtest/gtest.h>

#include "runtime/term/keys.h"
#include "runtime/term/terminal_script.h"
#include "tests/support/fresh_run.h"

namespace {

namespace key = rt::key;

class KeyboardTest : public support::FreshRunTest {
 protected:
  void use(const char* script) {
    term_.append(script);
    rt::setTerminal(&term_);
  }
  rt::ScriptTerminal term_;
};

TEST_F(KeyboardTest, WaitKeyReturnsKeysInOrderAndSetsTheKeyCode) {
  use("\"a\" Enter F3");
  EXPECT_EQ(rt::waitKey(), 'a');
  EXPECT_EQ(rt::keyCode(), 'a');
  EXPECT_EQ(rt::waitKey(), key::Enter);
  EXPECT_EQ(rt::waitKey(), key::F3);
  EXPECT_EQ(rt::keyCode(), key::F3);
  // setKeyCode and a write through keyCodeLocation change the same stored code that waitKey sets,
  // and no key is taken for it.
  rt::setKeyCode(0);
  EXPECT_EQ(rt::keyCode(), 0);
  *rt::keyCodeLocation() = key::Tab;
  EXPECT_EQ(rt::keyCode(), key::Tab);
}

TEST_F(KeyboardTest, WaitingPresentsTheScreenFirst) {
  use("Enter");
  rt::screen().put(1, 1, "Shown", 0x07);
  (void)rt::waitKey();
  EXPECT_GE(term_.presents(), 1);
  EXPECT_EQ(term_.charAt(1, 1), 'S');
  rt::screen().put(1, 1, "     ", 0x07);
}

// An alias is applied when a key is read from the script, so equal F10 presses come out as
// CtrlEnter, CtrlEsc and finally F10 as the alias changes between the waits. Aliasing a key to
// itself undoes its alias.
TEST_F(KeyboardTest, AliasesApplyReplaceAndUndo) {
  use("F10 F10 F10 F2 Key260");
  rt::aliasKey(key::F10, key::CtrlEnter);
  rt::aliasKey(key::F2, key::CtrlEsc);
  rt::aliasKey(key::EscAlias, key::Esc);
  EXPECT_EQ(rt::aliased(key::F10), key::CtrlEnter);
  EXPECT_EQ(rt::aliased(key::CtrlEnter), key::CtrlEnter);  // the target keeps its meaning
  EXPECT_EQ(rt::waitKey(), key::CtrlEnter);
  rt::aliasKey(key::F10, key::CtrlEsc);  // replaced
  EXPECT_EQ(rt::waitKey(), key::CtrlEsc);
  rt::aliasKey(key::F10, key::F10);  // undone
  EXPECT_EQ(rt::waitKey(), key::F10);
  EXPECT_EQ(rt::waitKey(), key::CtrlEsc);  // the other aliases stay
  EXPECT_EQ(rt::waitKey(), key::Esc);
}

TEST_F(KeyboardTest, PeekKeyShowsWithoutTakingAndNeverWaits) {
  use("Pause \"x\" Enter");
  // The first peek uses up the Pause and reports 0 for it; the next one reaches the x.
  EXPECT_EQ(rt::peekKey(), 0);  // nothing waiting right now
  EXPECT_EQ(rt::peekKey(), 'x');
  EXPECT_EQ(rt::peekKey(), 'x');  // still there
  EXPECT_EQ(rt::waitKey(), 'x');
  EXPECT_EQ(rt::waitKey(), key::Enter);
}

TEST_F(KeyboardTest, PeekedKeysAreAliased) {
  use("F10");
  rt::aliasKey(key::F10, key::CtrlEnter);
  EXPECT_EQ(rt::peekKey(), key::CtrlEnter);
  rt::aliasKey(key::F10, key::F10);  // undoing later does not change a key already typed
  EXPECT_EQ(rt::waitKey(), key::CtrlEnter);
}

TEST_F(KeyboardTest, PushedKeyComesNextBeforeTypeAhead) {
  use("\"b\" \"c\"");
  // This peek moves b into the type-ahead while c stays in the script, so the pushed Esc has a
  // held key to get in front of.
  EXPECT_EQ(rt::peekKey(), 'b');
  rt::pushKey(key::Esc);
  EXPECT_EQ(rt::peekKey(), key::Esc);
  EXPECT_EQ(rt::waitKey(), key::Esc);
  EXPECT_EQ(rt::waitKey(), 'b');
  EXPECT_EQ(rt::waitKey(), 'c');
}

TEST_F(KeyboardTest, IdleProcedureRunsOnEachQuietTickAndNotOtherwise) {
  // Two quiet ticks come before a, none between a and b, and one before c, so the count goes 2, 2,
  // 3.
  use("Pause Pause \"a\" \"b\" Pause \"c\"");
  int calls = 0;
  rt::setIdle([&] { ++calls; }, 1000);
  EXPECT_EQ(rt::waitKey(), 'a');
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(rt::waitKey(), 'b');
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(rt::waitKey(), 'c');
  EXPECT_EQ(calls, 3);
}

TEST_F(KeyboardTest, IdleDrawingIsPresented) {
  use("Pause Enter");
  rt::setIdle([] { rt::screen().put(1, 70, "12:00PM", 0x5F); }, 1000);
  const int before = term_.presents();
  (void)rt::waitKey();
  EXPECT_GE(term_.presents(), before + 2);  // once on waiting, once after the idle drawing
  EXPECT_EQ(term_.charAt(1, 70), '1');
  EXPECT_EQ(term_.attrAt(1, 70), 0x5F);
  rt::screen().fill(1, 70, 1, 7, ' ', 0x07);
}

// A wait with no keys left would hang the run, so it gets CtrlEsc, counted in extraKeys. Polls get
// 0 and are not counted.
TEST_F(KeyboardTest, AnExhaustedScriptLetsPollsPassAndWaitsLeave) {
  use("\"a\"");
  EXPECT_EQ(rt::waitKey(), 'a');
  for (int i = 0; i < 500; ++i) ASSERT_EQ(rt::peekKey(), 0);  // a batch run polling goes on
  EXPECT_EQ(term_.extraKeys(), 0);
  EXPECT_EQ(rt::waitKey(), key::CtrlEsc);
  EXPECT_EQ(term_.extraKeys(), 1);
}

TEST_F(KeyboardTest, WithoutIdleProcedurePausesAreSkipped) {
  use("Pause Pause Enter");
  EXPECT_EQ(rt::waitKey(), key::Enter);
  // Nothing pending means that both Pauses were consumed along with Enter.
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(KeyboardTest, AlertsAreKeptUntilCleared) {
  rt::alertKey(key::CtrlEnter);
  rt::alertKey(key::Tab);
  EXPECT_TRUE(rt::isAlerted(key::CtrlEnter));
  EXPECT_TRUE(rt::isAlerted(key::Tab));
  EXPECT_FALSE(rt::isAlerted(key::Enter));
  rt::clearAlerts();
  EXPECT_FALSE(rt::isAlerted(key::CtrlEnter));
}

// F10 is still unread in the script when the keyboard is reset. The reset clears the pushed q, the
// alias, the alert and the key code, but the terminal stays attached with its script, so F10
// arrives as itself.
TEST_F(KeyboardTest, ResetForgetsEverything) {
  use("F10");
  rt::aliasKey(key::F10, key::CtrlEnter);
  rt::alertKey(key::Tab);
  rt::pushKey('q');
  rt::setKeyCode(key::Esc);
  rt::setIdle([] {}, 10);
  rt::resetKeyboard();
  EXPECT_EQ(rt::keyCode(), 0);
  EXPECT_FALSE(rt::isAlerted(key::Tab));
  EXPECT_EQ(rt::waitKey(), key::F10);  // neither the pushed key nor the alias survived
}

// This test runs without the fixture, so it detaches the terminal itself and resets the keyboard
// at both ends to keep held keys and codes from passing between tests.
TEST(KeyboardDetached, WithoutATerminalEveryWaitLeaves) {
  rt::setTerminal(nullptr);
  rt::resetKeyboard();
  EXPECT_EQ(rt::peekKey(), 0);  // a run polling for a key is not stopped
  EXPECT_EQ(rt::waitKey(), key::CtrlEsc);
  rt::resetKeyboard();
}

}  // namespace
