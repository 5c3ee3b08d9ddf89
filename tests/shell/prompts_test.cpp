/*
 * Runs the message and question prompts with scripted keys and checks what they show, answer and
 * leave behind. A prompt's look is read from term_->last(), the screen last presented, because its
 * window is gone from rt::screen() when it returns. Keys are checked from both sides: pending()
 * counts those left unread, extraKeys() those asked for beyond the script. The extra-key choices,
 * g::ActionCode and the message window's text outlive a call, so tests either reset them or check
 * that they stay.
 */
#include "shell/prompts.h"

#include <gtest/gtest.h>

#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/ui/keyboard.h"
#include "shell/extra_keys.h"
#include "shell/globals.h"
#include "shell/message_window.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

class PromptTest : public ShellTest {};

TEST_F(PromptTest, PauseShowsTheMessageOnRow25AndRestoresIt) {
  struct Row {
    const char* id;
    std::string message;
    std::string alignment;
    uint8_t beep;
    std::string line;
  };
  const std::string longText(100, 'x');
  // With an odd number of spare columns the larger part goes to the right: "Hello" leaves 75,
  // split into 37 and 38. Left alignment drops leading blanks, right alignment trailing ones, and
  // text over 80 characters is cut to the line.
  const Row rows[] = {
      {"centred", "Hello", "C", 1, std::string(37, ' ') + "Hello" + std::string(38, ' ')},
      {"left drops leading blanks", "   Left", "L", 0, "Left" + std::string(76, ' ')},
      {"right", "Right  ", "R", 1, std::string(75, ' ') + "Right"},
      {"longer than the line: first 80", longText + "END", "C", 0, std::string(80, 'x')},
      {"long right-aligned", longText, "R", 0, std::string(80, 'x')},
      {"left out alignment is centred", "Mid", "", 0, std::string(38, ' ') + "Mid" + std::string(39, ' ')},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    patternScreen();
    const rt::Screen before = rt::screen();
    keys("Space");
    PAUSEMSG_(r.message, r.alignment, r.beep);
    EXPECT_EQ(text(term_->last(), 25), r.line);
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(term_->last().at(25, c).attr, 0x70) << c;
    EXPECT_EQ(term_->beeps(), r.beep);
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0) << "waits for exactly one key";
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(rt::screen().at(25, c), before.at(25, c)) << c;
  }
}

TEST_F(PromptTest, PauseWithAnUnknownAlignmentLeavesTheLineAsItWas) {
  // One key for each of the two pauses.
  keys("Space Tab");
  PAUSEMSG_("First", "C", 0);
  // "Q" puts nothing into the window's line, so the text of the earlier pause, which is kept
  // between windows, is shown again.
  PAUSEMSG_("Second", "Q", 0);
  EXPECT_EQ(rt::clip(text(term_->last(), 25)), std::string(37, ' ') + "First");
}

TEST_F(PromptTest, LoseChangesWindowCellForCell) {
  patternScreen();
  const rt::Screen before = rt::screen();
  keys("Space");
  EXPECT_EQ(ABORTEDITYN_(), "N");
  const rt::Screen& s = term_->last();
  // Window row r, column c is screen row 13 + r, column 16 + c.
  auto at = [&](int r, int c) { return s.at(13 + r, 16 + c); };
  EXPECT_EQ(at(1, 1).ch, rt::glyph::TL1);
  EXPECT_EQ(at(1, 1).attr, 0x70);
  EXPECT_EQ(at(8, 43).ch, rt::glyph::BR1);
  EXPECT_EQ(at(5, 1).ch, rt::glyph::V1);
  EXPECT_EQ(at(5, 43).attr, 0x70);
  // The title with its blanks is 16 characters long and starts at screen column 31, so it fills
  // window columns 15 to 30 of the top edge.
  EXPECT_EQ(text(s, 14, 16 + 15, 16), " Lose Changes ? ");
  for (int c = 15; c <= 30; ++c) EXPECT_EQ(at(1, c).attr, 0x8E) << c;
  EXPECT_EQ(text(s, 16, 16 + 4, 8), "Ctrl-ESC");
  EXPECT_EQ(at(3, 4).attr, 0x1E);
  EXPECT_EQ(text(s, 17, 16 + 4, 10), "Ctrl-Enter");
  EXPECT_EQ(at(4, 13).attr, 0x1E);
  EXPECT_EQ(text(s, 16, 16 + 16, 23), "Quit (and Lose Changes)");
  EXPECT_EQ(at(3, 16).attr, 0x1F);
  EXPECT_EQ(text(s, 17, 16 + 16, 25), "Quit after Saving Changes");
  EXPECT_EQ(text(s, 19, 16 + 10, 25), "Any other key to continue");
  EXPECT_EQ(at(2, 2).attr, 0x1F);
  // Shadow keeps the characters beneath; the corners it leaves free show them unchanged.
  EXPECT_EQ(at(9, 3), (rt::Cell{before.at(22, 19).ch, 0x08}));
  EXPECT_EQ(at(9, 45), (rt::Cell{before.at(22, 61).ch, 0x08}));
  EXPECT_EQ(at(2, 44), (rt::Cell{before.at(15, 60).ch, 0x08}));
  // The shadow lies one row below and two columns to the right of the 8 by 43 frame: row 9 from
  // column 3 to 45, and columns 44 and 45 from row 2 down. These four cells belong to neither.
  EXPECT_EQ(at(9, 1), before.at(22, 17));
  EXPECT_EQ(at(9, 2), before.at(22, 18));
  EXPECT_EQ(at(1, 44), before.at(14, 60));
  EXPECT_EQ(at(1, 45), before.at(14, 61));
  EXPECT_FALSE(s.cursorVisible());
  EXPECT_EQ(rt::screen().dump(), before.dump());
}

