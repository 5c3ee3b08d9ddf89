/*
 * Tests the keyboard aliases, the clock in row 1 and two small services of the shell. EXTRAKEYS_
 * maps up to three keys to Ctrl-Enter, Ctrl-Esc and Esc, and the tests follow such keys from the
 * alias table through waitKey to a field's accept. The clock is checked first as text, then as
 * cells on a patterned screen, and last as the idle procedure that runs during a wait. Keys come
 * from a script and the time from a fixed clock, so results don't depend on the machine.
 */
#include <gtest/gtest.h>

#include "runtime/base/clock.h"
#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/ui/fields.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/window.h"
#include "shell/clock_proc.h"
#include "shell/dos_services.h"
#include "shell/extra_keys.h"
#include "shell/globals.h"
#include "shell/key_code_service.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

using namespace rt::key;

class ExtraKeysTest : public ShellTest {};

struct Expect {
  int from, to;
};

// A key without an alias is expected to map to itself, so the same list can check both set and
// removed aliases.
void expectAliases(std::initializer_list<Expect> expected) {
  for (const Expect& e : expected) EXPECT_EQ(rt::aliased(e.from), e.to) << "key " << e.from;
}

TEST_F(ExtraKeysTest, MainProcedureCallMakesF10F2AndKey260ActAsTheirTargets) {
  // The position decides the target: first Ctrl-Enter, second Ctrl-Esc, third Esc.
  EXTRAKEYS_(F10, F2, EscAlias);
  expectAliases({{F10, CtrlEnter},
                 {F2, CtrlEsc},
                 {EscAlias, Esc},
                 {CtrlEnter, CtrlEnter},
                 {CtrlEsc, CtrlEsc},
                 {Esc, Esc},
                 {F3, F3}});
  EXPECT_EQ(shell::extraKey(1), F10);
  EXPECT_EQ(shell::extraKey(2), F2);
  EXPECT_EQ(shell::extraKey(3), EscAlias);
}

