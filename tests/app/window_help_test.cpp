// F1 in a window shows that window's own help, not the help of the menu, table or form it
// was opened over: each window reachable from the menus, opened over a window whose help is
// another, and the help title seen after F1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/files.h"
#include "forms/status_form.h"
#include "process/run_screen.h"
#include "reports/getdevice.h"
#include "reports/viewer.h"
#include "runtime/base/errors.h"
#include "runtime/ui/help.h"
#include "runtime/ui/window.h"
#include "shell/globals.h"
#include "shell/prompts.h"
#include "tests/support/screen_test.h"

namespace apptest {
namespace {

class WindowHelpTest : public support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    std::filesystem::copy_file(std::filesystem::path(SUNDRY_SOURCE_DIR) / "help" / "LOG.HLP", "LOG.HLP");
    rt::setHelpFile("LOG.HLP");
  }

  // Whether a frame showed the help window of section `name`: its title and first line.
  bool helpShown(const std::string& name) const {
    std::vector<std::string> lines;
    if (!rt::readHelp(name, lines) || lines.empty()) return false;
    for (const rt::Screen& f : term_->frames) {
      bool title = false, first = false;
      for (int r = 1; r <= 25; ++r) {
        title = title || f.rowText(r).find(" " + name + " ") != std::string::npos;
        first = first || f.rowText(r).find(lines.front()) != std::string::npos;
      }
      if (title && first) return true;
    }
    return false;
  }
};

TEST_F(WindowHelpTest, F1ShowsTheHelpOfTheWindowItIsPressedIn) {
  struct Row {
    const char* window;
    const char* under;   // the help of the window it is opened over
    const char* script;  // F1, then the keys that close the window
    std::function<void()> open;
    const char* help;  // the section shown
  };
  const Row rows[] = {
      {"the report destination", "ARC_MENU", "F1 Space Esc",
       [] {
         uint8_t screen = 0;
         g::ActionCode = g::action::Change;
         GETDEVICE_(screen);
       },
       "GETDEVICE"},
      {"the nothing-found notice of a run", "MARK", "F1 Space Enter",
       [] { (void)process::runNothingFoundNotice("NO RECORDS FOUND TO MARK", 11); }, "NOTFOUND"},
      {"lose changes ?", "CLI_FRM", "F1 Space \"x\"", [] { (void)ABORTEDITYN_(); }, "LOSE_CHG"},
      {"the viewer's search prompt", "ARC_MENU", "Ctrl-S F1 Space Esc Esc", [] { VIEW_("REPORT.TXT"); }, "VIEW_SRCH"},
      {"the viewer, once the search prompt is left", "ARC_MENU", "Ctrl-S Esc Ctrl-PgDn F1 Space Esc",
       [] { VIEW_("BIG.TXT"); }, "VIEW_"},
      // A table's Del opens its form to confirm the delete; the form's help tells how.
      {"the delete prompt of a form", "STATBL", "F1 Space Ctrl-Esc",
       [] {
         g::ActionCode = g::action::Delete;
         STATUS_FORM();
       },
       "STAT_FOR"},
  };
  std::ofstream("REPORT.TXT", std::ios::binary) << "one line\r\n";
  {
    // Long enough that Ctrl-PgDn reads with F1 typed ahead, which the read's help shows.
    std::ofstream big("BIG.TXT", std::ios::binary);
    for (int i = 0; i < 200000; ++i) big << "a line of a longer report\r\n";
  }
  data::STA_FILE.create();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  data::STA.STATUS.set("HOLD");
  data::STA_FILE.add();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.window);
    keys(r.script);
    {
      rt::Window under(1, 1, 1, 1, 0x07);
      under.setHelp(r.under);
      r.open();
    }
    EXPECT_TRUE(helpShown(r.help)) << "F1 did not show " << r.help;
    EXPECT_FALSE(helpShown(r.under)) << "F1 showed the help of the window below";
    g::ActionCode = g::action::None;
  }
}

}  // namespace
}  // namespace apptest
