// The script terminal: what tests drive every screen with.
#include "runtime/term/terminal_script.h"

#include <gtest/gtest.h>

#include "runtime/term/keys.h"

namespace {

using rt::ScriptTerminal;
namespace key = rt::key;

// Codes follow a scheme of base plus character. Ctrl letters are 512 plus the capital, so Ctrl-m
// is 512 + 77 = 589, Alt letters are 1024 plus the capital, so alt-t is 1024 + 84 = 1108, and F1
// is 2048 + 1. Quoted text gives one code per character, not per UTF-8 byte, so the five bytes of
// the text-utf8 row become two keys.
TEST(ScriptTerminalParse, TokensBecomeKeyCodes) {
  struct Row {
    const char* id;
    const char* script;
    std::vector<int> keys;
  };
  const Row rows[] = {
      {"names", "Esc Enter Tab Shift-Tab Backspace", {key::Esc, key::Enter, key::Tab, key::ShiftTab, key::Backspace}},
      {"moves",
       "Ins Del Home End Up Down Left Right PgUp PgDn",
       {key::Ins, key::Del, key::Home, key::End, key::Up, key::Down, key::Left, key::Right, key::PgUp, key::PgDn}},
      {"ctrl-moves",
       "Ctrl-PgUp Ctrl-PgDn Ctrl-Esc Ctrl-Enter",
       {key::CtrlPgUp, key::CtrlPgDn, key::CtrlEsc, key::CtrlEnter}},
      {"function", "F1 F2 F9 F10", {2049, 2050, 2057, 2058}},
      {"ctrl-alt", "Ctrl-A Ctrl-m Alt-F alt-t", {577, 589, 1094, 1108}},
      {"codes", "Key260 #260 #65 #2058", {260, 260, 65, 2058}},
      {"case", "esc ENTER ctrl-esc", {key::Esc, key::Enter, key::CtrlEsc}},
      {"text", "\"ab 1\"", {'a', 'b', ' ', '1'}},
      {"text-utf8", "\"\xC3\xA9\xE2\x94\x80\"", {0x82, 0xC4}},  // é, box line
      {"text-escape", "\"a\\\"b\\\\\"", {'a', '"', 'b', '\\'}},
      {"text-glued", "Home\"x\"End", {key::Home, 'x', key::End}},
      {"pause", "Pause Enter", {ScriptTerminal::PauseToken, key::Enter}},
      {"blanks", "  \n\tTab  ", {key::Tab}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    std::vector<int> keys;
    std::string error;
    EXPECT_TRUE(ScriptTerminal::parse(row.script, keys, error)) << error;
    EXPECT_EQ(keys, row.keys);
  }
}

// One bad token fails the whole script even after good ones, and the message must quote it so that
// a typo can be found.
TEST(ScriptTerminalParse, BadTokensAreNamed) {
  struct Row {
    const char* id;
    const char* script;
    const char* inError;
  };
  const Row rows[] = {
      {"unknown", "Enter Bogus", "Bogus"},
      {"f11", "F11", "F11"},
      {"ctrl-digit", "Ctrl-1", "Ctrl-1"},
      {"empty-code", "#", "#"},
      {"unterminated", "\"abc", "unterminated"},
      {"untypable", "\"\xE2\x82\xAC\"", "cannot be typed"},  // euro sign: no byte
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    std::vector<int> keys;
    std::string error;
    EXPECT_FALSE(ScriptTerminal::parse(row.script, keys, error));
    EXPECT_NE(error.find(row.inError), std::string::npos) << error;
  }
}

// Each Pause is used up by one read. The two timed reads take the first two, and the blocking read
// steps over the third to reach Tab.
TEST(ScriptTerminal, PauseAnswersZeroOnceToTimedReadsAndIsSkippedByBlockingOnes) {
  ScriptTerminal term("Pause Pause Enter Pause Tab");
  EXPECT_EQ(term.readKey(0), 0);
  EXPECT_EQ(term.readKey(1000), 0);
  EXPECT_EQ(term.readKey(0), key::Enter);
  EXPECT_EQ(term.readKey(-1), key::Tab);
  EXPECT_EQ(term.pending(), 0u);
}

TEST(ScriptTerminal, KeysAppendedLaterFollowAndExhaustionAnswersCtrlEsc) {
  ScriptTerminal term("Enter");
  EXPECT_EQ(term.readKey(-1), key::Enter);
  // An empty script answers a poll with 0, and that poll is not counted in extraKeys(), which
  // reaches 2 from the next two reads alone.
  EXPECT_EQ(term.readKey(0), 0);  // a poll: no key waiting
  EXPECT_EQ(term.readKey(-1), key::CtrlEsc);
  EXPECT_EQ(term.readKey(500), key::CtrlEsc);
  EXPECT_EQ(term.extraKeys(), 2);
  term.append("\"x\" F10");
  EXPECT_EQ(term.readKey(-1), 'x');
  EXPECT_EQ(term.readKey(-1), key::F10);
}

// Past its end the script keeps answering Ctrl-Esc, so a loop that ignores it would spin forever.
// The terminal ends the process instead and prints the script, which tells the reader which test
// hung.
TEST(ScriptTerminalDeathTest, AScreenThatNeverLeavesFailsLoudly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ScriptTerminal term("Up Down");
        for (;;) (void)term.readKey(-1);
      },
      "Ctrl-Esc.*\n.*script: Up Down");
}

// parse() reports a bad token by returning false, but the constructor has no result to return, so
// it ends the process.
TEST(ScriptTerminalDeathTest, ABadScriptFailsLoudly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH({ ScriptTerminal term("Enter Entr"); }, "unknown key name 'Entr'");
}

TEST(ScriptTerminal, RecordsPresentsBeepsAndHandOvers) {
  ScriptTerminal term;
  rt::Screen s;
  s.put(3, 5, "Hello", 0x1F);
  s.setCursor(3, 6);
  term.present(s);
  term.beep();
  term.beep();
  term.suspend();
  term.resume();
  EXPECT_EQ(term.presents(), 1);
  EXPECT_EQ(term.beeps(), 2);
  EXPECT_EQ(term.suspends(), 1);
  EXPECT_EQ(term.resumes(), 1);
  EXPECT_EQ(term.charAt(3, 5), 'H');
  EXPECT_EQ(term.attrAt(3, 5), 0x1F);
  // "Hello" fills columns 5 to 9, so column 10 still has the default attribute.
  EXPECT_EQ(term.attrAt(3, 10), 0x07);
  s.put(3, 5, "Later", 0x1F);  // the recorded copy does not follow the screen
  EXPECT_EQ(term.charAt(3, 5), 'H');

  const std::string dump = term.dump();
  // The dump puts a two-character row number and a bar before each row, so the four blanks here
  // are columns 1 to 4.
  EXPECT_NE(dump.find(" 3|    Hello"), std::string::npos) << dump;
  EXPECT_NE(dump.find("cursor: row 3, column 6 (shown)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("25|"), std::string::npos);
}

}  // namespace