TEST_F(ExtraKeysTest, LaterCallsReplaceRemoveOrKeepEachSlot) {
  struct Row {
    const char* id;
    // An omitted argument keeps the slot, 0 empties it, and another key replaces the one there.
    std::optional<int16_t> first, second, third;
    // The lists' storage lives as long as the rows array they are written in; a Row copied out of
    // it would not keep them alive.
    std::initializer_list<Expect> after;
  };
  const Row rows[] = {
      {"0 first, others left out: F10 back, F2 and 260 stay",
       int16_t{0},
       std::nullopt,
       std::nullopt,
       {{F10, F10}, {F2, CtrlEsc}, {EscAlias, Esc}}},
      {"all left out: nothing changes",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {{F10, CtrlEnter}, {F2, CtrlEsc}, {EscAlias, Esc}}},
      {"new first key replaces F10",
       int16_t{fn(9)},
       std::nullopt,
       std::nullopt,
       {{fn(9), CtrlEnter}, {F10, F10}, {F2, CtrlEsc}}},
      {"0 for the second only", std::nullopt, int16_t{0}, std::nullopt, {{F10, CtrlEnter}, {F2, F2}, {EscAlias, Esc}}},
      {"third replaced", std::nullopt, std::nullopt, int16_t{F3}, {{EscAlias, EscAlias}, {F3, Esc}, {F10, CtrlEnter}}},
      {"all zero", int16_t{0}, int16_t{0}, int16_t{0}, {{F10, F10}, {F2, F2}, {EscAlias, EscAlias}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // Each row starts again from the same three aliases, so the order of the rows doesn't matter.
    rt::resetKeyboard();
    shell::forgetExtraKeys();
    EXTRAKEYS_(F10, F2, EscAlias);
    // With F3 as the third argument alone, F3 now gives Esc, key 260 is itself again, and F10 and
    // F2 keep their targets.
    EXTRAKEYS_(r.first, r.second, r.third);
    expectAliases(r.after);
    expectAliases({{CtrlEnter, CtrlEnter}, {CtrlEsc, CtrlEsc}, {Esc, Esc}});
  }
}

TEST_F(ExtraKeysTest, AliasedKeysReachWaitingProceduresAsTheirTargets) {
  // F9 has no alias and shows that other keys pass unchanged.
  keys("F10 F2 Key260 F9");
  EXTRAKEYS_(F10, F2, EscAlias);
  EXPECT_EQ(rt::waitKey(), CtrlEnter);
  EXPECT_EQ(rt::waitKey(), CtrlEsc);
  EXPECT_EQ(rt::waitKey(), Esc);
  EXPECT_EQ(rt::waitKey(), fn(9));
}

TEST_F(ExtraKeysTest, InAFieldF10AcceptsF2AbandonsAndKey260BacksUp) {
  struct Row {
    const char* id;
    const char* script;
    int field;    // the field the accept ended on
    int keyCode;  // as the procedure sees it
  };
  const Row rows[] = {
      {"f10 as ctrl-enter", "F10", 2, CtrlEnter},
      {"ctrl-enter itself", "Ctrl-Enter", 2, CtrlEnter},
      {"f2 as ctrl-esc", "F2", 2, CtrlEsc},
      {"ctrl-esc itself", "Ctrl-Esc", 2, CtrlEsc},
      {"key 260 backs up like esc", "Key260", 1, Esc},
      {"esc itself", "Esc", 1, Esc},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    keys(r.script);
    rt::resetKeyboard();
    shell::forgetExtraKeys();
    EXTRAKEYS_(F10, F2, EscAlias);
    // Just the targets are alerted, after the reset. F10 and F2 end the accept because they arrive
    // already translated.
    rt::alertKey(CtrlEnter);
    rt::alertKey(CtrlEsc);
    rt::Window w(5, 20, 5, 5, 0x1F);
    rt::Fields f(w);
    rt::String<4> value{};
    value.set("");
    // Gives Esc an earlier field to go back to: the accept starts on field 2 and ends on field 1.
    f.addHidden(1, 1);
    f.addEntry(2, 2, rt::Picture::text(4), rt::VarRef::of(value));
    f.select(2);
    f.accept();
    EXPECT_EQ(f.field(), r.field);
    EXPECT_EQ(rt::keyCode(), r.keyCode);
  }
}

class ClockTest : public ShellTest {};

TEST_F(ClockTest, TwelveHourTimeAndShortDate) {
  struct Row {
    int h, m;
    const char* text;
  };
  const Row rows[] = {{0, 0, "12:00AM"},  {0, 59, "12:59AM"},  {9, 5, "09:05AM"},  {11, 59, "11:59AM"},
                      {12, 0, "12:00PM"}, {13, 30, "01:30PM"}, {23, 59, "11:59PM"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    // Adding 5999 makes it the last hundredth of the minute, so a time rounded up would show. For
    // 13:30 the value is 810 * 6000 + 5999, still 01:30PM.
    EXPECT_EQ(shell::clockTime((r.h * 60 + r.m) * 6000 + 5999), r.text);
  }
  EXPECT_EQ(shell::clockDate(rt::dayNumber(2026, 12, 22)), "26/12/22");
  EXPECT_EQ(shell::clockDate(rt::dayNumber(2001, 2, 3)), "01/02/03");
}

TEST_F(ClockTest, DrawsWhatTheSwitchesAskForOnRow1) {
  struct Row {
    const char* id;
    uint8_t date, time;
    bool dateShown, timeShown;
  };
  const Row rows[] = {
      {"only time", 0, 1, false, true},
      {"only date", 1, 0, true, false},
      {"both", 1, 1, true, true},
      {"neither", 0, 0, false, false},
  };
  rt::setFixedClock(rt::dayNumber(2026, 12, 22), (14 * 60 + 5) * 6000);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // Redrawn for each row, so a clock left by the row before can't be mistaken for a new one.
    patternScreen();
    const rt::Screen before = rt::screen();
    g::DateSwitch = r.date;
    g::TimeSwitch = r.time;
    CLOCK_();
    const rt::Screen& s = rt::screen();
    // The date takes ten cells, columns 3 to 12, with a blank on either side of its eight
    // characters.
    if (r.dateShown) {
      EXPECT_EQ(text(s, 1, 3, 10), " 26/12/22 ");
      for (int c = 3; c <= 12; ++c) EXPECT_EQ(s.at(1, c).attr, 0x5F) << c;
    } else {
      for (int c = 3; c <= 12; ++c) EXPECT_EQ(s.at(1, c), before.at(1, c)) << c;
    }
    // The time takes nine cells, columns 70 to 78: seven characters and two blanks.
    if (r.timeShown) {
      EXPECT_EQ(text(s, 1, 70, 9), " 02:05PM ");
      for (int c = 70; c <= 78; ++c) EXPECT_EQ(s.at(1, c).attr, 0x5F) << c;
    } else {
      for (int c = 70; c <= 78; ++c) EXPECT_EQ(s.at(1, c), before.at(1, c)) << c;
    }
    // Nothing else on the screen changes.
    for (int c : {1, 2, 13, 69, 79, 80}) EXPECT_EQ(s.at(1, c), before.at(1, c)) << c;
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(s.rowText(row), before.rowText(row));
  }
}

TEST_F(ClockTest, RunsAsTheIdleProcedureWhileAKeyIsAwaited) {
  rt::setFixedClock(rt::dayNumber(2026, 12, 22), (9 * 60 + 41) * 6000);
  g::TimeSwitch = 1;
  keys("Pause Space");
  rt::setIdle(CLOCK_);
  // Covers the whole screen, so the clock has to be drawn over an open window to be seen.
  rt::Window cover(25, 80, 1, 1, 0x1F);
  // The scripted pause is not returned as a key; the wait goes on until the space.
  EXPECT_EQ(rt::waitKey(), ' ');
  EXPECT_EQ(text(term_->last(), 1, 70, 9), " 09:41AM ");
}

class ServiceTest : public ShellTest {};

TEST_F(ServiceTest, ClearKeyCodeForgetsTheLastKey) {
  keys("Esc");
  EXPECT_EQ(rt::waitKey(), Esc);
  EXPECT_EQ(rt::keyCode(), Esc);
  CLRKCD();
  EXPECT_EQ(rt::keyCode(), 0);
  // The location must read 0 as well, so code that looks at the key through the pointer sees it
  // cleared.
  EXPECT_EQ(*rt::keyCodeLocation(), 0);
}

TEST_F(ServiceTest, GodosEndsTheProgramWithItsCode) {
  for (int16_t code : {int16_t{0}, int16_t{1}, int16_t{7}}) {
    SCOPED_TRACE(code);
    // The call ends its process, so it runs in a child process whose exit code is checked while
    // the test program carries on.
    EXPECT_EXIT(GODOS(code), ::testing::ExitedWithCode(code), "");
  }
}

}  // namespace
}  // namespace shelltest
