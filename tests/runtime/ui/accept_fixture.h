// What every accept test needs: a fresh run (tests/support/fresh_run.h: a clean keyboard and
// screen among the rest), a script terminal for keys, and Ctrl-Esc alerted so a script that
// runs out always ends an accept. SetUp() may be called again within a test to start a row
// of a table afresh (the script terminal keeps its keys: keys() appends).
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal_script.h"
#include "runtime/ui/fields.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/window.h"
#include "tests/support/fresh_run.h"

namespace accept_test {

namespace key = rt::key;

class AcceptTest : public support::FreshRunTest {
 protected:
  void SetUp() override {
    FreshRunTest::SetUp();
    rt::setTerminal(&term_);
    rt::alertKey(key::CtrlEsc);
  }
  void keys(const std::string& script) { term_.append(script); }

  // Text of a window row (the test windows sit at screen row 1, column 1).
  static std::string textAt(int row, int col, int width) {
    std::string s;
    for (int c = col; c < col + width; ++c) s.push_back(static_cast<char>(rt::screen().at(row, c).ch));
    return s;
  }
  static uint8_t attrAt(int row, int col) { return rt::screen().at(row, col).attr; }

  rt::ScriptTerminal term_;
};

constexpr uint8_t WindowColour = 0x1F;

// What one accept (or one turn) ended with: the field and the key code.
struct Step {
  int field;
  int code;
  bool operator==(const Step&) const = default;
};

inline void PrintTo(const Step& s, std::ostream* os) { *os << "{" << s.field << ", " << s.code << "}"; }

}  // namespace accept_test
