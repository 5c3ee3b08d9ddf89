#include "shell/prompts.h"

#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"
#include "shell/globals.h"
#include "shell/message_window.h"

void PAUSEMSG_(std::string_view message, std::string_view alignment, uint8_t beep) {
  // A left-out alignment is "C"; an empty one counts as left out.
  char align = alignment.empty() ? 'C' : alignment.front();
  shell::MessageWindow window;
  // With another alignment `message` is not used: the window keeps the shared line its constructor
  // drew.
  if (align == 'L' || align == 'C' || align == 'R') window.setLine(message, align);
  if (beep != 0) rt::beep();
  rt::waitKey();
}

namespace {

// The window of ABORTEDITYN_: 8 x 43 at screen row 14, column 17, with the common shadow
// outside it (9 x 45 in all). Its own help: the form's below it does not say what these keys
// do here.
const rt::Layout& loseChangesLayout() {
  static const rt::Layout layout = [] {
    constexpr uint8_t Frame = rt::palette::Frame, Title = rt::palette::PromptTitle, Keys = rt::palette::Locator;
    rt::Layout l;
    l.rows = 9;
    l.cols = 45;
    l.row = 14;
    l.col = 17;
    l.colour = rt::palette::Window;
    l.help = "LOSE_CHG";
    l.items = {
        rt::box(1, 1, 8, 43, Frame),
        rt::text(1, 15, " Lose Changes ? ", Title),
        rt::text(3, 4, "Ctrl-ESC", Keys),
        rt::text(4, 4, "Ctrl-Enter", Keys),
        rt::text(3, 16, "Quit (and Lose Changes)"),
        rt::text(4, 16, "Quit after Saving Changes"),
        rt::text(6, 10, "Any other key to continue"),
    };
    l.shadow = {2, 3};
    return l;
  }();
  return layout;
}

}  // namespace

std::string ABORTEDITYN_() {
  rt::Window w(loseChangesLayout());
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
    // None and unknown codes give an empty text.
    default: return "";
  }
}

void NORECS() { PAUSEMSG_("No Records Available!", "C", 1); }

void TERMS() {
  PAUSEMSG_("This procedure has not been completed!", "C", 1);
  // Reset only after the key is pressed, so the caller finds no action pending on return.
  g::ActionCode = g::action::None;
}
