// The form engine on settings other than the log-entry form's: a file with a unique key
// (duplicate key on the save, a field check hook), a single-record file that is read on
// entry and rewritten after the save, and a file whose memo counts in the change check.
#include "forms/form_engine.h"

#include <gtest/gtest.h>

#include <cstring>

#include "data/files.h"
#include "runtime/base/errors.h"
#include "runtime/base/values.h"
#include "runtime/term/screen.h"
#include "shell/globals.h"
#include "tests/forms/form_fixture.h"

namespace formtest {
namespace {

using support::createShared;

// --- A status code form: one data field on STATUS.DAT, whose key is unique ---------------

// Window at screen row 11, column 13: message line at row 12, column 16; the code at row 15,
// column 31.
forms::FormSettings statusForm(forms::FormHook check) {
  // The check hook may be empty, which leaves a duplicate code to be caught by the save itself.
  forms::FormSettings f;
  f.window.rows = 8;
  f.window.cols = 38;
  f.window.row = 11;
  f.window.col = 13;
  f.window.help = "STAT_FOR";
  // Item positions count from 1 within the window, so with the window at (11, 13) the cell (5, 19)
  // is screen row 15, column 31.
  f.window.items = {rt::box(1, 1, 7, 36, 0x70), rt::line(3, 1, 36, 0x70), rt::gap(1, 13, 25, 0x0E),
                    rt::text(1, 14, "EDIT STATUS"), rt::text(5, 12, "Status:")};
  f.window.shadow = {3, 4};
  f.file = &data::STA_FILE;
  f.messageLine = {2, 4};
  f.firstField = {2, 34};
  // The field is bound to the global record buffer, so what is typed lands in data::STA and the
  // save writes it from there.
  f.dataFields = {forms::entryField(5, 19, rt::Picture::text(8), rt::VarRef::of(data::STA.STATUS), std::move(check))};
  f.lastField = {5, 27};
  f.deletePrompt = {5, 27};
  return f;
}

// Starts with the codes ALPHA and BETA on file, so that typing ALPHA over BETA, or adding it
// again, breaks the unique key.
class StatusFormTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    createShared(data::STA_FILE);
    alpha_ = addStatus("ALPHA");
    beta_ = addStatus("BETA");
  }
  void TearDown() override {
    // STATUS.DAT is opened by this class and not by the base, so it is closed here before the base
    // tears down.
    data::STA_FILE.close();
    FormTest::TearDown();
  }
  int32_t addStatus(std::string_view code) {
    data::STA.STATUS.set(code);
    data::STA_FILE.add();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    return data::STA_FILE.pointer();
  }
  // Lists the codes in physical order through a separate connection, which leaves data::STA and
  // the position of the form's file alone. The loop ends at the first read that sets an error
  // code, as the read past the last record does.
  std::vector<std::string> codes() {
    Station<data::StatusRecord> reader(data::STA_FILE);
    std::vector<std::string> out;
    reader.file().setPhysical();
    for (reader.file().next(); rt::errorCode() == 0; reader.file().next()) {
      out.push_back(reader.record.STATUS.str());
    }
    return out;
  }
  // Takes 30 cells of the message line and strips the blanks on both sides, so a centred message
  // compares equal to its bare text; an empty line gives "".
  static std::string message(const rt::Screen& s) {
    const std::string line = rt::clip(text(s, 12, 16, 30));
    const size_t start = line.find_first_not_of(' ');
    return start == std::string::npos ? "" : line.substr(start);
  }
  // Tries to hold and rewrite the record with its own contents, so a successful probe changes
  // nothing on file. It returns false when the record cannot be had under a hold.
  bool otherCanWrite(int32_t n) {
    Station<data::StatusRecord> other(data::STA_FILE);
    other.file().hold(0);
    other.file().get(n);
    if (rt::errorCode() != 0) return false;
    other.file().put();
    return rt::errorCode() == 0;
  }

  int32_t alpha_ = 0, beta_ = 0;
};

