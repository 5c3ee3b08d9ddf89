/*
 * Drives shell::runMenu with scripted keys over the main menu's real items, whose procedures are
 * replaced by ones that note a number in `ran`; the order of those numbers shows what ran. The
 * terminal's count of extra keys tells whether the menu left on a scripted key or was still
 * waiting when the script ended, in which case the terminal supplies a Ctrl-Esc. The last two
 * tests open the real menu through OPTIONS() to check its drawing and its help.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/main_menu.h"
#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/ui/fields.h"
#include "runtime/ui/help.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/window.h"
#include "shell/extra_keys.h"
#include "shell/menu_loop.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

// Shared by all the recorders, because a menu procedure takes no parameters and returns nothing.
// It must be cleared before each run, or the numbers of the previous one stay in front.
std::vector<int> ran;

// The number is a template argument so that each item gets a plain function without parameters.
template <int N>
void record() {
  ran.push_back(N);
}

// The main menu's items and positions, each recording that it ran; item 4 runs nothing.
std::array<shell::MenuEntry, 12> recordingItems() {
  std::array<shell::MenuEntry, 12> items = app::mainMenuItems();
  const std::array<shell::Procedure, 12> procs = {record<1>, record<2>, record<3>, nullptr,    record<5>,  record<6>,
                                                  record<7>, record<8>, record<9>, record<10>, record<11>, record<12>};
  for (size_t i = 0; i < items.size(); ++i) items[i].run = procs[i];
  return items;
}

class MenuTest : public ShellTest {
 protected:
  void runRecordingMenu(const char* script) {
    ran.clear();
    keys(script);
    rt::resetKeyboard();
    // The program's start normally sets these aliases. runMenu is called without that start here,
    // so the F10, F2 and Key260 rows depend on setting them afresh.
    shell::forgetExtraKeys();
    EXTRAKEYS_(rt::key::F10, rt::key::F2, rt::key::EscAlias);
    const auto items = recordingItems();
    rt::Window w(17, 40, 4, 23, 0x1F);
    shell::runMenu(w, items, 1, 31);
  }
};

TEST_F(MenuTest, KeysRunTheHighlightedItemOrLeave) {
  struct Row {
    const char* id;
    const char* script;
    std::vector<int> ran;
    bool leftByItself;  // false: still up when the script ran out (left by the terminal's Ctrl-Esc)
  };
  // In "choice is remembered", Down and Enter run item 2, the next Enter runs 2 again because the
  // highlight stayed, and Down and Enter run 3. In the row for the item without procedure, three
  // Downs reach item 4, where Enter adds nothing, and Up then leads to 3.
  const Row rows[] = {
      {"enter runs the first item", "Enter", {1}, false},
      {"arrows move the highlight", "Down Down Enter", {3}, false},
      {"up comes back", "Down Down Up Enter", {2}, false},
      {"end goes to the last item", "End Enter", {12}, false},
      {"home goes to the first", "End Home Enter", {1}, false},
      {"choice is remembered", "Down Enter Enter Down Enter", {2, 2, 3}, false},
      {"tab runs it", "Down Tab", {2}, false},
      {"ctrl-enter runs it", "Down Down Ctrl-Enter", {3}, false},
      {"ctrl-enter then the menu waits again", "Ctrl-Enter Down Enter", {1, 2}, false},
      {"f10 runs it", "Down F10", {2}, false},
      {"shift-tab runs it and the menu comes back", "Down Shift-Tab Down Enter", {2, 3}, false},
      {"item without procedure runs nothing", "Down Down Down Enter Up Enter", {3}, false},
      {"esc leaves without running", "Esc", {}, true},
      {"ctrl-esc leaves", "Ctrl-Esc", {}, true},
      {"f2 leaves", "F2", {}, true},
      {"spare esc key leaves", "Key260", {}, true},
      {"esc after moving runs nothing", "Down Down Esc", {}, true},
      {"esc after an item leaves", "Enter Esc", {1}, true},
      {"esc after shift-tab leaves", "Shift-Tab Esc", {1}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    runRecordingMenu(r.script);
    EXPECT_EQ(ran, r.ran);
    // Keys still pending would mean that the menu left before the script was through, even if
    // `ran` happened to match.
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), r.leftByItself ? 0 : 1);
  }
}

// An item that is left with Esc (a table backed out of) hands that key code back to the menu.
void leftWithEsc() {
  ran.push_back(99);
  // The menu must not take this leftover code for a key of its own; if it did, it would end after
  // the first 99 and never read the second Enter.
  rt::setKeyCode(rt::key::Esc);
}

TEST_F(MenuTest, AnItemLeftWithEscDoesNotEndTheMenu) {
  struct Row {
    const char* id;
    const char* script;
  };
  const Row rows[] = {
      {"run by enter", "Enter Enter"},
      {"run by shift-tab", "Shift-Tab Enter"},
      {"run by ctrl-enter", "Ctrl-Enter Enter"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    ran.clear();
    keys(r.script);
    rt::resetKeyboard();
    auto items = recordingItems();
    items[0].run = leftWithEsc;
    rt::Window w(17, 40, 4, 23, 0x1F);
    shell::runMenu(w, items, 1, 31);
    EXPECT_EQ(ran, (std::vector<int>{99, 99})) << "the menu came back for the second Enter";
    EXPECT_EQ(term_->script().extraKeys(), 1) << "only the terminal's Ctrl-Esc left the menu";
  }
}

// A menu run from a menu item (the archives menu from "Archive Utility"): Esc or Ctrl-Esc in
// it goes back to the outer menu, which waits again with the highlight on that item.
void innerMenu() {
  ran.push_back(100);
  static const std::array<shell::MenuEntry, 2> inner = {{{"View", 3, 5, record<21>}, {"Print", 4, 8, record<22>}}};
  rt::Window w(7, 30, 5, 27, 0x1F);
  shell::runMenu(w, inner, 1, 23);
}

TEST_F(MenuTest, AMenuRunFromAnItemGoesBackToTheOuterMenuOnItsItem) {
  struct Row {
    const char* id;
    const char* script;
    std::vector<int> ran;
  };
  // The third row, step by step: the outer item opens the inner menu (100), Down and Enter run its
  // second item (22), Esc goes back, Enter opens it again (100), Enter runs its first item (21),
  // and two Escs leave both menus.
  const Row rows[] = {
      {"esc backs out of the inner menu only", "Down Down Enter Esc Enter Esc Esc", {100, 100}},
      {"ctrl-esc leaves the inner menu only", "Down Down Enter Ctrl-Esc Enter Esc Esc", {100, 100}},
      // Each visit of the inner menu starts on its first item.
      {"inner items run, then the outer item again",
       "Down Down Enter Down Enter Esc Enter Enter Esc Esc",
       {100, 22, 100, 21}},
      {"shift-tab into the inner menu", "Down Down Shift-Tab Enter Esc Esc", {100, 21}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    ran.clear();
    keys(r.script);
    rt::resetKeyboard();
    auto items = recordingItems();
    items[2].run = innerMenu;
    rt::Window w(17, 40, 4, 23, 0x1F);
    shell::runMenu(w, items, 1, 31);
    EXPECT_EQ(ran, r.ran);
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0) << "the last Esc left the outer menu by itself";
    // The third item stands at window row 5, column 13, which is screen cell (8, 35) for a window
    // starting at (4, 23).
    EXPECT_EQ(term_->last().at(3 + 5, 22 + 13).attr, rt::HighlightColour) << "the third item is lit";
  }
}

TEST_F(MenuTest, MainMenuWindowCellForCell) {
  patternScreen();
  const rt::Screen before = rt::screen();
  // With no keys scripted the menu is drawn, waits, and is left by the terminal's own Ctrl-Esc.
  keys("");
  OPTIONS();
  const rt::Screen& s = term_->last();
  // Window row r, column c is screen row 3 + r, column 22 + c.
  auto at = [&](int r, int c) { return s.at(3 + r, 22 + c); };
  auto under = [&](int r, int c) { return before.at(3 + r, 22 + c); };
  EXPECT_EQ(at(1, 1), (rt::Cell{rt::glyph::TL1, 0x70}));
  EXPECT_EQ(at(1, 38), (rt::Cell{rt::glyph::TR1, 0x70}));
  EXPECT_EQ(at(16, 1), (rt::Cell{rt::glyph::BL1, 0x70}));
  EXPECT_EQ(at(16, 38), (rt::Cell{rt::glyph::BR1, 0x70}));
  for (int r = 2; r <= 15; ++r) {
    EXPECT_EQ(at(r, 1), (rt::Cell{rt::glyph::V1, 0x70})) << r;
    EXPECT_EQ(at(r, 38), (rt::Cell{rt::glyph::V1, 0x70})) << r;
  }
  // The title is 23 characters from column 8, so it ends at column 30; columns 7 and 31 must still
  // be border.
  EXPECT_EQ(at(1, 7), (rt::Cell{rt::glyph::H1, 0x70}));
  EXPECT_EQ(at(1, 31), (rt::Cell{rt::glyph::H1, 0x70}));
  EXPECT_EQ(text(s, 4, 22 + 8, 23), " MISCELLANEOUS OPTIONS ");
  for (int c = 8; c <= 30; ++c) EXPECT_EQ(at(1, c).attr, 0x0E) << c;
  for (const shell::MenuEntry& e : app::mainMenuItems()) {
    SCOPED_TRACE(e.text);
    EXPECT_EQ(text(s, 3 + e.row, 22 + e.col, static_cast<int>(std::string(e.text).size())), e.text);
  }
  EXPECT_EQ(at(3, 11).attr, rt::HighlightColour) << "the first item is highlighted";
  EXPECT_EQ(at(4, 12).attr, 0x1F);
  EXPECT_EQ(at(2, 2), (rt::Cell{' ', 0x1F}));
  // Shadow: row 17 from column 3, columns 39-40 from row 3; the corners stay transparent.
  for (int c = 3; c <= 40; ++c) EXPECT_EQ(at(17, c), (rt::Cell{under(17, c).ch, 0x08})) << c;
  // The shadow changes only the colour: the character underneath has to show through.
  for (int r = 3; r <= 16; ++r) {
    EXPECT_EQ(at(r, 39), (rt::Cell{under(r, 39).ch, 0x08})) << r;
    EXPECT_EQ(at(r, 40), (rt::Cell{under(r, 40).ch, 0x08})) << r;
  }
  for (auto [r, c] : {std::pair{17, 1}, {17, 2}, {1, 39}, {1, 40}, {2, 39}, {2, 40}})
    EXPECT_EQ(at(r, c), under(r, c)) << r << "," << c;
  EXPECT_FALSE(s.cursorVisible());
  // The last presented frame still holds the menu, which is why `s` could be checked after
  // OPTIONS() returned; the live screen must already be back to its earlier state.
  EXPECT_EQ(rt::screen().dump(), before.dump()) << "the menu closes on the way out";
}

TEST_F(MenuTest, F1ShowsTheMainMenuHelp) {
  std::filesystem::copy_file(std::filesystem::path(SUNDRY_SOURCE_DIR) / "help" / "LOG.HLP", "LOG.HLP");
  rt::setHelpFile("LOG.HLP");
  std::vector<std::string> lines;
  ASSERT_TRUE(rt::readHelp("OPT_MENU", lines));
  ASSERT_FALSE(lines.empty());
  // F1 opens the help and Space closes it. Had Space also reached the menu as a way out, the
  // terminal would not have needed to add its one extra key.
  keys("F1 Space");
  OPTIONS();
  bool shown = false;
  for (const rt::Screen& frame : term_->frames)
    for (int r = 1; r <= 25 && !shown; ++r) shown = frame.rowText(r).find(lines.front()) != std::string::npos;
  EXPECT_TRUE(shown) << "no frame showed: " << lines.front();
  EXPECT_EQ(term_->script().extraKeys(), 1) << "the key that closed the help did not leave the menu";
}

}  // namespace
}  // namespace shelltest
