// The client form " CLIENT INFORMATION ": the window as drawn, the cursor order, the code
// lock and the duplicate code, the F3 lookups of terms and status (chosen and not), the notes
// as a text area kept byte for byte, the last-contact stamp and the action codes it returns,
// and another station changing only the notes.
#include "forms/fu_update.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "browse/lu_status.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/base/values.h"
#include "runtime/term/screen.h"
#include "shell/globals.h"
#include "tests/forms/client_fixture.h"
#include "tests/support/on_each_backend.h"
#include "tests/support/vfs_shim.h"

namespace clienttest {
namespace {

// Padded to the memo's 300 characters, as the file keeps it.
std::string padded(std::string_view notes) {
  // The resize cuts as well as pads, so a text longer than the memo would lose its end. "notes of
  // the other station" is 26 characters and gets 274 blanks.
  std::string s(notes);
  s.resize(data::kClientMemoSize, ' ');
  return s;
}

// Each test queues its whole key script first, then lets FU_UPDATE run to its end, and only
// afterwards looks at what the screens were. screenAtKey(k) is the screen as it stood when key k,
// counted from 1, was about to be read. The effect of the last key of a script part is therefore
// on the screen at keyCount(part) + 1. A quoted text counts one key for each character typed.
class ClientFormTest : public ClientTest {
 protected:
  // The form with the status lookup the call list hands it, or with `statuses`.
  void runForm(int32_t n, int16_t action, std::string_view script, const forms::Lookup& statuses = LU_STATUS) {
    // A record number opens the form on that client; 0 stands for an add, which starts from a
    // cleared record buffer.
    if (n != 0) {
      readClient(n);
    } else {
      data::CLI_FILE.clear();
      data::CLI_FILE.get(int32_t{0});
    }
    // Taken from the record buffer, so it has to follow the read or the clear above: the client's
    // code on entry for a change, the cleared code for an add. The form needs it before it starts.
    g::SavedClient.set(data::CLI.CODE.raw());
    keys(script);
    g::ActionCode = action;
    FU_UPDATE(statuses);
  }
  // Enter from the code field to the status field (field 10).
  static std::string toStatus() { return "Enter Enter Enter Enter Enter Enter Enter Enter"; }
  // A client with a value in each field the form draws, chosen so that a wrong picture or a
  // swapped field shows. ZIP 2134 and ZIP4 45 need their leading zeros (02134-0045), the scaled
  // 8550 with two decimals has to come out as 85.50, and 2 November tells month from day in
  // 11/02/26. Returns the record number of the client added.
  int32_t fullClient() {
    data::CLI_FILE.clear();
    data::ClientRecord& c = data::CLI;
    c.CODE.set("ACME");
    c.TERMS.set("N3");
    c.NAME.set("Acme Tools");
    c.TAX_ID.set(123456789);
    c.ATTENTION.set("Jo Smith");
    rt::VarRef::of(c.AC).setScaled(555, 0);
    rt::VarRef::of(c.PHONE_NUMB).setScaled(1234567, 0);
    c.STREET.set("1 Main St");
    c.STATUS.set("ACTIVE");
    c.ADDRESS2.set("Suite 4");
    c.LASTDTE.set(rt::dayNumber(2026, 11, 2));
    c.CITY.set("Springfield");
    c.CALLBACK.set(rt::dayNumber(2027, 1, 15));
    c.STATE.set("IL");
    c.ZIP.set(2134);
    c.ZIP4.set(45);
    rt::VarRef::of(c.RATE).setScaled(8550, 2);
    // Copies the 17 characters without the terminating zero, because the memo is a fixed-size
    // buffer of text and not a C string.
    std::memcpy(data::CLI_MEMO, "Prefers mornings.", 17);
    data::CLI_FILE.add();
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // int32_t does not allow.
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    return data::CLI_FILE.pointer();
  }
};

// Compares three states: the patterned screen before the form, the form waiting for its first key,
// and the screen after it has closed. The pattern makes visible what the shadow keeps from beneath
// it and what the form fails to put back.
TEST_F(ClientFormTest, DrawsItsWindowCellForCell) {
  const int32_t n = fullClient();
  patternScreen();
  // A copy, not a reference: the form draws on the live screen, and the comparisons below need the
  // cells as they were before.
  const rt::Screen before = rt::screen();
  runForm(n, g::action::Change, "Ctrl-Esc");
  const rt::Screen& s = term_->screenAtKey(1);
  // Takes rows and columns counted from the window's own corner, so (1, 1) is its top left and
  // (21, 74) its bottom right, and turns them into screen positions.
  auto at = [&s](int r, int c) { return s.at(formRow(r), formCol(c)); };

  EXPECT_EQ(at(1, 1).ch, rt::glyph::TL1);
  EXPECT_EQ(at(1, 1).attr, 0x70);
  EXPECT_EQ(at(21, 74).ch, rt::glyph::BR1);
  EXPECT_EQ(at(12, 1).ch, rt::glyph::LT1);
  EXPECT_EQ(at(19, 74).ch, rt::glyph::RT1);
  EXPECT_EQ(fieldText(s, 1, 30, 20), " CLIENT INFORMATION ");
  // The title is 20 characters from column 30, so its colour must end at column 49, with the
  // border line going on at 29 and 50.
  for (int c = 30; c <= 49; ++c) EXPECT_EQ(at(1, c).attr, 0x0E) << c;
  EXPECT_EQ(at(1, 29).ch, rt::glyph::H1);
  EXPECT_EQ(at(1, 50).ch, rt::glyph::H1);
  // The message line in the gap of the bottom line.
  EXPECT_EQ(fieldText(s, 21, 24, 30), rt::centre("Record will be Changed", 30));
  for (int c = 24; c <= 53; ++c) EXPECT_EQ(at(21, c).attr, 0x0E) << c;
  EXPECT_EQ(at(21, 23).ch, rt::glyph::H1);
  EXPECT_EQ(at(21, 54).ch, rt::glyph::H1);
  // The prompt row.
  for (int c = 2; c <= 73; ++c) EXPECT_EQ(at(20, c).attr, 0x0C) << c;
  EXPECT_EQ(at(20, 1).ch, rt::glyph::V1);
  EXPECT_EQ(fieldText(s, 20, 31, 15), "ENTER TO ACCEPT");
  // The lookup marks and their note.
  for (const auto& [r, c] : std::vector<std::pair<int, int>>{{3, 48}, {6, 48}, {11, 28}}) {
    EXPECT_EQ(at(r, c).ch, '*') << r << "," << c;
    EXPECT_EQ(at(r, c).attr, 0x1C) << r << "," << c;
  }
  EXPECT_EQ(fieldText(s, 11, 30, 19), "F3 Lookup Available");
  for (int c = 30; c <= 48; ++c) EXPECT_EQ(at(11, c).attr, 0x1B) << c;

  struct Cell {
    int row, col;
    const char* text;
  };
  const Cell cells[] = {
      {3, 3, "Code      :ACME  "},          {3, 49, "Terms     :N3"},         {4, 3, "Name      :Acme Tools"},
      {4, 49, "Tax ID #  : 123456789"},     {5, 3, "Attention :Jo Smith"},    {5, 49, "Phone     :(555)123-4567"},
      {6, 3, "Street    :1 Main St"},       {6, 49, "Status    :ACTIVE"},     {7, 3, "Address2  :Suite 4"},
      {7, 49, "Last Date :11/02/26"},       {8, 3, "City      :Springfield"}, {8, 49, "Callback  :01/15/27"},
      {9, 3, "State     :IL   02134-0045"}, {9, 49, "Rate      :  85.50"},    {13, 36, "Notes"},
      {14, 9, "Prefers mornings."},
  };
  // The length of each expected text is also the width read from the screen. Trailing blanks
  // therefore count: "ACME  " checks that the two unused columns of the six-character code field
  // are blank.
  for (const Cell& c : cells) {
    EXPECT_EQ(fieldText(s, c.row, c.col, static_cast<int>(std::strlen(c.text))), c.text) << c.row << "," << c.col;
  }
  EXPECT_EQ(at(3, 14).attr, 0x70) << "the code is being edited";

  using Cells = std::vector<std::pair<int, int>>;
  // A shadow cell changes only its attribute to 0x08 and keeps the character beneath, so the two
  // are checked apart.
  for (const auto& [r, c] : Cells{{3, 75}, {22, 76}, {22, 4}, {12, 76}}) {
    SCOPED_TRACE(testing::Message() << "shadow at " << r << "," << c);
    EXPECT_EQ(at(r, c).attr, 0x08);
    EXPECT_EQ(at(r, c).ch, before.at(formRow(r), formCol(c)).ch);
  }
  // These cells lie next to the shadow but outside it: in column 76 row 2 is still free and row 12
  // is not, in row 22 column 3 is free and column 4 is not. They must equal the old screen in
  // character and attribute.
  for (const auto& [r, c] : Cells{{1, 75}, {2, 76}, {22, 1}, {22, 3}}) {
    SCOPED_TRACE(testing::Message() << "free corner at " << r << "," << c);
    EXPECT_EQ(at(r, c), before.at(formRow(r), formCol(c)));
  }
  // By now the form has returned, so this checks that it put back what it covered. ASSERT stops at
  // the first differing cell, where EXPECT would report each one of them.
  for (int r = 1; r <= rt::Screen::Rows; ++r) {
    for (int c = 1; c <= rt::Screen::Cols; ++c) ASSERT_EQ(rt::screen().at(r, c), before.at(r, c)) << r << "," << c;
  }
}

TEST_F(ClientFormTest, TheCursorMovesThroughTheFieldsInTheirOrder) {
  const int32_t n = fullClient();
  const std::pair<int, int> order[] = {
      {3, 14}, {3, 60}, {4, 14}, {4, 60}, {5, 14}, {5, 61}, {5, 65}, {6, 14}, {6, 60},
      {7, 14}, {7, 60}, {8, 14}, {8, 60}, {9, 14}, {9, 19}, {9, 25}, {9, 60}, {14, 9},
  };
  std::string script;
  // One Enter for each of the 18 stops. The screen at key 1 has the cursor on the code before any
  // Enter, the one at key 18 has it on the notes, and the 18th Enter leads to the save prompt seen
  // at key 19.
  for (size_t i = 0; i < std::size(order); ++i) script += "Enter ";
  runForm(n, g::action::Change, script + "Ctrl-Esc");
  for (size_t i = 0; i < std::size(order); ++i) {
    const rt::Screen& s = term_->screenAtKey(i + 1);
    EXPECT_TRUE(s.cursorVisible()) << i;
    EXPECT_EQ(s.cursorRow(), formRow(order[i].first)) << i;
    EXPECT_EQ(s.cursorCol(), formCol(order[i].second)) << i;
  }
  const rt::Screen& prompt = term_->screenAtKey(std::size(order) + 1);
  EXPECT_FALSE(prompt.cursorVisible());
  EXPECT_EQ(prompt.at(formRow(20), formCol(31)).attr, 0x70) << "the save prompt is current";
  EXPECT_EQ(g::ActionCode, g::action::Change) << "nothing typed: left at once";
}

// A row without a message is one that saves; a row with one leaves through Ctrl-Esc, and its
// screen is checked right after the Enter that ends the code field. The codes on file are compared
// in both kinds.
TEST_F(ClientFormTest, TheCodeOfAnExistingClientStaysAndARepeatedCodeIsRefused) {
  struct Case {
    const char* id;
    int16_t action;
    const char* keys;
    const char* message;             // on the form after the code's Enter
    const char* shown;               // the code field then
    std::vector<std::string> codes;  // on file afterwards, in record order
  };
  const Case cases[] = {
      {"a change to another client's code",
       g::action::Change,
       "\"BETA\" Enter Ctrl-Esc Ctrl-Esc",
       "Creates Duplicate Entry!",
       "BETA  ",
       {"ALPHA", "BETA"}},
      {"a change to a new code puts the old one back",
       g::action::Change,
       "\"NEWCD\" Enter Ctrl-Esc Ctrl-Esc",
       "Record will be Changed",
       "ALPHA ",
       {"ALPHA", "BETA"}},
      {"saved with Ctrl-Enter, the old code is kept",
       g::action::Change,
       "\"NEWCD\" Ctrl-Enter",
       nullptr,
       nullptr,
       {"ALPHA", "BETA"}},
      {"an add of a code on file, in other letters",
       g::action::Add,
       "\"beta\" Enter Ctrl-Esc Ctrl-Esc",
       "Creates Duplicate Entry!",
       "beta  ",
       {"ALPHA", "BETA"}},
      {"an add of a new code", g::action::Add, "\"GAMMA\" Ctrl-Enter", nullptr, nullptr, {"ALPHA", "BETA", "GAMMA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The first case runs on the fixture the framework has set up; each later one rebuilds it, so
    // that record numbers start again at 1 and no client, key or beep of the case before is left.
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    const int32_t alpha = addClient({.code = "ALPHA", .name = "Alpha"});
    addClient({.code = "BETA", .name = "Beta"});
    runForm(c.action == g::action::Add ? 0 : alpha, c.action, c.keys);

    if (c.message != nullptr) {
      // Cuts the script before its first Enter to count the keys typed into the code. "BETA" is 4
      // keys and its Enter the 5th, so the form's answer is on the screen at key 6, which is
      // keyCount + 2.
      const std::string typed = std::string(c.keys).substr(0, std::string(c.keys).find(" Enter"));
      const rt::Screen& s = term_->screenAtKey(keyCount(typed) + 2);
      EXPECT_EQ(formMessage(s), c.message);
      EXPECT_EQ(fieldText(s, 3, 14, 6), c.shown);
      // The expected message decides the rest: a refusal beeps once and holds the cursor at column
      // 14, an accepted or restored code moves on to the terms at column 60 without a beep.
      const bool refused = std::string(c.message) == "Creates Duplicate Entry!";
      EXPECT_EQ(term_->beeps(), refused ? 1 : 0);
      EXPECT_EQ(s.cursorCol(), formCol(refused ? 14 : 60)) << "refused: the cursor stays on the code";
      EXPECT_EQ(g::ActionCode, c.action) << "left without saving";
    } else {
      EXPECT_EQ(g::ActionCode, g::action::Change) << "the call list gets 2 after an add or a change";
    }
    std::vector<std::string> codes;
    // ALPHA and BETA are records 1 and 2, so an add can only show up as record 3; numbers not on
    // file are skipped.
    for (int32_t r = 1; r <= 3; ++r) {
      const Stored st = stored(r);
      if (st.found) codes.push_back(st.record.CODE.str());
    }
    EXPECT_EQ(codes, c.codes);
    // An unread key would mean that the form ended sooner than the script expects. The second
    // Ctrl-Esc of the unsaved cases is read too, as the answer to the question about losing
    // changes.
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0);
  }
}

TEST_F(ClientFormTest, F3OnTheTermsShowsTheNoticeAndTakesTheTermFound) {
  struct Case {
    const char* id;
    const char* typed;  // into the terms field before F3 (nothing: as stored)
    const char* shown;  // the field after the lookup
  };
  const Case cases[] = {
      {"a term on file, typed in other letters", "\"n3\" ", "N3"},
      {"a term not on file stays as typed", "", "ZZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    // The client's own term ZZ is not in the table. The first case types n3 over it and must get
    // back N3 in the letters of the file; the second presses F3 on ZZ itself and must keep it.
    addTerms({"N3", "COD"});
    const int32_t n = addClient({.code = "ALPHA", .name = "Alpha", .terms = "ZZ"});
    const std::string before = std::string("Enter ") + c.typed + "F3";
    runForm(n, g::action::Change, before + " Space Ctrl-Esc Ctrl-Esc");

    // In the first case Enter, n, 3 and F3 are 4 keys. The notice is then on the screen at key 5,
    // Space closes it, the form is back at key 6, and the first Ctrl-Esc brings up the question
    // seen at key 7.
    const size_t f3 = keyCount(before);
    EXPECT_EQ(pauseMessage(term_->screenAtKey(f3 + 1)), "This procedure has not been completed!");
    const rt::Screen& after = term_->screenAtKey(f3 + 2);
    EXPECT_EQ(fieldText(after, 3, 60, 2), c.shown);
    EXPECT_EQ(after.cursorCol(), formCol(60)) << "the cursor stays on the terms";
    EXPECT_EQ(formMessage(after), "Record will be Changed");
    // Expected in both cases: F3 on the terms marks the form changed even when no term was found
    // and the field reads as before.
    EXPECT_EQ(text(term_->screenAtKey(f3 + 3), 14, 31, 16), " Lose Changes ? ") << "the lookup marked the form changed";
    EXPECT_EQ(g::ActionCode, g::action::Change);
    EXPECT_EQ(term_->script().pending(), 0u);
  }
}

TEST_F(ClientFormTest, F3OnTheStatusPicksFromTheStatusTable) {
  struct Case {
    const char* id;
    const char* status;   // the client's status on entry
    const char* inTable;  // the keys in the status table
    const char* opensOn;  // the code under the bar when the table opens
    const char* shown;    // the status field afterwards
    bool changed;
  };
  const Case cases[] = {
      {"a pick fills the first six characters", "HOLD", "Down Enter", "HOLD", "PROSPE", true},
      {"nothing picked leaves the field", "HOLD", "Esc", "HOLD", "HOLD  ", false},
      {"a status kept cut to six opens on its code", "PROSPE", "Enter", "PROSPECT", "PROSPE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    addStatuses({"ACTIVE", "HOLD", "PROSPECT", "VIP"});
    const int32_t n = addClient({.code = "ALPHA", .name = "Alpha", .status = c.status});
    data::STA_FILE.get(int32_t{1});  // a status read earlier must not decide where the table opens
    // Eight Enters lead from the code to the status, since the phone has two stops, area code and
    // number. F3 is then key 9 and the table is on the screen at key 10.
    const std::string before = toStatus() + " F3";
    runForm(n, g::action::Change, before + " " + c.inTable + " Ctrl-Esc Ctrl-Esc");

    const size_t f3 = keyCount(before);
    const rt::Screen& table = term_->screenAtKey(f3 + 1);
    // The status table's rows are screen rows 11 to 17, its bar from column 46.
    std::string underBar;
    // The bar is found by its attribute, not by a fixed row. If no row carries it, underBar stays
    // empty and the comparison fails.
    for (int r = 11; r <= 17; ++r) {
      if (table.at(r, 46).attr == 0x70) underBar = rt::clip(text(table, r, 47, 8));
    }
    EXPECT_EQ(underBar, c.opensOn);
    // With "Down Enter" the table reads keys 10 and 11, so the form is back on the screen at key
    // 12.
    const rt::Screen& after = term_->screenAtKey(f3 + keyCount(c.inTable) + 1);
    EXPECT_EQ(fieldText(after, 6, 60, 6), c.shown);
    EXPECT_EQ(after.cursorCol(), formCol(60)) << "the cursor stays on the status";
    EXPECT_EQ(formMessage(after), "Record will be Changed") << "the form's message, whatever the table did";
    // Ctrl-Esc asks "Lose Changes ?" only when the pick marked the form changed.
    const size_t question = f3 + keyCount(c.inTable) + 2;
    // The count of keys read is tested first because without a change the form ends at the first
    // Ctrl-Esc, and there is no screen for a key never read. After Esc in the table the question
    // would be at key 12, but only 11 keys are read.
    const bool asked =
        term_->keysRead() >= question && text(term_->screenAtKey(question), 14, 31, 16) == " Lose Changes ? ";
    EXPECT_EQ(asked, c.changed);
    EXPECT_EQ(g::ActionCode, g::action::Change);
    // The second Ctrl-Esc is there to answer the question. When none is asked it stays unread,
    // which leaves one key pending.
    EXPECT_EQ(term_->script().pending(), c.changed ? 0u : 1u);
  }
}

// F3 on the status calls the lookup the form was handed, with the action code 4: a pick (0
// back) takes the status it left in the status buffer; with none handed nothing is picked.
TEST_F(ClientFormTest, F3OnTheStatusCallsTheLookupItIsHanded) {
  int16_t seen = -1;  // the action code the lookup ran with
  // Builds a lookup that stands in for the status table. The lookup refers to the test's own
  // `seen`, but copies `pick`, which ends with the call that made it.
  const auto lookup = [&seen](bool pick) {
    return [&seen, pick] {
      seen = g::ActionCode;
      // Set whether or not anything is picked, so the second case proves that the form ignores the
      // buffer without a pick. WAITING has seven letters and the field takes six, hence WAITIN.
      data::STA.STATUS.set("WAITING");
      if (pick) g::ActionCode = g::action::None;
    };
  };
  struct Case {
    const char* id;
    forms::Lookup statuses;
    int16_t seen;
    const char* shown;  // the status field afterwards
    bool changed;
  };
  const Case cases[] = {
      {"a pick", lookup(true), g::action::Show, "WAITIN", true},
      {"nothing picked", lookup(false), g::action::Show, "HOLD  ", false},
      {"no lookup handed", {}, -1, "HOLD  ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    const int32_t n = addClient({.code = "ALPHA", .name = "Alpha", .status = "HOLD"});
    // Back to a value no action code here has; otherwise the case without a lookup would find the
    // 4 left by the case before.
    seen = -1;
    const std::string before = toStatus() + " F3";
    runForm(n, g::action::Change, before + " Ctrl-Esc Ctrl-Esc", c.statuses);

    EXPECT_EQ(seen, c.seen);
    const rt::Screen& after = term_->screenAtKey(keyCount(before) + 1);
    EXPECT_EQ(fieldText(after, 6, 60, 6), c.shown);
    EXPECT_EQ(after.cursorCol(), formCol(60)) << "the cursor stays on the status";
    EXPECT_EQ(formMessage(after), "Record will be Changed");
    // The lookup ran with the code 4 and may have left 0, yet the form must hand back the code it
    // was itself called with.
    EXPECT_EQ(g::ActionCode, g::action::Change);
    EXPECT_EQ(term_->script().pending(), c.changed ? 0u : 1u) << "Ctrl-Esc asks first only after a pick";
  }
}

TEST_F(ClientFormTest, TheNotesAreATextAreaKeptByteForByte) {
  // Two blanks, a letter of code page 437 (é, 0x82) and a wrap at the last blank that fits.
  const std::string typed =
      "Ask Mary  for the rate card at the café and the signed contract before the first of "
      "March; calls after 10am.";
  // The source text holds é as two bytes of UTF-8, the file as the single byte 0x82. The expected
  // bytes are made by exchanging the one for the other.
  std::string bytes = typed;
  bytes.replace(bytes.find("é"), std::strlen("é"), "\x82");
  std::string script = "\"NOTE1\" Enter";
  // The Enter after NOTE1 reaches the terms; 16 more pass the stops from there to the rate and put
  // the cursor into the notes.
  for (int i = 0; i < 16; ++i) script += " Enter";  // terms ... rate
  const std::string withNotes = script + " \"" + typed + "\"";
  runForm(0, g::action::Add, withNotes + " Enter Enter");

  // Taken after the last character and before the Enter that ends the area. The first line holds
  // "signed" and its blank, 55 columns; "contract" would need 63 of the 60, so it starts the
  // second line.
  const rt::Screen& s = term_->screenAtKey(keyCount(withNotes) + 1);
  // Each line ends at a blank (kept on its line), and nothing shows beyond the box.
  EXPECT_EQ(fieldText(s, 14, 9, 60), "Ask Mary  for the rate card at the café and the signed      ");
  EXPECT_EQ(fieldText(s, 15, 9, 60), "contract before the first of March; calls after 10am.       ");
  EXPECT_EQ(fieldText(s, 16, 9, 60), std::string(60, ' '));
  EXPECT_EQ(fieldText(s, 14, 69, 1), " ") << "the box is 60 columns";
  EXPECT_EQ(g::ActionCode, g::action::Change);
  const Stored st = stored(1);
  ASSERT_TRUE(st.found);
  EXPECT_EQ(st.record.CODE.str(), "NOTE1");
  // Wrapping is a matter of display only: the stored notes hold no line break or filler at the
  // wrap, just the typed text and blanks to the memo's end.
  EXPECT_EQ(st.notes, padded(bytes));
}

// Each case starts with ALPHA last contacted on an earlier date, so a stamp, a kept date and no
// date at all (0) can be told apart. Confirming a shown client stamps it although nothing was
// edited, and an add with a blank code is written but not stamped.
TEST_F(ClientFormTest, EverySaveButADeleteStampsTodayAsTheLastContact) {
  const int32_t earlier = rt::dayNumber(2026, 1, 5);
  struct Case {
    const char* id;
    int16_t action;
    const char* keys;
    int16_t after;        // the action code returned
    const char* message;  // the form message afterwards
    bool onFile;
    int32_t lastContact;  // on file afterwards
  };
  const Case cases[] = {
      {"an add", g::action::Add, "\"NEW\" Ctrl-Enter", 2, "Record will be Added", true, ClientTest::today()},
      {"an add without a code gets no stamp", g::action::Add, "Enter Enter \"No Code Ltd\" Ctrl-Enter", 2,
       "Record will be Added", true, 0},
      {"a change", g::action::Change, "Enter Enter \"New Name\" Ctrl-Enter", 2, "Record will be Changed", true,
       ClientTest::today()},
      {"a shown client confirmed", g::action::Show, "Enter", 4, "Press <Enter> to Continue", true, ClientTest::today()},
      {"leaving without saving", g::action::Change, "Enter Enter \"New Name\" Ctrl-Esc Ctrl-Esc", 2, "", true, earlier},
      {"a delete", g::action::Delete, "Enter", 0, "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    const int32_t n = addClient({.code = "ALPHA", .name = "Alpha", .lastContact = earlier});
    runForm(c.action == g::action::Add ? 0 : n, c.action, c.keys);

    EXPECT_EQ(g::ActionCode, c.after);
    // The form message is held centred in its 30 columns; aligning it left and clipping the blanks
    // lets the table give plain text.
    EXPECT_EQ(rt::clip(rt::leftAlign(g::FormMessage.view(), 30)), c.message);
    // ALPHA is record 1, so the added client is record 2; the other actions work on ALPHA itself.
    const int32_t written = c.action == g::action::Add ? 2 : n;
    const Stored st = stored(written);
    // Stops here if the record is missing or unexpectedly there, so the date is compared only for
    // a client really read from the file.
    ASSERT_EQ(st.found, c.onFile);
    if (c.onFile) { EXPECT_EQ(st.record.LASTDTE.get(), c.lastContact); }
    if (c.action == g::action::Add) { EXPECT_EQ(data::CLI_FILE.pointer(), written) << "the call list re-finds it"; }
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0);
  }
}

// The form against another station, on either back end.
class ClientFormStations : public support::OnEachBackend<ClientFormTest> {};

// The other station rewrites the client between the operator's last Enter and the Ctrl-Enter, with
// no field of the record changed. Only a comparison that includes the notes can notice it, and the
// save must then be refused.
TEST_P(ClientFormStations, NotesChangedByAnotherStationAreAConflict) {
  const int32_t n = addClient({.code = "ALPHA", .name = "Alpha", .notes = "old notes"});
  const std::string typed = "Enter Enter \"New Name\" Enter";
  readClient(n);
  g::SavedClient.set(data::CLI.CODE.raw());
  keysWithStation(
      typed,
      [n] {
        // The station has a record and a memo buffer of its own, so what it reads and writes does
        // not touch the buffers the form is editing.
        Station<data::ClientRecord> other(data::CLI_FILE);
        other.file().get(n);
        // The 26 characters cover the 9 of "old notes" completely, so nothing of the old text is
        // left behind the new.
        std::memcpy(other.memo.data(), "notes of the other station", 26);
        other.file().put();
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
      },
      "Ctrl-Enter Ctrl-Esc Ctrl-Esc");
  g::ActionCode = g::action::Change;
  FU_UPDATE(LU_STATUS);

  // The typed part is 11 keys and Ctrl-Enter the 12th, so the refusal is on the screen at key 13.
  // The name typed there is gone as well: the form shows the other station's record.
  const rt::Screen& refused = term_->screenAtKey(keyCount(typed) + 2);
  EXPECT_EQ(formMessage(refused), "Changed By Another Station!");
  EXPECT_EQ(fieldText(refused, 14, 9, 26), "notes of the other station") << "the other version is shown";
  EXPECT_EQ(fieldText(refused, 4, 14, 8), "Alpha   ");
  EXPECT_EQ(refused.cursorCol(), formCol(14));
  EXPECT_EQ(g::ActionCode, g::action::Change) << "left without saving";
  const Stored st = stored(n);
  EXPECT_EQ(st.record.NAME.str(), "Alpha");
  EXPECT_EQ(st.record.LASTDTE.get(), 0) << "no stamp without a save";
  EXPECT_EQ(st.notes, padded("notes of the other station"));
  EXPECT_EQ(term_->script().pending(), 0u);
}

// Another station adds the same code after the code field was passed; the save from a later
// field does not pass the code again, so the file's unique key refuses the add. The operator
// gives another code and saves.
TEST_P(ClientFormStations, ACodeAddedByAnotherStationMeanwhileIsRefusedByTheFile) {
  addClient({.code = "ALPHA", .name = "Alpha"});
  const std::string typed = "\"NEW\" Enter Enter \"New Client\" Enter";
  // Set up as runForm does for an add, but by hand, because keysWithStation has to queue the keys
  // with the other station's work between them.
  data::CLI_FILE.clear();
  data::CLI_FILE.get(int32_t{0});
  g::SavedClient.set("");
  keysWithStation(
      typed,
      [] {
        Station<data::ClientRecord> other(data::CLI_FILE);
        other.record.CODE.set("NEW");
        other.record.NAME.set("Other station's client");
        other.file().add();
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
      },
      "Ctrl-Enter \"NEW2\" Ctrl-Enter");
  g::ActionCode = g::action::Add;
  FU_UPDATE(LU_STATUS);

  const rt::Screen& refused = term_->screenAtKey(keyCount(typed) + 2);
  // Not the "Creates Duplicate Entry!" of the code field: this text comes with the refusal by the
  // file, so it shows which of the two checks caught the code.
  EXPECT_EQ(formMessage(refused), "Creates Duplicate Key");
  EXPECT_EQ(refused.cursorCol(), formCol(14)) << "back on the code";
  EXPECT_EQ(g::ActionCode, g::action::Change) << "added with the new code";
  std::vector<std::string> clients;
  // The station's client became record 2 and the retried add record 3. Reading on to 4 shows that
  // the refused attempt left no record of its own.
  for (int32_t r = 1; r <= 4; ++r) {
    const Stored st = stored(r);
    if (st.found) clients.push_back(st.record.CODE.str() + " " + st.record.NAME.str());
  }
  EXPECT_EQ(clients, (std::vector<std::string>{"ALPHA Alpha", "NEW Other station's client", "NEW2 New Client"}));
  EXPECT_EQ(stored(3).record.LASTDTE.get(), today());
  EXPECT_EQ(term_->script().pending(), 0u);
}

// The rewrite with today's date fails after the save itself was written: the failure is
// reported (the warning and an ERROR.LOG entry), never passed over in silence.
TEST_F(ClientFormTest, AFailedLastContactStampIsReported) {
  const int32_t earlier = rt::dayNumber(2026, 1, 5);
  const int32_t n = addClient({.code = "ALPHA", .name = "Alpha", .lastContact = earlier});
  support::VfsShim shim;
  bool armed = false, failing = false;
  // Rollback journals: the journal's deletion commits the change's write; every write after
  // it fails.
  shim.onDelete = [&](const char*) {
    // Returning OK lets this deletion go through, so the change is committed; only then does
    // writing start to fail, which hits the separate write of the stamp.
    if (armed) failing = true;
    return SQLITE_OK;
  };
  shim.onWrite = [&](const support::VfsShim::File&) { return failing ? SQLITE_IOERR_WRITE : SQLITE_OK; };
  // A file already open would keep going round the shim, so it is closed and shared again once the
  // hooks are in place.
  data::CLI_FILE.close();
  data::CLI_FILE.share();  // through the shim
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();

  const std::string typed = "Enter Enter \"New Name\"";
  readClient(n);
  g::SavedClient.set(data::CLI.CODE.raw());
  keys(typed + " Ctrl-Enter Space");
  // Armed just before Ctrl-Enter, key 11, so that a journal deleted earlier, while the form was
  // opened or filled in, does not start the failures too soon.
  alsoBeforeKey(keyCount(typed) + 1, [&armed] { armed = true; });
  g::ActionCode = g::action::Change;
  FU_UPDATE(LU_STATUS);
  // Ends the failures before the record is read back and the fixture is taken down.
  failing = false;

  EXPECT_TRUE(armed);
  EXPECT_EQ(g::ActionCode, g::action::Change) << "the change itself was written";
  EXPECT_EQ(term_->script().pending(), 0u) << "the warning waited for its key";
  const Stored st = stored(n);
  EXPECT_EQ(st.record.NAME.str(), "New Name");
  EXPECT_EQ(st.record.LASTDTE.get(), earlier);
  std::ifstream log("ERROR.LOG", std::ios::binary);
  std::stringstream entries;
  entries << log.rdbuf();
  EXPECT_NE(entries.str().find("FU_UPDATE stamp"), std::string::npos) << entries.str();
}

// The tests written with TEST_P run only once their suite is instantiated for the back ends.
ON_EACH_BACKEND(ClientFormStations);

}  // namespace
}  // namespace clienttest
