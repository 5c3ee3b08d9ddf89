#include "app/arc_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "app/main_menu.h"
#include "runtime/term/screen.h"
#include "runtime/ui/fields.h"
#include "tests/support/screen_test.h"

namespace reporttest {
namespace {

class ArcMenuTest : public support::ScreenTest {};

TEST_F(ArcMenuTest, WindowCellForCell) {
  patternScreen();
  const rt::Screen before = rt::screen();
  keys("");
  ARC_MENU();
  const rt::Screen& s = term_->last();
  // Window row r, column c is screen row 4 + r, column 26 + c.
  auto at = [&](int r, int c) { return s.at(4 + r, 26 + c); };
  auto under = [&](int r, int c) { return before.at(4 + r, 26 + c); };
  EXPECT_EQ(at(1, 1), (rt::Cell{rt::glyph::TL1, 0x70}));
  EXPECT_EQ(at(1, 2), (rt::Cell{rt::glyph::H1, 0x70}));
  EXPECT_EQ(at(1, 3), (rt::Cell{rt::glyph::H1, 0x70}));
  EXPECT_EQ(at(1, 28), (rt::Cell{rt::glyph::TR1, 0x70}));
  // Row 1, columns 4-26 are yellow on black: the frame line, the gap and the title.
  for (int c = 4; c <= 26; ++c) EXPECT_EQ(at(1, c).attr, 0x0E) << c;
  for (int c : {4, 5, 24, 25, 26}) EXPECT_EQ(at(1, c).ch, rt::glyph::H1) << c;
  EXPECT_EQ(at(1, 6).ch, ' ');
  EXPECT_EQ(text(s, 5, 26 + 7, 17), "Hourwise Archives");
  EXPECT_EQ(at(1, 27), (rt::Cell{rt::glyph::H1, 0x70}));
  for (int r = 2; r <= 5; ++r) {
    EXPECT_EQ(at(r, 1), (rt::Cell{rt::glyph::V1, 0x70})) << r;
    EXPECT_EQ(at(r, 28), (rt::Cell{rt::glyph::V1, 0x70})) << r;
  }
  // The bottom frame row is dark grey on black, its characters kept.
  EXPECT_EQ(at(6, 1), (rt::Cell{rt::glyph::BL1, 0x08}));
  EXPECT_EQ(at(6, 28), (rt::Cell{rt::glyph::BR1, 0x08}));
  for (int c = 2; c <= 27; ++c) EXPECT_EQ(at(6, c), (rt::Cell{rt::glyph::H1, 0x08})) << c;
  EXPECT_EQ(text(s, 7, 26 + 5, 20), "View / Edit Archives");
  EXPECT_EQ(text(s, 8, 26 + 8, 14), "Print Archives");
  EXPECT_EQ(at(3, 5).attr, rt::HighlightColour) << "the first item is highlighted";
  EXPECT_EQ(at(4, 8).attr, 0x1F);
  EXPECT_EQ(at(2, 2), (rt::Cell{' ', 0x1F}));
  // Shadow: row 7 from column 4, columns 29-30 from row 2; the corners stay transparent.
  for (int c = 4; c <= 30; ++c) EXPECT_EQ(at(7, c), (rt::Cell{under(7, c).ch, 0x08})) << c;
  for (int r = 2; r <= 6; ++r) {
    EXPECT_EQ(at(r, 29), (rt::Cell{under(r, 29).ch, 0x08})) << r;
    EXPECT_EQ(at(r, 30), (rt::Cell{under(r, 30).ch, 0x08})) << r;
  }
  for (auto [r, c] : {std::pair{7, 1}, {7, 2}, {7, 3}, {1, 29}, {1, 30}})
    EXPECT_EQ(at(r, c), under(r, c)) << r << "," << c;
  EXPECT_FALSE(s.cursorVisible());
  EXPECT_EQ(rt::screen().dump(), before.dump()) << "the menu closes on the way out";
}

TEST_F(ArcMenuTest, TheMainMenuItemLeadsHereAndEscComesBackOnIt) {
  // Archive Utility, then Esc back from the archives menu, and Esc leaves the main menu.
  keys("Down Down Enter Esc Esc");
  OPTIONS();
  const rt::Screen& inArchives = term_->screenAtKey(4);
  EXPECT_EQ(text(inArchives, 5, 33, 17), "Hourwise Archives");
  const rt::Screen& back = term_->screenAtKey(5);
  EXPECT_EQ(text(back, 5, 33, 17).find("Hourwise"), std::string::npos) << "the archives menu closed";
  EXPECT_EQ(back.at(3 + 5, 22 + 13).attr, rt::HighlightColour) << "Archive Utility is lit";
  EXPECT_EQ(term_->script().extraKeys(), 0) << "the last Esc left the main menu by itself";
}

TEST_F(ArcMenuTest, ItemsRunTheirProcedures) {
  const auto& items = app::archiveMenuItems();
  EXPECT_STREQ(items[0].text, "View / Edit Archives");
  EXPECT_TRUE(static_cast<bool>(items[0].run));
  EXPECT_EQ(items[0].row, 3);
  EXPECT_EQ(items[0].col, 5);
  EXPECT_STREQ(items[1].text, "Print Archives");
  EXPECT_EQ(items[1].row, 4);
  EXPECT_EQ(items[1].col, 8);
  EXPECT_TRUE(static_cast<bool>(items[1].run));
}

}  // namespace
}  // namespace reporttest
