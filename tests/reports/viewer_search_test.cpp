// Searching the report: where the search starts, capitals, the prompt, repeating, and a
// search that finds nothing.
#include <gtest/gtest.h>

#include <string>

#include "reports/viewer.h"
#include "runtime/term/keys.h"
#include "runtime/ui/keyboard.h"
#include "tests/reports/viewer_fixture.h"

namespace viewertest {
namespace {

class ViewerSearchTest : public ViewerTest {
 protected:
  // 100 numbered lines; "Acme Supply" on lines 5 and 60, "ACME" on 80, "zebra" on 1.
  void SetUp() override {
    ViewerTest::SetUp();
    std::string report;
    for (int i = 1; i <= 100; ++i) {
      std::string line = "Line " + std::to_string(i);
      if (i == 5 || i == 60) line += "  Acme Supply";
      if (i == 80) line += "  ACME TOOLS";
      if (i == 1) line += "  zebra";
      report += line + "\r\n";
    }
    writeReport(report);
  }
};

TEST_F(ViewerSearchTest, SearchesFromTheLineAfterTheTop) {
  struct Row {
    const char* id;
    const char* script;
    const char* firstRow;
    const char* messageText;
  };
  const Row table[] = {
      {"finds the next line holding it", "Ctrl-S \"ACME\" Enter", "Line 5  Acme Supply", "*** Found ***"},
      {"small letters typed find capitals and small letters", "Ctrl-S \"acme\" Enter", "Line 5  Acme Supply",
       "*** Found ***"},
      {"not on the top line itself", "Ctrl-S \"zebra\" Enter", "Line 1  zebra", "*** Not Found ***"},
      {"again from the line after the top", "Ctrl-S \"acme\" Enter Ctrl-N", "Line 60  Acme Supply", "*** Found ***"},
      // The end of the report has not been read yet: the found line goes to the top.
      {"capitals in the file", "Ctrl-S \"acme\" Enter Ctrl-N Ctrl-N", "Line 80  ACME TOOLS", "*** Found ***"},
      {"past the last one", "Ctrl-S \"acme\" Enter Ctrl-N Ctrl-N Ctrl-N", "Line 80  ACME TOOLS", "*** Not Found ***"},
      {"a word within a word", "Ctrl-S \"upp\" Enter", "Line 5  Acme Supply", "*** Found ***"},
      {"blanks inside the text count", "Ctrl-S \"E S\" Enter", "Line 5  Acme Supply", "*** Found ***"},
      {"trailing blanks do not", "Ctrl-S \"LINE 9   \" Enter", "Line 9", "*** Found ***"},
      {"ctrl-n with no text asks first", "Ctrl-N \"line 3\" Enter", "Line 3", "*** Found ***"},
      {"esc in the prompt searches nothing", "Ctrl-S \"acme\" Esc", "Line 1  zebra", ""},
      {"esc forgets the text", "Ctrl-S \"acme\" Enter Ctrl-S Esc Ctrl-N Esc", "Line 5  Acme Supply", ""},
      {"enter on the shown text repeats it", "Ctrl-S \"acme\" Enter Ctrl-S Enter", "Line 60  Acme Supply",
       "*** Found ***"},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.id);
    view(std::string(r.script) + " Esc");
    const rt::Screen& s = beforeLeaving();
    EXPECT_EQ(textRow(s, 1), r.firstRow);
    EXPECT_EQ(message(s), r.messageText);
    EXPECT_EQ(tempFiles(), 0u);
  }
}

TEST_F(ViewerSearchTest, ThePromptsKeysAreItsOwnWhateverTheCallerLeftAlerted) {
  // The menus leave Ctrl-Enter, Ctrl-Esc, Tab and Shift-Tab alerted when they run an item,
  // and the viewer is reached from one; the prompt must not depend on that.
  struct Row {
    const char* id;
    const char* script;  // before the closing Esc
    const char* firstRow;
    const char* messageText;
  };
  const Row table[] = {
      {"enter searches", "Ctrl-S \"acme\" Enter", "Line 5  Acme Supply", "*** Found ***"},
      {"tab searches", "Ctrl-S \"acme\" Tab", "Line 5  Acme Supply", "*** Found ***"},
      {"down searches", "Ctrl-S \"acme\" Down", "Line 5  Acme Supply", "*** Found ***"},
      {"ctrl-enter searches for the text typed", "Ctrl-S \"acme\" Ctrl-Enter", "Line 5  Acme Supply", "*** Found ***"},
      {"ctrl-enter after an earlier search", "Ctrl-S \"line 3\" Enter Ctrl-S \"acme\" Ctrl-Enter",
       "Line 5  Acme Supply", "*** Found ***"},
      {"ctrl-esc gives the search up", "Ctrl-S \"line 3\" Enter Ctrl-S \"acme\" Ctrl-Esc", "Line 3", ""},
      {"ctrl-esc forgets the text", "Ctrl-S \"line 3\" Enter Ctrl-S Ctrl-Esc Ctrl-N Esc", "Line 3", ""},
      {"shift-tab gives the search up", "Ctrl-S \"line 3\" Enter Ctrl-S \"acme\" Shift-Tab", "Line 3", ""},
  };
  for (bool alertedByCaller : {false, true}) {
    for (const Row& r : table) {
      SCOPED_TRACE(std::string(r.id) + (alertedByCaller ? ", keys alerted by the caller" : ""));
      keys(std::string(r.script) + " Esc");
      rt::clearAlerts();
      if (alertedByCaller) {
        for (int key : {rt::key::CtrlEnter, rt::key::CtrlEsc, rt::key::Tab, rt::key::ShiftTab}) rt::alertKey(key);
      }
      VIEW_(ReportName);
      const rt::Screen& s = beforeLeaving();
      EXPECT_EQ(textRow(s, 1), r.firstRow);
      EXPECT_EQ(message(s), r.messageText);
      EXPECT_EQ(term_->script().pending(), 0u);
      EXPECT_EQ(term_->script().extraKeys(), 0);
    }
  }
}

TEST_F(ViewerSearchTest, NotFoundLeavesTheViewWhereItWas) {
  view("PgDn Right Ctrl-S \"nowhere\" Enter Esc");
  const rt::Screen& s = beforeLeaving();
  EXPECT_EQ(textRow(s, 1), "");  // still from column 11
  EXPECT_EQ(rows(s), "24-46");
  EXPECT_EQ(columns(s), "11-90");
  EXPECT_EQ(message(s), "*** Not Found ***");
}

TEST_F(ViewerSearchTest, AMatchOnTheLastPageShowsTheLastFullPage) {
  view("Ctrl-PgDn Ctrl-PgUp Ctrl-S \"tools\" Enter Esc");
  const rt::Screen& s = beforeLeaving();
  EXPECT_EQ(rows(s), "78-100");
  EXPECT_EQ(textRow(s, 3), "Line 80  ACME TOOLS");
  EXPECT_EQ(message(s), "*** Found ***");
}

TEST_F(ViewerSearchTest, ThePromptOnTheTopLine) {
  view("Ctrl-S \"ac\" Enter Esc");
  const rt::Screen& prompt = term_->screenAtKey(3);  // while the second letter is awaited
  EXPECT_EQ(text(prompt, 1, 2, 11), "Search for:");
  EXPECT_EQ(text(prompt, 1, 13, 1), "a");
  EXPECT_TRUE(prompt.cursorVisible());
  EXPECT_EQ(prompt.cursorRow(), 1);
  EXPECT_EQ(prompt.cursorCol(), 14);
  EXPECT_EQ(prompt.at(1, 13).attr, 0x1F);  // the entry field while it is typed in
  // After the prompt the top line is all black on grey again, and the cursor hidden.
  const rt::Screen& after = beforeLeaving();
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(after.at(1, c).attr, 0x70) << c;
  EXPECT_FALSE(after.cursorVisible());
  // Afterwards the text is kept in capitals, as the lines are compared.
  view("Ctrl-S \"acme\" Enter Ctrl-S Esc Esc");
  EXPECT_EQ(text(term_->screenAtKey(8), 1, 13, 4), "ACME");
}

TEST_F(ViewerSearchTest, AMatchAcrossTheSplitOfALongLineIsNoMatch) {
  // "NEEDLE" starts 3 characters before the 255-character split: each line holds half of it.
  std::string line = std::string(252, '.') + "NEEDLE" + std::string(10, '.');
  writeReport("top\r\n" + line + "\r\nEDL on its own line: NEEDLE\r\n");
  view("Ctrl-S \"needle\" Enter Esc");
  EXPECT_EQ(textRow(beforeLeaving(), 1), "top");  // the page holds all: top stays, last page
  EXPECT_EQ(message(beforeLeaving()), "*** Found ***");
  view("Ctrl-S \"needle\" Enter Down Ctrl-N Esc");
  // From line 2 on, the only whole match is on line 4.
  EXPECT_EQ(message(beforeLeaving()), "*** Found ***");
  writeReport("top\r\n" + line + "\r\n");
  view("Ctrl-S \"needle\" Enter Esc");
  EXPECT_EQ(message(beforeLeaving()), "*** Not Found ***");
}

}  // namespace
}  // namespace viewertest
