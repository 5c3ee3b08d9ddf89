// What every accept test needs: a script terminal for keys, a clean keyboard and screen,
// and Ctrl-Esc alerted so a script that runs out always ends an accept.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "runtime/ui/fields.h"
#include "runtime/ui/keyboard.h"
#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal_script.h"
#include "runtime/ui/window.h"

namespace accept_test {

namespace key = rt::key;

class AcceptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::resetKeyboard();
    rt::screen() = rt::Screen{};
    rt::setTerminal(&term_);
    rt::alertKey(key::CtrlEsc);
  }
  void TearDown() override {
    rt::setTerminal(nullptr);
    rt::resetKeyboard();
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

}  // namespace accept_test