TEST_F(StatusFormTest, ADuplicateKeyOnAChangeShowsTheErrorAndReleasesTheHold) {
  const forms::FormSettings settings = statusForm({});
  data::STA_FILE.get(beta_);
  const char* typed = "\"ALPHA\" Enter";
  // ALPHA and Enter are 6 keys, so key 7 is the first one read after the failed save. The lambda
  // runs just before it, while the error is on the screen.
  const size_t next = keyCount(typed) + 1;
  bool released = false;
  int16_t actionMeanwhile = -1;
  keysWithStation(
      typed,
      [&] {
        released = otherCanWrite(beta_);
        // The action must still be Change at this moment; it becomes 0 only once GAMMA has been
        // saved.
        actionMeanwhile = g::ActionCode;
      },
      "\"GAMMA\" Enter");
  g::ActionCode = g::action::Change;
  forms::runForm(settings);

  const rt::Screen& s = term_->screenAtKey(next);
  EXPECT_EQ(message(s), "Creates Duplicate Key");
  EXPECT_EQ(s.cursorRow(), 15);
  EXPECT_EQ(s.cursorCol(), 31) << "cursor back on the code";
  EXPECT_TRUE(released);
  EXPECT_EQ(actionMeanwhile, g::action::Change);
  EXPECT_EQ(g::ActionCode, 0);
  // The second save rewrote the same record, so GAMMA takes BETA's place in physical order and no
  // third code appears.
  EXPECT_EQ(data::STA_FILE.pointer(), beta_);
  EXPECT_EQ(codes(), (std::vector<std::string>{"ALPHA", "GAMMA"}));
}

TEST_F(StatusFormTest, ADuplicateKeyOnAnAddKeepsTheChangesMadeFlag) {
  const forms::FormSettings settings = statusForm({});
  data::STA_FILE.clear();
  keys("\"ALPHA\" Enter Ctrl-Esc Ctrl-Esc");
  g::ActionCode = g::action::Add;
  forms::runForm(settings);
  EXPECT_EQ(message(term_->screenAtKey(7)), "Creates Duplicate Key");
  // Key 7 is the first Ctrl-Esc, and the prompt it raises is on the screen when key 8 is read. The
  // prompt appears because the failed add did not count as a save; the second Ctrl-Esc then
  // leaves.
  EXPECT_EQ(text(term_->screenAtKey(8), 14, 31, 16), " Lose Changes ? ");
  EXPECT_EQ(g::ActionCode, g::action::Add);
  EXPECT_EQ(codes(), (std::vector<std::string>{"ALPHA", "BETA"}));
  EXPECT_TRUE(g::FormMessage.blank());
}

