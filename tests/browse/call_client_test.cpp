// The client call list "CALL A CLIENT": the window as drawn with only the clients that have a
// call-back date in date order, scrolling the seventh in, the saved client code handed to the
// form, the page kept after an add or change (action code 2) and rebuilt after a delete, and
// the empty list opening the client form.
#include "browse/call_client.h"

#include <gtest/gtest.h>

#include "browse/browse_engine.h"
#include "browse/lu_status.h"
#include "forms/fu_update.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/term/screen.h"
#include "runtime/ui/help.h"
#include "shell/globals.h"
#include "tests/forms/client_fixture.h"

namespace clienttest {
namespace {

int32_t jan(int day) { return rt::dayNumber(2027, 1, day); }

class CallListTest : public ClientTest {
 protected:
  // Seven clients with call-back dates, added out of date order, and one without.
  void addSeven() {
    addClient({.code = "C4", .name = "Fourth", .callback = jan(4)});
    addClient({.code = "C1", .name = "First", .callback = jan(1)});
    addClient({.code = "NOCALL", .name = "No call-back date"});
    addClient({.code = "C3", .name = "Third", .callback = jan(3)});
    addClient({.code = "C2", .name = "Second", .callback = jan(2)});
    addClient({.code = "C7", .name = "Seventh", .callback = jan(7)});
    addClient({.code = "C5", .name = "Fifth", .callback = jan(5)});
    addClient({.code = "C6", .name = "Sixth", .callback = jan(6)});
  }
  // The code on list row `row` (1..6) of a screen.
  static std::string rowCode(const rt::Screen& s, int row) {
    return rt::clip(text(s, listRow(1 + row), listCol(14), 6));
  }
  static std::vector<std::string> rowCodes(const rt::Screen& s) {
    std::vector<std::string> out;
    for (int r = 1; r <= 6; ++r) out.push_back(rowCode(s, r));
    return out;
  }
};

TEST_F(CallListTest, ListsOnlyClientsWithACallBackDateInDateOrderCellForCell) {
  addSeven();
  patternScreen();
  const rt::Screen before = rt::screen();
  keys("Ctrl-Esc");
  CALL_CLIENT();
  const rt::Screen& s = term_->screenAtKey(1);
  auto at = [&s](int r, int c) { return s.at(listRow(r), listCol(c)); };

  EXPECT_EQ(at(1, 1).ch, rt::glyph::TL1);
  EXPECT_EQ(at(1, 1).attr, 0x70);
  EXPECT_EQ(at(1, 55).ch, rt::glyph::TR1);
  EXPECT_EQ(at(10, 1).ch, rt::glyph::BL1);
  EXPECT_EQ(at(10, 55).ch, rt::glyph::BR1);
  EXPECT_EQ(at(8, 1).ch, rt::glyph::LT1);
  EXPECT_EQ(at(8, 55).ch, rt::glyph::RT1);
  // Box tops to column 20 and from 36, the title between; columns 18 to 35 yellow on black.
  EXPECT_EQ(text(s, listRow(1), listCol(21), 15), " CALL A CLIENT ");
  for (int c = 18; c <= 35; ++c) EXPECT_EQ(at(1, c).attr, 0x0E) << c;
  EXPECT_EQ(at(1, 20).ch, rt::glyph::H1);
  EXPECT_EQ(at(1, 36).ch, rt::glyph::H1);
  EXPECT_EQ(at(1, 17).attr, 0x70);
  EXPECT_EQ(at(1, 36).attr, 0x70);

  EXPECT_EQ(rowCodes(s), (std::vector<std::string>{"C1", "C2", "C3", "C4", "C5", "C6"}));
  EXPECT_EQ(text(s, listRow(2), listCol(5), 47), "01/01/27 C1      First                         ");
  EXPECT_EQ(text(s, listRow(7), listCol(5), 24), "01/06/27 C6      Sixth  ");
  for (int c = 4; c <= 52; ++c) EXPECT_EQ(at(2, c).attr, 0x70) << "bar at " << c;
  EXPECT_EQ(at(2, 53).attr, 0x1F);
  EXPECT_EQ(at(2, 2).ch, ' ') << "nothing above";
  EXPECT_EQ(at(7, 2).ch, rt::glyph::DownArrow) << "the seventh below";
  EXPECT_EQ(at(7, 54).ch, rt::glyph::DownArrow);
  EXPECT_EQ(at(7, 54).attr, 0x1B);

  EXPECT_EQ(text(s, listRow(9), listCol(4), 48), "INS= Add     DEL=Delete     ENTER = Edit Or Call");
  for (int c = 2; c <= 54; ++c) EXPECT_EQ(at(9, c).attr, 0x0C) << c;
  EXPECT_EQ(at(9, 1).ch, rt::glyph::V1);

  using Cells = std::vector<std::pair<int, int>>;
  for (const auto& [r, c] : Cells{{3, 56}, {11, 57}, {11, 3}, {10, 57}}) {
    SCOPED_TRACE(testing::Message() << "shadow at " << r << "," << c);
    EXPECT_EQ(at(r, c).attr, 0x08);
    EXPECT_EQ(at(r, c).ch, before.at(listRow(r), listCol(c)).ch);
  }
  for (const auto& [r, c] : Cells{{1, 56}, {2, 57}, {11, 1}, {11, 2}}) {
    SCOPED_TRACE(testing::Message() << "free corner at " << r << "," << c);
    EXPECT_EQ(at(r, c), before.at(listRow(r), listCol(c)));
  }
  for (int r = 1; r <= rt::Screen::Rows; ++r) {
    for (int c = 1; c <= rt::Screen::Cols; ++c) ASSERT_EQ(rt::screen().at(r, c), before.at(r, c)) << r << "," << c;
  }
}

TEST_F(CallListTest, DownOnTheLastRowScrollsTheSeventhIn) {
  addSeven();
  keys("Down Down Down Down Down Down Ctrl-Esc");
  CALL_CLIENT();
  const rt::Screen& s = term_->screenAtKey(7);
  EXPECT_EQ(rowCodes(s), (std::vector<std::string>{"C2", "C3", "C4", "C5", "C6", "C7"}));
  EXPECT_EQ(s.at(listRow(7), listCol(4)).attr, 0x70) << "the bar on the last row";
  EXPECT_EQ(s.at(listRow(2), listCol(2)).ch, rt::glyph::UpArrow);
  EXPECT_EQ(s.at(listRow(7), listCol(2)).ch, ' ');
}

// The form the list calls in these tests: what it was given, and nothing written.
struct Call {
  int16_t action;
  std::string saved, code;
};
std::vector<Call> calls;
void recordingForm() { calls.push_back({g::ActionCode, g::SavedClient.str(), data::CLI.CODE.str()}); }

TEST_F(CallListTest, EveryFormCallIsGivenTheClientsCodeAsTheSavedCode) {
  addSeven();
  static const browse::Table table = browse::callClientTable(recordingForm);
  calls.clear();
  g::SavedClient.set("OLD");
  keys("Down Enter Ins Del Ctrl-C Ctrl-Esc");
  browse::runTable(table);
  const std::vector<std::pair<int16_t, std::string>> want = {{2, "C2"}, {1, ""}, {3, "C2"}, {1, "C2"}};
  ASSERT_EQ(calls.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].action, want[i].first);
    EXPECT_EQ(calls[i].saved, want[i].second);
    EXPECT_EQ(calls[i].code, want[i].second);
  }

