// The archived-entry form on ARCHIVE.DAT: its window cell for cell, the save without a save
// prompt, a shown entry, a delete, and another station's change.
#include "forms/edit_arch.h"

#include <gtest/gtest.h>

#include <string>

#include "data/files.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "shell/extra_keys.h"
#include "shell/globals.h"
#include "tests/support/on_each_backend.h"
#include "tests/support/screen_test.h"
#include "tests/support/station.h"

namespace formtest {
namespace {

using support::Station;

// The window opens at screen row 3, column 3: window row r is screen row 2 + r.
constexpr int screenRow(int r) { return 2 + r; }
// Columns shift by the same 2 as rows: window cell (5, 12), where the project field starts, is
// screen cell (7, 14).
constexpr int screenCol(int c) { return 2 + c; }

// Puts one archived entry on file and keeps its record number in entry_. The form works on the
// shared buffer data::ARC, while records() and stored() read through a Station with a record of
// its own, so they report what is on the file and not what was left in the buffer.
class EditArchTest : public support::ScreenTest {
 protected:
  EditArchTest() : ScreenTest("sundry-editarch-") {}
  void SetUp() override {
    ScreenTest::SetUp();
    if (HasFatalFailure()) return;
    EXTRAKEYS_(static_cast<int16_t>(rt::key::F10), static_cast<int16_t>(rt::key::F2));
    g::SingleMulti_ = "M";
    support::createShared(data::ARC_FILE);
    // The buffer is global and outlives a test, so it is cleared first; a field not set below
    // would otherwise keep whatever an earlier run left in it.
    data::ARC_FILE.clear();
    data::ARC.PROJECT.set("WEB");
    data::ARC.CLIENT.set("ACME");
    data::ARC.DATE.set(rt::dayNumber(1992, 3, 4));
    // Hours and money are whole hundredths: 250 shows as 2.50, 4500 as $45.00, and 11250 (2.50
    // times 45.00) as $112.50.
    data::ARC.HOURS.set(int64_t{250});
    data::ARC.JOB.set("Archived job");
    data::ARC.STATUS.set("P");
    data::ARC.RATE.set(int64_t{4500});
    data::ARC.TOTAL.set(int64_t{11250});
    data::ARC_FILE.add();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    entry_ = data::ARC_FILE.pointer();
  }
  void runOn(int16_t action, std::string_view script) {
    // The entry is read into data::ARC before the form starts, because the form edits that buffer.
    data::ARC_FILE.get(entry_);
    ASSERT_EQ(rt::errorCode(), 0);
    keys(script);
    g::ActionCode = action;
    EDIT_ARCH();
  }
  static int32_t records() {
    Station<data::ArchiveRecord> reader(data::ARC_FILE);
    return reader.file().records();
  }
  data::ArchiveRecord stored() {
    Station<data::ArchiveRecord> reader(data::ARC_FILE);
    reader.file().get(entry_);
    EXPECT_EQ(rt::errorCode(), 0);
    return reader.record;
  }
  int32_t entry_ = 0;
};

TEST_F(EditArchTest, DrawsItsWindowCellForCell) {
  patternScreen();
  const rt::Screen before = rt::screen();
  runOn(g::action::Change, "Ctrl-Esc");
  // The screen as it stood when the form asked for its first key: fully drawn, with nothing typed
  // yet.
  const rt::Screen& s = term_->screenAtKey(1);
  struct Cell {
    int row, col;
    const char* text;
  } cells[] = {
      {1, 23, " EDIT ARCHIVED DATA "}, {2, 18, "    Record will be Changed    "},
      {5, 4, "Project:WEB   "},        {6, 4, "Client :ACME  "},
      {7, 4, "Date   :03/04/92"},      {8, 4, "Hours  : 2.50"},
      {9, 4, "Job    :Archived job"},  {10, 4, "Status :P"},
      {11, 4, "Rate   :  $45.00"},     {12, 4, "Total  : $112.50"},
  };
  // The length of each text sets how many cells are compared, so the trailing blanks of
  // "Project:WEB   " check the padding of the field as well.
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text(s, screenRow(c.row), screenCol(c.col), static_cast<int>(std::string(c.text).size())), c.text);
  }
  EXPECT_EQ(s.at(screenRow(1), screenCol(1)).ch, rt::glyph::TL1);
  EXPECT_EQ(s.at(screenRow(14), screenCol(64)).ch, rt::glyph::BR1);
  EXPECT_EQ(s.at(screenRow(3), screenCol(64)).ch, rt::glyph::RT1);
  // The title is 20 characters long and fills columns 23 to 42; column 43 must be plain border
  // again.
  for (int c = 23; c <= 42; ++c) EXPECT_EQ(s.at(screenRow(1), screenCol(c)).attr, 0x0E) << "title column " << c;
  EXPECT_EQ(s.at(screenRow(1), screenCol(43)).ch, rt::glyph::H1);
  // The shadow lies one column right of the box and one row below it. It starts at row 3 and
  // column 5, so the cells just before those points must keep the attribute of the pattern
  // underneath.
  EXPECT_EQ(s.at(screenRow(3), screenCol(65)).attr, 0x08);
  EXPECT_EQ(s.at(screenRow(15), screenCol(5)).attr, 0x08);
  EXPECT_EQ(s.at(screenRow(2), screenCol(65)).attr, before.at(screenRow(2), screenCol(65)).attr);
  EXPECT_EQ(s.at(screenRow(15), screenCol(4)).attr, before.at(screenRow(15), screenCol(4)).attr);
  EXPECT_EQ(s.cursorRow(), screenRow(5));
  EXPECT_EQ(s.cursorCol(), screenCol(12));
  // The live screen after the return must equal the copy taken before the call, so the window has
  // to restore what it covered.
  EXPECT_EQ(rt::screen().dump(), before.dump());
}