TEST_F(StatusFormTest, AFieldCheckRefusesTheCodeOnEnterAndInASelectAllPass) {
  // The hook looks the typed code up in the key before anything is written. Its text ends in
  // "Entry!" where the failed save says "Key", so the message tells which of the two refused the
  // code.
  const forms::FormSettings settings = statusForm([](forms::FormRun& form) {
    if (data::STA_FILE.duplicate(data::STA_K1)) { form.refuse(form.field(), "Creates Duplicate Entry!"); }
  });
  struct Row {
    const char* id;
    const char* script;
  };
  const Row rows[] = {
      {"Enter", "\"ALPHA\" Enter Ctrl-Esc Ctrl-Esc"},
      {"Ctrl-Enter", "\"ALPHA\" Ctrl-Enter Ctrl-Esc Ctrl-Esc"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // Nothing is saved in either round, so the file can be reused, but the buffer took the typed
    // ALPHA and has to be read again.
    data::STA_FILE.get(beta_);
    keys(r.script);
    g::ActionCode = g::action::Change;
    forms::runForm(settings);
    const rt::Screen& s = term_->screenAtKey(7);
    EXPECT_EQ(message(s), "Creates Duplicate Entry!");
    EXPECT_EQ(s.cursorRow(), 15);
    EXPECT_EQ(term_->beeps(), 1);
    EXPECT_EQ(g::ActionCode, g::action::Change);
    // Both Ctrl-Esc keys were used: one to raise the question about the changes, one to leave.
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(codes(), (std::vector<std::string>{"ALPHA", "BETA"}));
  }
}

// --- A single-record form on MESSAGES.DAT: read on entry, rewritten after the save ---------

forms::FormSettings messagesForm(int& afterSaves) {
  forms::FormSettings f;
  f.window.rows = 12;
  f.window.cols = 50;
  f.window.row = 8;
  f.window.col = 19;
  f.window.help = "MESSAGES";
  // The box takes 11 of the 12 rows and 48 of the 50 columns; the transparent items cover the
  // strip left on the right and at the bottom.
  f.window.items = {rt::box(1, 1, 11, 48, 0x70),   rt::line(6, 1, 48, 0x70),      rt::gap(1, 20, 29, 0x0E),
                    rt::text(1, 20, " MESSAGES "), rt::text(3, 5, "Remit To  :"), rt::text(4, 5, "Thank You :"),
                    rt::transparent(1, 49, 12, 2), rt::transparent(12, 1, 1, 50)};
  f.file = &data::MES_FILE;
  f.firstField = {8, 46};
  f.dataFields = {forms::entryField(3, 16, rt::Picture::text(20), rt::VarRef::of(data::MES.REMIT)),
                  forms::entryField(4, 16, rt::Picture::text(30), rt::VarRef::of(data::MES.THANKS))};
  // The save prompt is one more stop after the data fields, which is why the scripts need a third
  // Enter: remit, thanks, prompt.
  f.savePrompt = forms::FormPrompt{10, 19, "Enter to Save"};
  f.lastField = {10, 32};
  f.deletePrompt = {10, 32};
  f.readFirstOnEntry = true;
  f.alwaysRewrite = true;
  f.saveEnd = forms::SaveEnd::ReturnChanged;
  // The hook keeps a reference to the caller's counter, so the counter must outlive the settings.
  f.afterSave = [&afterSaves](forms::FormRun&) { ++afterSaves; };
  return f;
}

TEST_F(FormTest, ASingleRecordFormReadsItsRecordAndReturnsChanged) {
  struct Row {
    const char* id;
    int16_t action;
    const char* script;
    int16_t after;
    const char* remit;  // on file afterwards; nullptr: no record left
    int afterSaves;
    const char* message;  // the form message afterwards
  };
  // A save returns 2 even when no action was given, because of ReturnChanged. Leaving also returns
  // 2, so the hook count and the message tell the two apart. The shown record runs the hook
  // without any change to the file, and the delete returns 0 without running it.
  const Row rows[] = {
      {"no action given", 0, "\"NEW REMIT\" Enter Enter Enter", 2, "NEW REMIT", 1, ""},
      {"a change keeps its message", 2, "\"NEW REMIT\" Enter Enter Enter", 2, "NEW REMIT", 1, "Record will be Changed"},
      {"a shown record stays shown", 4, "Enter", 4, "OLD REMIT", 1, "Press <Enter> to Continue"},
      {"leaving without saving", 2, "\"NEW REMIT\" Ctrl-Esc Ctrl-Esc", 2, "OLD REMIT", 0, ""},
      {"a delete leaves as ever", 3, "Enter", 0, nullptr, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    if (&r != rows) {
      TearDown();
      SetUp();
    }
    createShared(data::MES_FILE);
    data::MES.REMIT.set("OLD REMIT");
    data::MES.THANKS.set("OLD THANKS");
    data::MES_FILE.add();
    ASSERT_EQ(rt::errorCode(), 0);
    data::MES_FILE.clear();  // the form reads the record itself

    int afterSaves = 0;
    const forms::FormSettings settings = messagesForm(afterSaves);
    keys(r.script);
    g::ActionCode = r.action;
    forms::runForm(settings);

    EXPECT_EQ(g::ActionCode, r.after);
    EXPECT_EQ(afterSaves, r.afterSaves);
    // The form message is left-aligned and clipped before the comparison, so its placement within
    // the field does not matter.
    EXPECT_EQ(rt::clip(rt::leftAlign(g::FormMessage.view(), 30)), r.message);
    EXPECT_EQ(term_->script().pending(), 0u);
    // With the window at (8, 19), the thanks field at (4, 16) is screen row 11, column 34.
    EXPECT_EQ(text(term_->screenAtKey(1), 11, 34, 10), "OLD THANKS") << "read on entry";
    Station<data::MessagesRecord> reader(data::MES_FILE);
    EXPECT_EQ(reader.file().records(), r.remit != nullptr ? 1 : 0);
    if (r.remit != nullptr) {
      reader.file().setPhysical();
      reader.file().next();
      EXPECT_EQ(reader.record.REMIT.str(), r.remit);
      EXPECT_EQ(reader.record.THANKS.str(), "OLD THANKS");
    }
    data::MES_FILE.close();
  }
}

// --- A form whose memo counts in the change check (CLIENTS.DAT) -----------------------------

forms::FormSettings clientNameForm(bool compareMemo) {
  forms::FormSettings f;
  f.window.rows = 8;
  f.window.cols = 50;
  f.window.row = 3;
  f.window.col = 3;
  f.window.help = "CLI_FRM";
  f.window.items = {rt::box(1, 1, 7, 48, 0x70), rt::transparent(1, 49, 8, 2), rt::transparent(8, 1, 1, 50)};
  f.file = &data::CLI_FILE;
  f.messageLine = {2, 4};
  f.firstField = {2, 40};
  f.dataFields = {forms::entryField(4, 4, rt::Picture::text(30), rt::VarRef::of(data::CLI.NAME))};
  f.lastField = {4, 40};
  // The memo has no field in this form, so this setting alone decides whether a change to it is
  // noticed at the save.
  f.compareMemo = compareMemo;
  return f;
}

TEST_F(FormTest, AMemoChangedByAnotherStationIsAConflictWhenTheMemoCounts) {
  struct Row {
    const char* id;
    bool compareMemo;
    bool conflict;
  };
  const Row rows[] = {{"memo compared", true, true}, {"memo not compared", false, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    createShared(data::CLI_FILE);
    data::CLI_FILE.clear();
    data::CLI.CODE.set("C1");
    data::CLI.NAME.set("FIRST NAME");
    // The memo is a block of characters padded with blanks, not a terminated string, hence the
    // fill first and then exactly 9 bytes of text.
    std::memset(data::CLI_MEMO, ' ', sizeof data::CLI_MEMO);
    std::memcpy(data::CLI_MEMO, "old notes", 9);
    data::CLI_FILE.add();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    const int32_t n = data::CLI_FILE.pointer();

    const forms::FormSettings settings = clientNameForm(r.compareMemo);
    // The other station changes the memo and leaves the name alone, so a conflict can come only
    // from the memo. Enter on the single field saves; the two Ctrl-Esc are needed after a conflict
    // and stay unread when the save succeeds.
    keysWithStation(
        "\"NEW NAME\"",
        [n] {
          Station<data::ClientRecord> other(data::CLI_FILE);
          other.file().get(n);
          std::memcpy(other.memo.data(), "new notes", 9);
          other.file().put();
          ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        },
        "Enter Ctrl-Esc Ctrl-Esc");
    g::ActionCode = g::action::Change;
    forms::runForm(settings);

    Station<data::ClientRecord> reader(data::CLI_FILE);
    reader.file().get(n);
    if (r.conflict) {
      EXPECT_EQ(g::ActionCode, g::action::Change);
      EXPECT_EQ(reader.record.NAME.str(), "FIRST NAME");
      // Both stations used memo buffers of their own, so this text can have reached data::CLI_MEMO
      // only by the form reading the record again.
      EXPECT_EQ(std::string(data::CLI_MEMO, 9), "new notes") << "the other version is shown";
    } else {
      EXPECT_EQ(g::ActionCode, 0);
      EXPECT_EQ(reader.record.NAME.str(), "NEW NAME");
    }
    // The file is closed and then deleted so that the next round starts without the record of this
    // one.
    data::CLI_FILE.close();
    std::filesystem::remove("CLIENTS.DAT");
  }
}

}  // namespace
}  // namespace formtest
