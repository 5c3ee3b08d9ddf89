// Fixture of the status-code screens (the status table and the status form): the shared
// screen fixture with STATUS.DAT created and shared, multi-user mode, F10 and F2 as extra
// keys, and the window geometry of both screens for cell-for-cell checks.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "data/files.h"
#include "runtime/term/screen.h"
#include "tests/support/screen_test.h"
#include "tests/support/station.h"

namespace statustest {

using support::Station;

// The table's window opens at screen row 8, column 41; the form's at row 11, column 13.
constexpr int tableRow(int r) { return 7 + r; }
constexpr int tableCol(int c) { return 40 + c; }
constexpr int formRow(int r) { return 10 + r; }
constexpr int formCol(int c) { return 12 + c; }

class StatusTest : public support::ScreenTest {
 protected:
  StatusTest() : ScreenTest("sundry-status-") {}
  void SetUp() override;

  // Adds the codes in the order given; returns their record numbers.
  std::vector<int32_t> addCodes(std::initializer_list<const char*> codes);
  // Every code on file, in STA:K1 order, read by a connection of its own.
  std::vector<std::string> codesOnFile();

  // Runs `procedure` with a pass observer that keeps the screen of every pass of the table's
  // main loop just before the table field is accepted (the locator's work is then done).
  // The bar is painted only while the table is accepted, so its row is kept beside.
  void runObserved(void (*procedure)());
  struct Pass {
    rt::Screen screen;
    int selected = 0;
  };
  std::vector<Pass> passes_;
  // The code under the bar at the last pass.
  std::string selectedCode() const { return tableCode(passes_.back().screen, passes_.back().selected); }

  // The code shown on table row `row` (1..7) of a screen, and the table's locator text.
  static std::string tableCode(const rt::Screen& s, int row) {
    return rt::clip(text(s, tableRow(3 + row), tableCol(7), 8));
  }
  // The row of the selection bar (0: none painted).
  static int barRow(const rt::Screen& s);
  // The status form's message line, without its centring blanks.
  static std::string formMessage(const rt::Screen& s);
  static bool formOpen(const rt::Screen& s) { return text(s, formRow(1), formCol(14), 11) == "EDIT STATUS"; }
};

}  // namespace statustest