TEST_F(PromptTest, LoseChangesAnswersByKeyAndIgnoresEsc) {
  struct Row {
    const char* id;
    const char* script;
    bool extraKeys;
    const char* answer;
    size_t left;  // keys the prompt must not take
  };
  // Each script ends with a Space that must stay unread, so left is 1 throughout. In "Esc Esc Esc
  // Ctrl-Enter Space" the three Esc are skipped, Ctrl-Enter answers S and the Space remains.
  const Row rows[] = {
      {"ctrl-enter saves", "Ctrl-Enter Space", false, "S", 1},
      {"ctrl-esc loses", "Ctrl-Esc Space", false, "Y", 1},
      {"other key goes on", "Enter Space", false, "N", 1},
      {"letter goes on", "\"q\" Space", false, "N", 1},
      {"esc is ignored", "Esc Esc Esc Ctrl-Enter Space", false, "S", 1},
      {"esc then other", "Esc Tab Space", false, "N", 1},
      {"f10 saves", "F10 Space", true, "S", 1},
      {"f2 loses", "F2 Space", true, "Y", 1},
      {"spare esc key is ignored too", "Key260 Esc F2 Space", true, "Y", 1},
      {"f10 without extra keys goes on", "F10 Space", false, "N", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    keys(r.script);
    rt::resetKeyboard();
    // Extra keys set in one row would still hold in the next, and the last row needs F10 to be an
    // ordinary key again.
    shell::forgetExtraKeys();
    // The order matters: the key that saves, the key that loses the changes, the key ignored like
    // Esc.
    if (r.extraKeys) EXTRAKEYS_(rt::key::F10, rt::key::F2, rt::key::EscAlias);
    EXPECT_EQ(ABORTEDITYN_(), r.answer);
    EXPECT_EQ(term_->script().pending(), r.left);
  }
}

TEST_F(PromptTest, ActionMessageByActionCode) {
  struct Row {
    int16_t code;
    const char* text;
  };
  // Codes 1 to 4 have a text; 0 and the values outside, 5 and -1, must give an empty one.
  const Row rows[] = {{0, ""},
                      {1, "Record will be Added"},
                      {2, "Record will be Changed"},
                      {3, "Press Enter to Delete"},
                      {4, "Press <Enter> to Continue"},
                      {5, ""},
                      {-1, ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    g::ActionCode = r.code;
    EXPECT_EQ(ACTIONMSG_(), r.text);
  }
}

TEST_F(PromptTest, NoRecordsAndTermsPauseWithABeep) {
  struct Row {
    const char* id;
    void (*procedure)();
    const char* message;
    int16_t actionAfter;
  };
  const Row rows[] = {
      {"NORECS", NORECS, "No Records Available!", g::action::Change},
      {"TERMS", TERMS, "This procedure has not been completed!", g::action::None},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    keys("Space");
    // Set again for each row, to show that NORECS keeps the code while TERMS changes it to None.
    g::ActionCode = g::action::Change;
    r.procedure();
    EXPECT_EQ(rt::clip(text(term_->last(), 25)), rt::clip(rt::centre(r.message, 80)));
    EXPECT_EQ(term_->beeps(), 1);
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(g::ActionCode, r.actionAfter);
  }
}

TEST_F(PromptTest, MessageWindowLineIsSharedAndShownAtOnce) {
  patternScreen();
  const rt::Screen before = rt::screen();
  {
    shell::MessageWindow w;
    // No key is involved: setLine presents the text itself, and the window's end at the closing
    // brace brings the old screen back.
    w.setLine("Rebuilding Key Files for LOG", 'C');
    EXPECT_EQ(rt::clip(text(term_->last(), 25)), rt::clip(rt::centre("Rebuilding Key Files for LOG", 80)));
    EXPECT_EQ(shell::MessageWindow::line().size(), 80u);
  }
  EXPECT_EQ(rt::screen().dump(), before.dump());
}

}  // namespace
}  // namespace shelltest