  keys("Ctrl-Esc");
  g::SavedClient.set("OLD");
  browse::runTable(table);
  EXPECT_EQ(g::SavedClient.str(), "") << "blanked when the list opens";
}

TEST_F(CallListTest, AChangeLeavesThePageAsItIsAndADeleteRebuildsIt) {
  struct Case {
    const char* id;
    std::string keys;
    std::vector<std::string> right;  // the rows just after the form
    std::vector<std::string> later;  // after Ctrl-PgUp read the page again
  };
  std::string toCallback;  // from the code to the call-back date
  for (int i = 0; i < 12; ++i) toCallback += "Enter ";
  const Case cases[] = {
      {"a changed call-back date moves the client only when the page is read again",
       "Enter " + toCallback + "\"12/31/27\" Ctrl-Enter",
       {"C1", "C2", "C3", "C4", "C5", "C6"},
       {"C2", "C3", "C4", "C5", "C6", "C7"}},
      {"an added client appears when the page is read again",
       "Ins \"C0\" " + toCallback + "\"12/31/26\" Ctrl-Enter",
       {"C1", "C2", "C3", "C4", "C5", "C6"},
       {"C0", "C1", "C2", "C3", "C4", "C5"}},
      {"a deleted client goes at once",
       "Down Del Enter",
       {"C1", "C3", "C4", "C5", "C6", "C7"},
       {"C1", "C3", "C4", "C5", "C6", "C7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    addSeven();
    const std::string script = c.keys + " Ctrl-PgUp Ctrl-Esc";
    keys(script);
    CALL_CLIENT();
    EXPECT_EQ(rowCodes(term_->screenAtKey(keyCount(c.keys) + 1)), c.right);
    EXPECT_EQ(rowCodes(term_->screenAtKey(keyCount(script))), c.later);
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0);
  }
}

TEST_F(CallListTest, AnEmptyListOpensTheClientForm) {
  std::string toCallback;
  for (int i = 0; i < 12; ++i) toCallback += " Enter";
  struct Case {
    const char* id;
    std::string keys;
    bool listed;
  };
  const Case cases[] = {
      {"leaving the form leaves the list", "Ctrl-Esc", false},
      {"a client added with a call-back date is listed", "\"NEW\"" + toCallback + " \"01/20/27\" Ctrl-Enter Ctrl-Esc",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    addClient({.code = "NOCALL", .name = "No call-back date"});
    keys(c.keys);
    CALL_CLIENT();
    const rt::Screen& first = term_->screenAtKey(1);
    EXPECT_TRUE(formOpen(first));
    EXPECT_EQ(formMessage(first), "Record will be Added");
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0);
    if (c.listed) {
      const rt::Screen& list = term_->screenAtKey(keyCount(c.keys));
      EXPECT_EQ(text(list, listRow(2), listCol(5), 16), "01/20/27 NEW    ");
      const Stored st = stored(2);
      ASSERT_TRUE(st.found);
      EXPECT_EQ(st.record.CALLBACK.get(), jan(20));
      EXPECT_EQ(st.record.LASTDTE.get(), today());
    }
  }
}

// The copy key starts a new client from the selected one: what the form shows is copied, but
// the balance owed, which the form does not show and the receivables program keeps, is that
// client's own and is not carried over to the new one.
TEST_F(CallListTest, TheCopyKeyDoesNotCarryTheBalanceOwedOver) {
  const int32_t acme = addClient({.code = "ACME", .name = "Acme Tools", .callback = jan(3), .balanceCents = 125050});
  keys("Ctrl-C \"ACME2\" Ctrl-Enter Ctrl-Esc");
  CALL_CLIENT();

  const Stored copy = stored(acme + 1);
  ASSERT_TRUE(copy.found);
  EXPECT_EQ(copy.record.CODE.str(), "ACME2");
  EXPECT_EQ(copy.record.NAME.str(), "Acme Tools") << "the shown fields are copied";
  EXPECT_EQ(copy.record.CALLBACK.get(), jan(3));
  EXPECT_EQ(copy.record.BALANCE.get(), 0) << "a new client owes nothing";
  EXPECT_EQ(stored(acme).record.BALANCE.get(), 125050) << "the client copied keeps its balance";
  EXPECT_EQ(term_->script().pending(), 0u);
}

// The client form gives back 2 after an add, so the repeat key adds one client and the list
// is back at once, as after Ins (its help says so rather than promising one form after another).
TEST_F(CallListTest, TheRepeatKeyAddsOneClient) {
  addClient({.code = "C1", .name = "First", .callback = jan(1)});
  const std::string added = "Ctrl-M \"C8\" Ctrl-Enter";
  keys(added + " Ctrl-Esc");
  CALL_CLIENT();

  EXPECT_FALSE(formOpen(term_->screenAtKey(keyCount(added) + 1))) << "no second add form";
  EXPECT_EQ(stored(2).record.CODE.str(), "C8");
  EXPECT_FALSE(stored(3).found);
  EXPECT_EQ(term_->script().pending(), 0u);
  EXPECT_EQ(term_->script().extraKeys(), 0);
}

// F1 on each screen shows the help window that screen names, and it tells what the keys do
// there (F3 on the terms gives only the terms procedure's notice).
TEST_F(CallListTest, F1ShowsTheHelpOfEachScreen) {
  rt::setHelpFile(std::string(SUNDRY_SOURCE_DIR) + "/help/LOG.HLP");
  struct Case {
    const char* id;
    void (*procedure)();
    const char* firstLine;
    const char* keyLine;
  };
  const Case cases[] = {
      {"the call list", CALL_CLIENT, "CALL A CLIENT - clients with a call-back date, earliest first.",
       "Ctrl-M                     add a client, as Ins does"},
      {"the client form", [] { FU_UPDATE(LU_STATUS); }, "CLIENT INFORMATION - one client and the notes kept with it.",
       "codes; Terms has no list yet: it shows a notice"},
  };
  addSeven();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    keys("F1 Esc Ctrl-Esc");
    g::ActionCode = g::action::Add;
    data::CLI_FILE.clear();
    c.procedure();
    const std::string help = term_->screenAtKey(2).dump();
    EXPECT_NE(help.find(c.firstLine), std::string::npos) << help;
    EXPECT_NE(help.find(c.keyLine), std::string::npos) << help;
  }
}

}  // namespace
}  // namespace clienttest
