#include "shell/prompts.h"

#include "runtime/ui/keyboard.h"
#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"
#include "shell/globals.h"
#include "shell/message_window.h"

void PAUSEMSG_(std::string_view message, std::string_view alignment, uint8_t beep) {
  // A left-out alignment is "C"; an empty one counts as left out.
  char align = alignment.empty() ? 'C' : alignment.front();
  shell::MessageWindow window;
  if (align == 'L' || align == 'C' || align == 'R') window.setLine(message, align);
  if (beep != 0) rt::beep();
  rt::waitKey();
}

namespace {

// The window of ABORTEDITYN_: 9 x 45 at screen row 14, column 17.
void drawLoseChangesWindow(rt::Window& w) {
  constexpr uint8_t Frame = rt::palette::Frame, Title = rt::palette::PromptTitle, Keys = rt::palette::Locator;
  w.box(1, 1, 8, 43, rt::Frame::Single, Frame);
  w.show(1, 15, " Lose Changes ? ", Title);
  w.show(3, 4, "Ctrl-ESC", Keys);
  w.show(4, 4, "Ctrl-Enter", Keys);
  w.show(3, 16, "Quit (and Lose Changes)");
  w.show(4, 16, "Quit after Saving Changes");
  w.show(6, 10, "Any other key to continue");
  w.shadow(9, 3, 1, 43);
  w.shadow(2, 44, 7, 2);
  w.transparent(9, 1, 1, 2);
  w.transparent(1, 44, 1, 2);
}

}  // namespace

std::string ABORTEDITYN_() {
  rt::Window w(9, 45, 14, 17, 0x1F);
  // Its own help: the form's below it does not say what these keys do here.
  w.setHelp("LOSE_CHG");
  drawLoseChangesWindow(w);
  rt::screen().hideCursor();
  for (;;) {
    int key = rt::waitKey();
    if (key == rt::key::CtrlEnter) return "S";
    if (key == rt::key::CtrlEsc) return "Y";
    if (key != rt::key::Esc) return "N";
  }
}

std::string ACTIONMSG_() {
  switch (g::ActionCode) {
    case g::action::Add: return "Record will be Added";
    case g::action::Change: return "Record will be Changed";
    case g::action::Delete: return "Press Enter to Delete";
    case g::action::Show: return "Press <Enter> to Continue";
    default: return "";
  }
}

void NORECS() { PAUSEMSG_("No Records Available!", "C", 1); }

void TERMS() {
  PAUSEMSG_("This procedure has not been completed!", "C", 1);
  g::ActionCode = g::action::None;
}