TEST_F(EditArchTest, WhatEachActionWrites) {
  struct Row {
    const char* id;
    int16_t action;
    const char* script;
    int16_t actionOut;
    const char* job;  // stored afterwards (nullptr: deleted)
  };
  // Four Enters pass project, client, date and hours to reach the job; after the new text, four
  // more pass job, status and rate and end on the total. An action of 0 on return means the form
  // finished its work, while leaving or refusing keeps the action that was passed in.
  const Row rows[] = {
      {"Enter on the total saves at once", 2, "Enter Enter Enter Enter \"New job\" Enter Enter Enter Enter", 0,
       "New job"},
      {"F10 from a field saves", 2, "Enter Enter Enter Enter \"New job\" F10", 0, "New job"},
      {"leaving untouched", 2, "Ctrl-Esc", 2, "Archived job"},
      {"a shown entry: Enter writes nothing", 4, "Enter", 0, "Archived job"},
      {"a shown entry: a letter beeps, Ctrl-Esc leaves", 4, "\"x\" Ctrl-Esc", 4, "Archived job"},
      {"a delete confirmed with Enter", 3, "Enter", 0, nullptr},
      {"a delete refused with Esc", 3, "Esc", 3, "Archived job"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // The first row uses the set-up the framework already ran. Later rows need a fresh file, since
    // earlier ones change or delete the entry.
    if (&r != rows) {
      TearDown();
      SetUp();
    }
    runOn(r.action, r.script);
    EXPECT_EQ(g::ActionCode, r.actionOut);
    EXPECT_EQ(term_->script().extraKeys(), 0);
    EXPECT_TRUE(g::FormMessage.blank());
    if (r.job == nullptr) {
      EXPECT_EQ(records(), 0);
    } else {
      EXPECT_EQ(records(), 1);
      EXPECT_EQ(stored().JOB.str(), r.job);
    }
  }
}

TEST_F(EditArchTest, HoursTakeNoMinusSign) {
  // The hours' picture has no place for a sign: the minus beeps and the rest is typed.
  runOn(2, "Enter Enter Enter \"-2.50\" F10");
  // One beep for five typed characters: the minus is refused, and the digits and the point are
  // accepted.
  EXPECT_EQ(term_->beeps(), 1);
  EXPECT_EQ(stored().HOURS.get(), 250);
}

// The form against another station, on either back end.
class EditArchStations : public support::OnEachBackend<EditArchTest> {};

TEST_P(EditArchStations, AnotherStationsChangeIsCaught) {
  const std::string typed = "Enter Enter Enter Enter \"Mine\"";
  keysWithStation(
      typed,
      [this] {
        Station<data::ArchiveRecord> other(data::ARC_FILE);
        other.file().get(entry_);
        other.record.JOB.set("Theirs");
        other.file().put();
      },
      "F10 Ctrl-Esc Ctrl-Esc");
  // runOn() is not used here, since it would queue a script of its own over the one that carries
  // the other station's work.
  data::ARC_FILE.get(entry_);
  g::ActionCode = g::action::Change;
  EDIT_ARCH();
  // The typed part is 8 keys (four Enters and four letters), so F10 is key 9 and the screen at key
  // 10 shows the result of the refused save.
  const rt::Screen& after = term_->screenAtKey(keyCount(typed) + 2);
  EXPECT_NE(after.dump().find("Changed By Another Station!"), std::string::npos);
  EXPECT_EQ(text(after, screenRow(9), screenCol(12), 6), "Theirs");
  EXPECT_EQ(stored().JOB.str(), "Theirs");
  EXPECT_EQ(g::ActionCode, g::action::Change);
}

ON_EACH_BACKEND(EditArchStations);

}  // namespace
}  // namespace formtest
